#pragma once

#include <QString>
#include <QtGlobal>

// The program's string table: every user-visible text of the program's own code, translated through
// Qt's translation system (context "Texts"). Captions and hints of menus, toolbar and dialogs live with
// their windows.
namespace Texts {
QString title();                     // "Quorvane"
QString start();                     // "Start"
QString end();                       // "End"
QString current();                   // "Current"
QString length();                    // "Length": of the selection
QString startAfterEnd();             // why Save As is off when the start mark lies after the end mark
QString emptySelectionShort();       // why Save As is off when both marks are at the same time
QString fileNotSupported(const QString &path); // File "<path>" not supported
QString aboutFile(const QString &path, const QString &message); // "\"%1\": %2": a message about one file
QString excerptPhrase();             // "Excerpt|from": the bar marks the counter's place
QString saving();                    // "Saving"
QString savedFile(const QString &fileName); // "Saved %1": the status bar after a save
QString cannotReplaceOutput();       // "Cannot replace output file"
QString inputOutputMustDiffer();     // "Input and output files must be diferent"
QString seconds();                   // "seconds"
QString isADirectory();              // "is a directory"
QString multipleDropsNotAllowed();   // "Multiple dropped files are not allowed"
QString integerOverflow();           // "Integer overflow"
QString rangeCheckError();           // "Range check error"
QString classNotRegistered();        // "Class not registered"
QString interfaceNotSupported();     // "Interface not supported"
QString oleError(unsigned code);     // "OLE error %.8x" with eight upper-case hex digits
QString layoutLoadError(const QString &fileName); // "Error loading previously saved settings file: %s"
QString layoutDeleteQuestion();      // "Would you like to delete it?"
QString layoutSaveError();           // "Unable to save settings"
QString failedToSetData(const QString &valueName); // "Failed to set data for '%s'"
QString invalidDataType(const QString &valueName); // "Invalid data type for '%s'"
QString recentFileGone(const QString &path); // "%s no longer exists and was removed from the recent files"
QString saved();                     // "Saved": the desktop notification at the end of a long save
// The state files (settings and layout).
QString settingsSaveFailed(const QString &path, const QString &reason); // "Failed to save the settings to %1: %2"
QString stateFileLeftAlone(const QString &path); // "%1 is not a regular file: it is left as it is and not written"
QString noVideoDecoder();            // the note in place of a picture that no installed decoder reads
// Failures of the cut engine.
QString inputEmpty();                // "The input file is empty"
QString notAnOggFile();              // "The input is not an Ogg file"
QString inputDamaged();              // "The input file is damaged or truncated"
QString inputDamagedAt(qint64 offsetBytes); // "The input file is damaged at byte %1"
QString chainedFile();               // "The input is made of several chained Ogg files, which cannot be cut"
QString chainReusesSerial(qint64 serial, int link); // "Link %2 of the chained input reuses the serial number %1 ..."
QString chainLinkFailed(int link, const QString &why); // "Link %1 of the excerpt: %2"
QString joinWithPictures();          // "Files with video cannot be joined into one file ..."
QString joinNeedsSegments();         // "The segment list is empty: add the selection to it first (Insert)"
QString removeWholeFile();           // "Removing the selection would leave nothing of the file"
QString inputChanged();              // "The input file changed while it was cut"
QString noStreamToCut();             // "The input holds no stream that can be cut (only a Skeleton index)"
QString inputNotSeekable(const QString &path); // "\"%1\" is not a regular file (cannot seek)"
QString pagesMissingAt(const QString &time, qint64 offsetBytes); // "Pages are missing from the input before %1 (byte %2)"
QString invalidGranules(const QString &stream); // "The excerpt of stream %1 would have invalid granule positions"
QString streamCannotBeCut(const QString &stream);   // "Stream %1 cannot be cut"
QString streamWithoutGranules(const QString &stream); // "Stream %1 has no granule positions"
QString streamName(qint64 serial, const QString &codec); // "%1 (%2)": serial number and codec
QString noMuxerInput(const QString &stream);        // "No input of the multiplexer accepts stream %1"
QString noMuxerOutput();             // "The multiplexer has no output"
QString selectionOutsideFile();      // "The selection lies beyond the end of the file"
QString emptySelection();            // "The selection is empty"
// The command-line cutter.
QString cutUsage();                  // "Usage: quorvane-cut [OPTIONS] INPUT OUTPUT START END"
QString cutHelp();                   // what follows the usage line in --help
QString cutTryHelp();                // "Try 'quorvane-cut --help' for more information."
QString cutUnknownOption(const QString &option);  // "Unknown option %1"
QString cutArgumentCount();          // "Four arguments are needed: INPUT OUTPUT START END"
QString cutInvalidTime(const QString &text);      // "Invalid time \"%1\": ..."
QString cutEndNotAfterStart();       // "END must lie after START"
QString cutInterrupted();            // "Interrupted: nothing was written"
QString cutInterruptedIncomplete();  // "Interrupted: the excerpt written to the output is incomplete"
QString cutStandardOutputIsTerminal(); // "Standard output is a terminal: ..."
// Many excerpts at once from the command line.
QString cutOptionNeedsValue(const QString &option);  // "Option %1 needs a value"
QString cutOneSegmentSource();       // "Give only one of: ranges, --split-at, --cue, --chapters, --silence, --segments"
QString cutBatchNeedsInput();        // "One INPUT is needed, before the ranges"
QString cutRangeNeedsFolder();       // "--range needs -d DIR and at least one FILE"
QString cutJoinOneInput();           // "--join and --remove write the ranges of one INPUT into one file"
QString cutRemoveWholeFile();        // "--remove would leave nothing of the input"
QString cutNoSegments();             // "No ranges: give START-END ranges or one of ..."
QString cutInvalidRange(const QString &text);      // "Invalid range \"%1\": give START-END (0:10-0:40)"
QString cutInvalidSplitPoints(const QString &text); // "Invalid split points \"%1\": ..."
QString cutInvalidSilence(const QString &text);    // "Invalid silence \"%1\": give DB[,SECONDS] ..."
QString cutInvalidJobs(const QString &text);       // "Invalid job count \"%1\": give 1 to 64"
QString cutUnknownPatternField(const QString &field); // "Unknown field %1 in the name pattern: ..."
QString cutOutputFolderMissing(const QString &folder); // "The output folder \"%1\" does not exist"
QString cutOverlappingRanges(int first, int second);   // "Ranges %1 and %2 overlap"
QString cutRangeBeyondEnd(int number);                 // "Range %1 starts at or beyond the end of the input"
QString cutSegmentsLine(int line, const QString &reason); // "Segments file, line %1: %2"
QString cutSegmentsLineForm();       // "give START END [NAME]"
QString cutCannotRead(const QString &file, const QString &reason); // "Cannot read \"%1\": %2"
QString cueLine(int line, const QString &reason);  // "Cue sheet, line %1: %2"
QString cueNoTracks();               // "the cue sheet has no track with an INDEX 01"
QString cueIndexOutsideTrack();      // "INDEX before the first TRACK"
QString cueBadTime(const QString &text); // "invalid time \"%1\": give mm:ss:ff, ss below 60, ff below 75"
QString cueBadTrack(const QString &text); // "invalid TRACK \"%1\""
QString cueTrackWithoutIndex(int track);  // "track %1 has no INDEX 01"
QString cueOutOfOrder();             // "the tracks do not start in rising order"
QString cueSeveralFiles();           // "the cue sheet names several files; split each with its own sheet"
QString chaptersNone();              // "The input has no chapter comments (CHAPTER001=HH:MM:SS.mmm)"
QString chapterBadTime(const QString &field); // "Chapter comment %1 is not a time HH:MM:SS.mmm"
QString chaptersOutOfOrder();        // "The chapters do not start in rising order"
QString silenceNeedsVorbis();        // "Silence detection needs a Vorbis stream for now"
QString silenceNone();               // "No sound was found between silences at that level"
QString cutOutputExists(const QString &file); // "\"%1\" exists already (--force replaces it)"
QString cutOutputTwice(const QString &file);  // "Two excerpts would be written to \"%1\""
QString cutBatchFailure(const QString &file, const QString &reason); // "%1: %2"
QString cutBatchSummary(int written, int total); // "%1 of %2 files written"
QString cutBatchDone(int written);   // "%1 files written and verified"
QString cutBatchDoneUnverified(int written); // "%1 files written (not verified)"
QString cutStopped();                // "Stopped"
QString cutNotStarted();             // "Not started: the batch was interrupted"
// The check of an excerpt after its cut.
QString savedAndVerified();          // "Saved and verified": the progress dialog at the end of a verified save
QString savedAndVerifiedFile(const QString &fileName); // "Saved and verified %1": the status bar
QString verifyFailed(const QString &what); // "The excerpt was written but its check failed: %1 (the file is kept)"
QString verifyBadPage(qint64 offset);  // "the bytes at %1 are no valid Ogg page (checksum or framing)"
QString verifyStreams(const QString &expected, const QString &found); // "the streams are %2 instead of %1"
QString verifyPageGap(int serial);   // "stream %1 misses a page (its page numbers have a gap)"
QString verifyNoEnd(int serial);     // "stream %1 has no end-of-stream page"
QString verifyAfterEnd(int serial);  // "stream %1 has pages after its end-of-stream page"
QString verifyDuration(int serial, const QString &found, const QString &expected); // "stream %1 lasts %2 instead of %3"
QString verifySamples(int serial, const QString &where); // "the %2 of stream %1 differ from the input's"
QString cutSamples(qint64 count);    // "%1 samples"
QString verifyStart();               // "first 100 ms"
QString verifyEnd();                 // "last 100 ms"
QString verifyUndecodable(int serial); // "stream %1 cannot be decoded"
QString verifyLinks(int expected, int found); // "the excerpt has %2 links instead of %1"
QString verifyInLink(int link, const QString &what); // "link %1: %2"
// The command line of the program itself.
QString programDescription();        // the line under the usage line of quorvane --help
QString programFileArgument();       // "The Ogg file to open at start"
QString programOneFileOnly();        // "Only one FILE can be opened"
QString programTryHelp();            // "Try 'quorvane --help' for more information."
// Times typed by the user (the command-line cutter refuses a text that is not a time with cutInvalidTime).
QString timeEmpty();                 // "Type a time: ..."
QString timeFieldAbove59(const QString &text);    // "Invalid time \"%1\": minutes and seconds ... 59"
QString timeTooManyDecimals(const QString &text); // "Invalid time \"%1\": at most seven decimals"
QString timeTooLarge(const QString &text);        // "Invalid time \"%1\": too large"
// Notes of the waveform view.
QString waveformNoSound();           // "No sound to show"
QString waveformUnreadable();        // "The sound of this file cannot be read"
QString waveformPartlyUnreadable();  // "Part of the sound cannot be read"
// What Save As will write for the selection (the status bar and the selection's tooltip).
QString excerptLasts(const QString &duration); // "The excerpt lasts %1"
// ... and for video, where it starts: "..., starts at the key frame %2, %3 s before the mark" (or "at the mark").
QString excerptFromKeyFrame(const QString &duration, const QString &keyFrame, qint64 beforeMarkTime);
// The window's segment list, Save all and the splits into tracks.
QString segmentDuration();           // "Duration": a column of the segment list
QString segmentOutputName();         // "Output name": a column of the segment list
QString batchFile(int number, int total);          // "File %1 of %2"
QString batchAllSaved(int written);  // "%1 files saved and verified"
QString batchSaved(int written, int total);        // "%1 of %2 files saved and verified"
QString batchNotStarted();           // "Not written: Save all was cancelled"
QString batchCancelled();            // "Cancelled: nothing of it was written"
QString batchSkipped();              // "Skipped: a file of that name exists"
QString batchReplaceQuestion(const QString &folder, const QStringList &names); // "These files exist in %1 already:", the names, "Replace them?"
QString batchNoFolder(const QString &folder);      // "The folder \"%1\" does not exist"
QString segmentsReplaceQuestion(int count);        // "Replace the %1 segments of the list?"
QString silenceReading();            // "Reading the sound..."
QString silenceFound(int silences, int tracks);    // "%1 silences, %2 tracks"
} // namespace Texts
