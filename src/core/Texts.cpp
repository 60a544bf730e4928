/*
 * Builds the program's user-visible messages, each call looking its English text up in the loaded
 * Qt translations and returning a finished string. Messages without arguments go straight through
 * tr; the others then put their values in either with QString::arg at %1-style markers or with
 * fill at a single "%s". Some functions return small fragments that begin in lower case, made to
 * stand after a colon or inside another function's sentence. Nothing is kept between calls, so a
 * text follows whichever translators are installed when it is asked for. The checks behind the
 * messages are the callers' work: limits and defaults named here are only wording and have to
 * agree with the code that enforces them.
 */
#include "core/Texts.h"

#include <QCoreApplication>

namespace {
// The English literal is itself the lookup key, so changing even one letter or space in it makes
// an existing translation miss, and the English text is shown until the translation is updated.
QString tr(const char *text)
{
    // "Texts" must match the context name in the translation files. No plural count is passed, so
    // Qt leaves a "%n" in the text alone, which the help text and cutUnknownPatternField depend
    // on.
    return QCoreApplication::translate("Texts", text);
}

// Fills the first "%s" literally: the argument's own characters (a '%' included) mean nothing.
QString fill(const QString &pattern, const QString &arg)
{
    // Work on a copy, since the pattern is a const reference. For the pattern File "%s" not
    // supported and the argument a%s.ogg the result is File "a%s.ogg" not supported: the inserted
    // text is not searched again.
    QString result = pattern;
    const qsizetype at = result.indexOf(QLatin1String("%s"));
    // A pattern without "%s", for instance a translation that lost it, comes back unchanged and
    // the argument is left out. The 2 in the replacement is the length of "%s".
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
// A translation of any text handed to fill must keep "%s" exactly as it is; a %1 in its place
// would be shown literally.
QString fileNotSupported(const QString &path) { return fill(tr("File \"%s\" not supported"), path); }
//: A message about one file: the file's name, then what is wrong with it (a sentence of its own, or the
//: system's reason such as "No such file or directory"). Quote the name as the other texts do.
QString aboutFile(const QString &path, const QString &message) { return tr("\"%1\": %2").arg(path, message); }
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
// The code is printed as eight hexadecimal digits in upper case with leading zeros: 255 gives "OLE
// error 000000FF" and 0x8000ffff gives "OLE error 8000FFFF".
QString oleError(unsigned code)
{
    // QString::arg does not know printf markers such as "%.8x", so the marker is found by hand and
    // the number is formatted separately.
    QString text = tr("OLE error %.8x");
    const qsizetype at = text.indexOf(QLatin1String("%.8x"));
    // The 4 is the length of "%.8x" and must change with it. Only the digits pass through toUpper,
    // before they are inserted, so the words around them keep their case.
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
    // Both strings go into one arg call, which does not look for markers inside inserted text.
    // With two chained calls, a path such as x%2.ini would have the reason put into the path as
    // well.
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
// The offset is printed as plain decimal digits: %1, unlike %L1, adds no group separators, so
// 1048576 appears as 1048576 and can be searched for or pasted into a tool.
QString inputDamagedAt(qint64 offsetBytes) { return tr("The input file is damaged at byte %1").arg(offsetBytes); }
QString chainedFile() { return tr("The input is made of several chained Ogg files, which cannot be cut"); }
QString inputChanged() { return tr("The input file changed while it was cut"); }
QString noStreamToCut() { return tr("The input holds no stream that can be cut (only a Skeleton index)"); }
QString inputNotSeekable(const QString &path) { return tr("\"%1\" is not a regular file (cannot seek)").arg(path); }
QString pagesMissingAt(const QString &time, qint64 offsetBytes)
{
    // The calls are chained, so the second one searches the text that already holds the time. The
    // time must therefore contain no marker of the %1 kind.
    return tr("Pages are missing from the input before %1 (byte %2)").arg(time).arg(offsetBytes);
}
QString invalidGranules(const QString &stream)
{
    return tr("The excerpt of stream %1 would have invalid granule positions").arg(stream);
}
QString streamCannotBeCut(const QString &stream) { return tr("Stream %1 cannot be cut").arg(stream); }
QString streamWithoutGranules(const QString &stream) { return tr("Stream %1 has no granule positions").arg(stream); }
// Ogg serial numbers are 32 bits wide and unsigned, and qint64 holds them all without turning
// negative. The result fits the functions that take a stream as text:
// streamCannotBeCut(streamName(1234, "Vorbis")) reads "Stream 1234 (Vorbis) cannot be cut".
QString streamName(qint64 serial, const QString &codec) { return tr("%1 (%2)").arg(serial).arg(codec); }
QString noMuxerInput(const QString &stream) { return tr("No input of the multiplexer accepts stream %1").arg(stream); }
QString noMuxerOutput() { return tr("The multiplexer has no output"); }
QString chainReusesSerial(qint64 serial, int link)
{
    // The markers stand in the opposite order to the parameters. Each arg call fills the lowest
    // number left, not the first one in the text, so serial 1234 and link 2 give "Link 2 of the
    // chained input reuses the serial number 1234".
    return tr("Link %2 of the chained input reuses the serial number %1 of an earlier link, which is not valid Ogg: "
              "it cannot be cut")
        .arg(serial)
        .arg(link);
}
// The number goes in first and the free text last, so a percent sign in the reason is never taken
// for a marker.
QString chainLinkFailed(int link, const QString &why) { return tr("Link %1 of the excerpt: %2").arg(link).arg(why); }
QString joinWithPictures()
{
    return tr("Files with video cannot be joined into one file: players do not play chained video reliably");
}
QString joinNeedsSegments() { return tr("The segment list is empty: add the selection to it first (Insert)"); }
QString removeWholeFile() { return tr("Removing the selection would leave nothing of the file"); }
QString selectionOutsideFile() { return tr("The selection lies beyond the end of the file"); }
QString emptySelection() { return tr("The selection is empty"); }
QString cutUsage()
{
    // The adjacent literals form one string and so one translation entry. The spaces that open the
    // later lines align them under the first "quorvane-cut", and the text ends without a newline.
    return tr("Usage: quorvane-cut [OPTIONS] INPUT OUTPUT START END\n"
              "       quorvane-cut [OPTIONS] INPUT -o PATTERN START-END...\n"
              "       quorvane-cut [OPTIONS] INPUT (--split-at T1,T2,... | --cue FILE | --chapters |\n"
              "                    --silence [DB[,SECONDS]] | --segments FILE)\n"
              "       quorvane-cut [OPTIONS] --range START END -d DIR FILE...");
}
//: Help of the command-line cutter; keep the option names, the word INPUT etc. and the time examples.
QString cutHelp()
{
    // This text is returned without any arg call, so the %n, %t, %b, %e and %% of the name pattern
    // reach the reader as written. Several facts here recur in other messages and should change
    // together with them: the time forms in cutInvalidTime, the seven decimals in
    // timeTooManyDecimals, the DB[,SECONDS] form in cutInvalidSilence and the pattern fields in
    // cutUnknownPatternField.
    return tr("Cuts the range from START to END of the Ogg file INPUT into the new file OUTPUT, losslessly: the\n"
              "excerpt holds the input's own packets. Vorbis, Opus and FLAC audio is cut to the sample; an Opus\n"
              "excerpt keeps up to one second before START, hidden by a new pre-skip, for its decoder to settle,\n"
              "and a FLAC excerpt encodes only the two frames at its ends again (losslessly), with a new\n"
              "STREAMINFO. Theora and Ogg Media video starts at the last key frame at or before START, and every\n"
              "other stream starts with it. A chained file is cut link by link; a Skeleton stream is left out.\n"
              "Other codecs (Speex, Kate, ...) cannot be cut.\n"
              "\n"
              "START and END are times from the start of INPUT, as the player shows them, either seconds with\n"
              "an optional fraction (12, 12.5, 0.0000001) or [HH:]MM:SS[.fraction] (01:30.250, 1:02:03.5).\n"
              "Up to seven decimals are exact (100 ns); END must lie after START.\n"
              "\n"
              "OUTPUT must not be INPUT, under any name (letter case, a link, another path). The excerpt is\n"
              "written beside OUTPUT and replaces it only once it is complete; a failed or stopped cut leaves an\n"
              "existing OUTPUT as it was. A device or FIFO is written into, never replaced; OUTPUT - writes the\n"
              "excerpt to standard output (not a terminal). While the cut runs, a progress bar is shown when\n"
              "standard error is a terminal. Ctrl+C (or SIGTERM) stops the cut. Each excerpt written to a file is\n"
              "read back and compared with INPUT before it is called complete.\n"
              "\n"
              "Many excerpts at once: several ranges of INPUT, its parts between split points, the tracks of a\n"
              "cue sheet, its chapters (CHAPTER001=HH:MM:SS.mmm, CHAPTER001NAME=), the sound between its\n"
              "silences (Vorbis), the lines of a segments file (START END [NAME]), or the same range of many\n"
              "files. Tracks of a cue sheet or of chapters get TITLE, ARTIST, ALBUM, DATE, TRACKNUMBER and\n"
              "TRACKTOTAL (Vorbis); the other tags stay. Outputs are named by PATTERN: %n the number, %t the\n"
              "title, %b the input's base name, %e its extension, %% a percent sign (default \"%b %n.%e\", with\n"
              "--range \"%b.%e\"). An existing file is never replaced without --force.\n"
              "\n"
              "Options:\n"
              "  -o PATTERN             name the outputs of a batch by PATTERN\n"
              "  -d DIR                 put the outputs of a batch in DIR (default: the current folder)\n"
              "  --split-at TIMES       cut INPUT into parts at TIMES, separated by commas\n"
              "  --cue FILE             cut INPUT into the tracks of the cue sheet FILE\n"
              "  --chapters             cut INPUT into its chapters\n"
              "  --silence [LEVEL]      cut INPUT into the sound between silences; LEVEL is DB[,SECONDS]:\n"
              "                         quieter than DB dBFS for at least SECONDS (default -48,0.5)\n"
              "  --segments FILE        cut the ranges of FILE, one START END [NAME] a line\n"
              "  --range START END      cut the same range of every FILE (with -d DIR)\n"
              "  --join                 write the ranges of INPUT, in their order, as one chained file\n"
              "                         (each range a link with its own headers); -o names that file\n"
              "  --remove START END     write everything of INPUT but START-END as one chained file\n"
              "  -j N                   run N cuts at a time (default 1)\n"
              "  --dry-run              print what would be written, and write nothing\n"
              "  --json                 print one JSON line per written file\n"
              "  --force                replace existing files of a batch\n"
              "  --no-verify            do not read the excerpts back\n"
              "  -h, --help             show this help and exit\n"
              "  --version              show the version and exit\n"
              "  --                     end of options (for file names that start with -)\n"
              "\n"
              "Exit status: 0 when every excerpt is complete, 1 when a cut or its check failed, 2 for wrong\n"
              "arguments, 130 when interrupted (128 + the signal's number).");
}
QString cutTryHelp() { return tr("Try 'quorvane-cut --help' for more information."); }
QString cutUnknownOption(const QString &option) { return tr("Unknown option %1").arg(option); }
QString cutArgumentCount() { return tr("Four arguments are needed: INPUT OUTPUT START END"); }
QString cutInvalidTime(const QString &text)
{
    return tr("Invalid time \"%1\": give seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)").arg(text);
}
// One text covers both cases: END before START and END equal to START. The window tells them apart
// with startAfterEnd and emptySelectionShort.
QString cutEndNotAfterStart() { return tr("END must lie after START"); }
QString cutInterrupted() { return tr("Interrupted: nothing was written"); }
// The counterpart of cutInterrupted for an output that may already hold part of the excerpt. The
// help text names such outputs: a device, a FIFO or standard output is written into directly
// instead of being replaced once complete.
QString cutInterruptedIncomplete() { return tr("Interrupted: the excerpt written to the output is incomplete"); }
QString cutStandardOutputIsTerminal()
{
    return tr("Standard output is a terminal: the excerpt is written to \"-\" only when it is redirected");
}
QString cutOptionNeedsValue(const QString &option) { return tr("Option %1 needs a value").arg(option); }
QString cutOneSegmentSource()
{
    // The sources listed here are the same as in cutNoSegments, which covers the case that none
    // was given. A new source has to be added to both, and to the usage and help texts.
    return tr("Give only one of: ranges, --split-at, --cue, --chapters, --silence, --segments");
}
QString cutBatchNeedsInput() { return tr("One INPUT is needed, before the ranges"); }
QString cutRangeNeedsFolder() { return tr("--range needs -d DIR and at least one FILE"); }
QString cutJoinOneInput() { return tr("--join and --remove write the ranges of one INPUT into one file"); }
QString cutRemoveWholeFile() { return tr("--remove would leave nothing of the input"); }
QString cutNoSegments()
{
    return tr("No ranges: give START-END ranges, --split-at, --cue, --chapters, --silence or --segments");
}
QString cutInvalidRange(const QString &text)
{
    return fill(tr("Invalid range \"%s\": give START-END (0:10-0:40)"), text);
}
QString cutInvalidSplitPoints(const QString &text)
{
    // A split at 0 would make an empty first part, and a falling list such as 20,10 would give a
    // part that ends before it starts.
    return fill(tr("Invalid split points \"%s\": give rising times after 0, separated by commas"), text);
}
QString cutInvalidSilence(const QString &text)
{
    // 0 dBFS is full scale, which is why the level may not be above it: "-48,0.5" has the right
    // form, while "3,0.5" has a level above 0.
    return fill(tr("Invalid silence \"%s\": give DB[,SECONDS], a level of at most 0 dBFS and a length above 0"), text);
}
// The range of 1 to 64 is only stated here. If the accepted job counts change, this wording must
// follow, and its translations with it.
QString cutInvalidJobs(const QString &text) { return fill(tr("Invalid job count \"%s\": give 1 to 64"), text); }
QString cutUnknownPatternField(const QString &field)
{
    // Only the first "%s" is replaced, so the fields listed after it stay literal: the field %x
    // gives "Unknown field %x in the name pattern: use %n, %t, %b, %e or %%".
    return fill(tr("Unknown field %s in the name pattern: use %n, %t, %b, %e or %%"), field);
}
QString cutOutputFolderMissing(const QString &folder)
{
    return fill(tr("The output folder \"%s\" does not exist"), folder);
}
QString cutOverlappingRanges(int first, int second) { return tr("Ranges %1 and %2 overlap").arg(first).arg(second); }
QString cutRangeBeyondEnd(int number) { return tr("Range %1 starts at or beyond the end of the input").arg(number); }
QString cutSegmentsLine(int line, const QString &reason) { return tr("Segments file, line %1: %2").arg(QString::number(line), reason); }
QString cutSegmentsLineForm() { return tr("give START END [NAME]"); }
QString cutCannotRead(const QString &file, const QString &reason) { return tr("Cannot read \"%1\": %2").arg(file, reason); }
QString cueLine(int line, const QString &reason) { return tr("Cue sheet, line %1: %2").arg(QString::number(line), reason); }
QString cueNoTracks() { return tr("the cue sheet has no track with an INDEX 01"); }
QString cueIndexOutsideTrack() { return tr("INDEX before the first TRACK"); }
QString cueBadTime(const QString &text)
{
    // A cue sheet counts 75 frames to the second, so ff runs from 00 to 74: the frame after
    // 03:15:74 is 03:16:00.
    return fill(tr("invalid time \"%s\": give mm:ss:ff, seconds below 60 and frames below 75"), text);
}
QString cueBadTrack(const QString &text) { return fill(tr("invalid TRACK \"%s\""), text); }
QString cueTrackWithoutIndex(int track) { return tr("track %1 has no INDEX 01").arg(track); }
QString cueOutOfOrder() { return tr("the tracks do not start in rising order"); }
QString cueSeveralFiles() { return tr("the cue sheet names several files; split each with its own sheet"); }
QString chaptersNone() { return tr("The input has no chapter comments (CHAPTER001=HH:MM:SS.mmm)"); }
QString chapterBadTime(const QString &field) { return fill(tr("Chapter comment %s is not a time HH:MM:SS.mmm"), field); }
QString chaptersOutOfOrder() { return tr("The chapters do not start in rising order"); }
QString silenceNeedsVorbis() { return tr("Silence detection needs a Vorbis stream for now"); }
QString silenceNone() { return tr("No sound was found between silences at that level"); }
QString cutOutputExists(const QString &file) { return fill(tr("\"%s\" exists already (--force replaces it)"), file); }
QString cutOutputTwice(const QString &file) { return fill(tr("Two excerpts would be written to \"%s\""), file); }
QString cutBatchFailure(const QString &file, const QString &reason) { return tr("%1: %2").arg(file, reason); }
// Says only how many files were written, not whether they were checked. The two texts that follow
// make that difference, and the window has its own wordings in batchAllSaved and batchSaved.
QString cutBatchSummary(int written, int total) { return tr("%1 of %2 files written").arg(written).arg(total); }
QString cutBatchDone(int written) { return tr("%1 files written and verified").arg(written); }
QString cutBatchDoneUnverified(int written) { return tr("%1 files written (not verified)").arg(written); }
QString cutStopped() { return tr("Stopped"); }
QString cutNotStarted() { return tr("Not started: the batch was interrupted"); }
QString savedAndVerified() { return tr("Saved and verified"); }
QString savedAndVerifiedFile(const QString &fileName) { return tr("Saved and verified %1").arg(fileName); }
QString verifyFailed(const QString &what)
{
    // The detail lands in the middle of the sentence, so the verify texts below are fragments
    // without a capital or a full stop: "its check failed: stream 7 has no end-of-stream page (the
    // file is kept)".
    return tr("The excerpt was written but its check failed: %1 (the file is kept)").arg(what);
}
QString verifyBadPage(qint64 offset)
{
    return tr("the bytes at %1 are no valid Ogg page (checksum or framing)").arg(offset);
}
// The expected value is the first parameter but appears last in the sentence. Both are strings, so
// swapped arguments would compile and report the reverse.
QString verifyStreams(const QString &expected, const QString &found)
{
    return tr("the streams are %2 instead of %1").arg(expected, found);
}
QString verifyPageGap(int serial) { return tr("stream %1 misses a page (its page numbers have a gap)").arg(serial); }
QString verifyNoEnd(int serial) { return tr("stream %1 has no end-of-stream page").arg(serial); }
QString verifyAfterEnd(int serial) { return tr("stream %1 has pages after its end-of-stream page").arg(serial); }
// Here the found value comes before the expected one, unlike in verifyStreams and verifyLinks. A
// stream 7 found to last 9 s where 10 s were expected is passed as (7, "9 s", "10 s").
QString verifyDuration(int serial, const QString &found, const QString &expected)
{
    return tr("stream %1 lasts %2 instead of %3").arg(QString::number(serial), found, expected);
}
QString verifySamples(int serial, const QString &where)
{
    // The place goes before the stream and after "the": with verifyStart and stream 7 this reads
    // "the first 100 ms of stream 7 differ from the input's".
    return tr("the %2 of stream %1 differ from the input's").arg(QString::number(serial), where);
}
QString cutSamples(qint64 count) { return tr("%1 samples").arg(count); }
// This and verifyEnd carry no article because verifySamples supplies it. The 100 ms is wording
// only and has to match the length that is compared.
QString verifyStart() { return tr("first 100 ms"); }
QString verifyEnd() { return tr("last 100 ms"); }
// Expected fills %1 and found fills %2, although %2 stands first: expecting 3 links and finding 2
// gives "the excerpt has 2 links instead of 3".
QString verifyLinks(int expected, int found) { return tr("the excerpt has %2 links instead of %1").arg(expected).arg(found); }
// Puts a link number before another verify text, and the result can go into verifyFailed in turn:
// verifyInLink(2, verifyNoEnd(7)) gives "link 2: stream 7 has no end-of-stream page".
QString verifyInLink(int link, const QString &what) { return tr("link %1: %2").arg(link).arg(what); }
QString verifyUndecodable(int serial) { return tr("stream %1 cannot be decoded").arg(serial); }
QString programDescription()
{
    return tr("Plays an Ogg file (Vorbis, Opus, FLAC, Theora or Ogg Media) and saves a selected range of it as a\n"
              "new file, losslessly.");
}
QString programFileArgument() { return tr("The Ogg file to open at start"); }
QString programOneFileOnly() { return tr("Only one FILE can be opened"); }
QString programTryHelp() { return tr("Try 'quorvane --help' for more information."); }
QString timeEmpty() { return tr("Type a time: seconds (12.5) or [HH:]MM:SS.mmm (01:02:03.500)"); }
QString timeFieldAbove59(const QString &text)
{
    // The rule in this wording binds only fields that follow a colon: in 75:10 it limits the 10,
    // not the 75.
    return tr("Invalid time \"%1\": minutes and seconds after a colon go from 00 to 59").arg(text);
}
QString timeTooManyDecimals(const QString &text)
{
    // Seven decimals of a second are steps of 100 ns, the same unit in which excerptFromKeyFrame
    // takes its distance.
    return tr("Invalid time \"%1\": at most seven decimals (100 ns)").arg(text);
}
QString timeTooLarge(const QString &text) { return tr("Invalid time \"%1\": too large").arg(text); }
QString waveformNoSound() { return tr("No sound to show"); }
QString waveformUnreadable() { return tr("The sound of this file cannot be read"); }
QString waveformPartlyUnreadable() { return tr("Part of the sound cannot be read"); }
QString excerptLasts(const QString &duration) { return tr("The excerpt lasts %1").arg(duration); }
QString excerptFromKeyFrame(const QString &duration, const QString &keyFrame, qint64 beforeMarkTime)
{
    // A distance of zero, or a key frame after the mark, is worded as "at the mark", so the
    // division and remainder below only see positive values.
    if (beforeMarkTime <= 0)
        return tr("The excerpt lasts %1 and starts at the key frame %2, at the mark").arg(duration, keyFrame);
    // Milliseconds, as the time texts show them (units below are dropped).
    const qint64 ms = beforeMarkTime / 10'000;
    // The remainder is padded to three digits, without which 50 ms would read 0.50 instead of
    // 0.050. A distance of 12'345'678 units is 1234 ms and gives "1.234"; one of 5'000 units is
    // below a millisecond and gives "0.000". The local name hides the function seconds() for the
    // rest of this body.
    const QString seconds = QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    //: %1 the excerpt's length, %2 the time of the key frame, %3 seconds with three decimals
    return tr("The excerpt lasts %1 and starts at the key frame %2, %3 s before the mark").arg(duration, keyFrame, seconds);
}
QString segmentDuration() { return tr("Duration"); }
QString segmentOutputName() { return tr("Output name"); }
//: The batch progress: which of the files of Save all is being written.
QString batchFile(int number, int total) { return tr("File %1 of %2").arg(number).arg(total); }
QString batchAllSaved(int written) { return tr("%1 files saved and verified").arg(written); }
QString batchSaved(int written, int total) { return tr("%1 of %2 files saved and verified").arg(written).arg(total); }
QString batchNotStarted() { return tr("Not written: Save all was cancelled"); }
QString batchCancelled() { return tr("Cancelled: nothing of it was written"); }
QString batchSkipped() { return tr("Skipped: a file of that name exists"); }
QString batchReplaceQuestion(const QString &folder, const QStringList &names)
{
    // Only the folder passes through arg. The file names are added afterwards by plain
    // concatenation, so percent signs in them stay as they are. Heading and question are separate
    // translation entries with the names between them, one a line; an empty list would leave just
    // the blank lines there.
    return tr("These files exist in %1 already:").arg(folder) + QStringLiteral("\n\n") + names.join(QLatin1Char('\n'))
           + QStringLiteral("\n\n") + tr("Replace them?");
}
QString batchNoFolder(const QString &folder) { return tr("The folder \"%1\" does not exist").arg(folder); }
QString segmentsReplaceQuestion(int count) { return tr("Replace the %1 segments of the list?").arg(count); }
QString silenceReading() { return tr("Reading the sound..."); }
// Both values are numbers, so chaining the calls cannot bring a new marker into the text: 4
// silences and 5 tracks give "4 silences, 5 tracks".
QString silenceFound(int silences, int tracks) { return tr("%1 silences, %2 tracks").arg(silences).arg(tracks); }
} // namespace Texts
