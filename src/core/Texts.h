#pragma once

#include <QString>

// The program's string table: every user-visible text of the program's own code, translated through
// Qt's translation system (context "Texts"). Captions and hints of menus, toolbar and dialogs live with
// their windows.
namespace Texts {
QString title();                     // "Quorvane"
QString start();                     // "Start"
QString end();                       // "End"
QString current();                   // "Current"
QString fileNotSupported(const QString &path); // File "<path>" not supported
QString excerptPhrase();             // "Excerpt|from": the bar marks the counter's place
QString saving();                    // "Saving"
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
// Failures of the cut engine.
QString inputEmpty();                // "The input file is empty"
QString notAnOggFile();              // "The input is not an Ogg file"
QString inputDamaged();              // "The input file is damaged or truncated"
QString inputDamagedAt(qint64 offsetBytes); // "The input file is damaged at byte %1"
QString chainedFile();               // "The input is made of several chained Ogg files, which cannot be cut"
QString inputChanged();
QString noStreamToCut();             // "The input holds no stream that can be cut (only a Skeleton index)"
QString inputNotSeekable(const QString &path); // "\"%1\" is not a regular file (cannot seek)"              // "The input file changed while it was cut"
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
QString cutInterrupted();            // "Interrupted: the output file is incomplete"
// The command line of the program itself.
QString programDescription();        // the line under the usage line of quorvane --help
QString programFileArgument();       // "The Ogg file to open at start"
QString programOneFileOnly();        // "Only one FILE can be opened"
QString programTryHelp();            // "Try 'quorvane --help' for more information."
} // namespace Texts
