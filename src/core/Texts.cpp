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
QString fileNotSupported(const QString &path) { return fill(tr("File \"%s\" not supported"), path); }
//: The bar is where the counter " (1) " goes in a proposed file name, followed by a space and the
//: input's name; without a counter it becomes one space. Put it between two words.
QString excerptPhrase() { return tr("Excerpt|from"); }
QString saving() { return tr("Saving"); }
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
QString inputEmpty() { return tr("The input file is empty"); }
QString notAnOggFile() { return tr("The input is not an Ogg file"); }
QString inputDamaged() { return tr("The input file is damaged or truncated"); }
QString inputDamagedAt(qint64 offsetBytes) { return tr("The input file is damaged at byte %1").arg(offsetBytes); }
QString chainedFile() { return tr("The input is made of several chained Ogg files, which cannot be cut"); }
QString inputChanged() { return tr("The input file changed while it was cut"); }
QString noStreamToCut() { return tr("The input holds no stream that can be cut (only a Skeleton index)"); }
QString inputNotSeekable(const QString &path) { return tr("\"%1\" is not a regular file (cannot seek)").arg(path); }
QString pagesMissingAt(const QString &time, qint64 offsetBytes)
{
    return tr("Pages are missing from the input before %1 (byte %2)").arg(time).arg(offsetBytes);
}
QString invalidGranules(const QString &stream)
{
    return tr("The excerpt of stream %1 would have invalid granule positions").arg(stream);
}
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
              "OUTPUT must not be INPUT, under any name (letter case, a link, another path); an existing OUTPUT\n"
              "is replaced. While the cut runs, a progress bar is shown when standard error is a terminal.\n"
              "Ctrl+C stops the cut and leaves the incomplete output on disk.\n"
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
QString cutInterrupted() { return tr("Interrupted: the output file is incomplete"); }
QString programDescription()
{
    return tr("Plays an Ogg Vorbis or Ogg Media file and saves a selected range of it as a new file, losslessly.");
}
QString programFileArgument() { return tr("The Ogg file to open at start"); }
QString programOneFileOnly() { return tr("Only one FILE can be opened"); }
QString programTryHelp() { return tr("Try 'quorvane --help' for more information."); }
} // namespace Texts
