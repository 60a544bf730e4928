#pragma once

#include "core/MediaTime.h"
#include "core/SegmentList.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// What the command line asks for.
struct CutArguments {
    enum class Action {
        Cut,     // one excerpt: input, output, start and end are set, start < end
        Batch,   // many excerpts: see `source`
        Help,    // -h or --help
        Version, // --version
        Usage,   // wrong arguments; error says what is wrong
    };
    // Where the excerpts of a batch come from.
    enum class Source {
        Ranges,    // INPUT -o PATTERN START-END...: `segments`
        SplitAt,   // --split-at T1,T2,...: `segments`, the last open to the end
        Cue,       // --cue FILE
        Chapters,  // --chapters: the input's CHAPTERnnn comments
        Silence,   // --silence [DB[,SECONDS]]
        Segments,  // --segments FILE
        SameRange, // --range START END -d DIR FILE...: `inputs`, `segments` holds the one range
        Remove,    // --remove START END: what lies around `removed`, written joined
    };
    Action action = Action::Usage;
    QString error;
    QString input;
    QString output;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    bool verify = true; // --no-verify turns it off

    // A batch.
    Source source = Source::Ranges;
    QStringList inputs;            // one, except for SameRange
    std::vector<Segment> segments; // Ranges, SplitAt, SameRange
    QString sourceFile;            // Cue, Segments
    double silenceDb = -48.0;
    REFERENCE_TIME silenceMinLength = 5'000'000; // 0.5 s
    QString pattern;               // -o; empty: the default of the source
    QString folder;                // -d; empty: the current folder
    int jobs = 1;
    bool dryRun = false;
    bool json = false;
    bool force = false;
    // --join (and --remove): the segments of the input are written, in order, as one chained file, each a
    // link of its own; -o then names that one file.
    bool join = false;
    Segment removed; // Remove: the range left out
};

// The name pattern used without -o: "%b %n.%e" for the parts of one input, "%b.%e" for --range.
QString defaultNamePattern(CutArguments::Source source);

// Reads the arguments that follow the program's name: options ("--" ends them; long options with a value
// also as --name=value) and the operands of one of the forms
//     INPUT OUTPUT START END                    one excerpt
//     INPUT -o PATTERN START-END...             several ranges of one input
//     INPUT [-o PATTERN] --split-at|--cue|--chapters|--silence|--segments ...
//     --range START END -d DIR FILE...          the same range of many inputs
//     INPUT [-o NAME] --join SOURCE             the segments of any source above as one chained file
//     INPUT [-o NAME] --remove START END        everything but [START, END) as one chained file
// Help and version win over any error in the other arguments. The times, ranges, split points, the pattern's
// fields and the overlap of typed ranges are checked here; files named by options are read later.
CutArguments parseCutArguments(const QStringList &arguments);
