#pragma once

struct CutArguments;

// Runs a batch (CutArguments::Action::Batch): finds the segments of each input, names the outputs, refuses
// before anything is written what cannot be done (a segment source that cannot be read, overlapping
// segments, a missing output folder), then cuts the excerpts, `jobs` at a time on worker threads, and reads
// each one back unless told not to. An existing file is never replaced without --force, and two excerpts
// never go to one name: such an excerpt fails and the others are still written. Prints what it would write
// (--dry-run), one JSON line per written file (--json), and a summary naming each failure on standard error.
// Returns 0 when every excerpt is complete, 1 when any failed, 128 + the signal's number when stopped.
int runBatchCut(const CutArguments &args);
