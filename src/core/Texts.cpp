#include "core/Texts.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("Texts", text);
}

// Fills the first "%s" literally: the argument's own characters (a '%' included) mean nothing.
QString fill(const QString &pattern, const QString &arg)
{
    QString result = pattern;
    const qsizetype at = result.indexOf(QLatin1String("%s"));
    if (at >= 0)
        result.replace(at, 2, arg);
    return result;
}
} // namespace

namespace Texts {
QString title() { return tr("Quorvane"); }
QString start() { return tr("Start"); }
QString end() { return tr("End"); }
QString current() { return tr("Current"); }
QString length() { return tr("Length"); }
//: Shown in the status bar instead of the selection's length, to say why Save As is off.
QString startAfterEnd() { return tr("Start lies after end"); }
//: Shown in the status bar instead of the selection's length, to say why Save As is off.
QString emptySelectionShort() { return tr("Empty selection"); }
QString fileNotSupported(const QString &path) { return fill(tr("File \"%s\" not supported"), path); }
//: The bar is where the counter " (1) " goes in a proposed file name, followed by a space and the
//: input's name; without a counter it becomes one space. Put it between two words.
QString excerptPhrase() { return tr("Excerpt|from"); }
QString saving() { return tr("Saving"); }
QString savedFile(const QString &fileName) { return tr("Saved %1").arg(fileName); }
QString cannotReplaceOutput() { return tr("Cannot replace output file"); }
QString inputOutputMustDiffer() { return tr("Input and output files must be diferent"); }
QString seconds() { return tr("seconds"); }
QString isADirectory() { return tr("is a directory"); }
QString multipleDropsNotAllowed() { return tr("Multiple dropped files are not allowed"); }
QString integerOverflow() { return tr("Integer overflow"); }
QString rangeCheckError() { return tr("Range check error"); }
QString classNotRegistered() { return tr("Class not registered"); }
QString interfaceNotSupported() { return tr("Interface not supported"); }
QString oleError(unsigned code)
{
    QString text = tr("OLE error %.8x");
    const qsizetype at = text.indexOf(QLatin1String("%.8x"));
    if (at >= 0)
        text.replace(at, 4, QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper());
    return text;
}
QString layoutLoadError(const QString &fileName) { return fill(tr("Error loading previously saved settings file: %s"), fileName); }
QString layoutDeleteQuestion() { return tr("Would you like to delete it?"); }
QString layoutSaveError() { return tr("Unable to save settings"); }
QString failedToSetData(const QString &valueName) { return fill(tr("Failed to set data for '%s'"), valueName); }
QString invalidDataType(const QString &valueName) { return fill(tr("Invalid data type for '%s'"), valueName); }
QString recentFileGone(const QString &path) { return fill(tr("%s no longer exists and was removed from the recent files"), path); }
QString saved() { return tr("Saved"); }
//: %1 is the settings file, %2 the system's reason (for instance "Permission denied").
QString settingsSaveFailed(const QString &path, const QString &reason)
{
    return tr("Failed to save the settings to %1: %2").arg(path, reason);
}
QString stateFileLeftAlone(const QString &path)
{
    return tr("%1 is not a regular file: it is left as it is and not written").arg(path);
}
//: Shown in the main window where the picture of a video would be.
QString noVideoDecoder() { return tr("No decoder for this video is installed"); }
QString inputEmpty() { return tr("The input file is empty"); }
QString notAnOggFile() { return tr("The input is not an Ogg file"); }
QString inputDamaged() { return tr("The input file is damaged or truncated"); }
QString inputDamagedAt(qint64 offsetBytes) { return tr("The input file is damaged at byte %1").arg(offsetBytes); }
QString chainedFile() { return tr("The input is made of several chained Ogg files, which cannot be cut"); }
QString streamCannotBeCut(const QString &stream) { return tr("Stream %1 cannot be cut").arg(stream); }
QString streamWithoutGranules(const QString &stream) { return tr("Stream %1 has no granule positions").arg(stream); }
QString streamName(qint64 serial, const QString &codec) { return tr("%1 (%2)").arg(serial).arg(codec); }
QString noMuxerInput(const QString &stream) { return tr("No input of the multiplexer accepts stream %1").arg(stream); }
QString noMuxerOutput() { return tr("The multiplexer has no output"); }
QString selectionOutsideFile() { return tr("The selection lies beyond the end of the file"); }
QString emptySelection() { return tr("The selection is empty"); }
QString cutUsage() { return tr("Usage: quorvane-cut [OPTIONS] INPUT OUTPUT START END"); }
//: Help of the command-line cutter; keep the option names, the word INPUT etc. and the time examples.
QString cutHelp()
{
    return tr("Cuts the range from START to END of the Ogg Vorbis or Ogg Media file INPUT into the new file\n"
              "OUTPUT without re-encoding. Vorbis audio is cut to the sample; Ogg Media video starts at the last\n"
              "key frame at or before START, and every other stream starts with it.\n"
              "\n"
              "START and END are times from the start of INPUT, as the player shows them, either seconds with\n"
              "an optional fraction (12, 12.5, 0.0000001) or [HH:]MM:SS[.fraction] (01:30.250, 1:02:03.5).\n"
              "Up to seven decimals are exact (100 ns); END must lie after START.\n"
              "\n"
              "OUTPUT must not be INPUT, under any name (letter case, a link, another path). The excerpt is\n"
              "written beside OUTPUT and replaces it only once it is complete; a failed or stopped cut leaves an\n"
              "existing OUTPUT as it was. A device or FIFO is written into, never replaced; OUTPUT - writes the\n"
              "excerpt to standard output (not a terminal). While the cut runs, a progress bar is shown when\n"
              "standard error is a terminal. Ctrl+C (or SIGTERM) stops the cut.\n"
              "\n"
              "Options:\n"
              "  -h, --help     show this help and exit\n"
              "  --version      show the version and exit\n"
              "  --             end of options (for file names that start with -)\n"
              "\n"
              "Exit status: 0 when the excerpt is complete, 1 when the cut failed, 2 for wrong arguments,\n"
              "130 when interrupted (128 + the signal's number).");
}
QString cutTryHelp() { return tr("Try 'quorvane-cut --help' for more information."); }
QString cutUnknownOption(const QString &option) { return tr("Unknown option %1").arg(option); }
QString cutArgumentCount() { return tr("Four arguments are needed: INPUT OUTPUT START END"); }
QString cutInvalidTime(const QString &text)
{
    return tr("Invalid time \"%1\": give seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)").arg(text);
}
QString cutEndNotAfterStart() { return tr("END must lie after START"); }
QString cutInterrupted() { return tr("Interrupted: nothing was written"); }
QString cutInterruptedIncomplete() { return tr("Interrupted: the excerpt written to the output is incomplete"); }
QString cutStandardOutputIsTerminal()
{
    return tr("Standard output is a terminal: the excerpt is written to \"-\" only when it is redirected");
}
QString programDescription()
{
    return tr("Plays an Ogg Vorbis or Ogg Media file and saves a selected range of it as a new file, losslessly.");
}
QString programFileArgument() { return tr("The Ogg file to open at start"); }
QString programOneFileOnly() { return tr("Only one FILE can be opened"); }
QString programTryHelp() { return tr("Try 'quorvane --help' for more information."); }
QString timeEmpty() { return tr("Type a time: seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)"); }
QString timeFieldAbove59(const QString &text)
{
    return tr("Invalid time \"%1\": minutes and seconds after a colon go from 00 to 59").arg(text);
}
QString timeTooManyDecimals(const QString &text)
{
    return tr("Invalid time \"%1\": at most seven decimals (100 ns)").arg(text);
}
QString timeTooLarge(const QString &text) { return tr("Invalid time \"%1\": too large").arg(text); }
QString waveformNoSound() { return tr("No sound to show"); }
QString waveformUnreadable() { return tr("The sound of this file cannot be read"); }
QString waveformPartlyUnreadable() { return tr("Part of the sound cannot be read"); }
QString excerptLasts(const QString &duration) { return tr("The excerpt lasts %1").arg(duration); }
QString excerptFromKeyFrame(const QString &duration, const QString &keyFrame, qint64 beforeMarkTime)
{
    if (beforeMarkTime <= 0)
        return tr("The excerpt lasts %1 and starts at the key frame %2, at the mark").arg(duration, keyFrame);
    // Milliseconds, as the time texts show them (units below are dropped).
    const qint64 ms = beforeMarkTime / 10'000;
    const QString seconds = QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    //: %1 the excerpt's length, %2 the time of the key frame, %3 seconds with three decimals
    return tr("The excerpt lasts %1 and starts at the key frame %2, %3 s before the mark").arg(duration, keyFrame, seconds);
}
} // namespace Texts
