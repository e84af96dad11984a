#pragma once

#include "bench_child.h"
#include "bench_library.h"

#include <string>

// The filter over the navigation tree of a catalogue of 100,000 books: each keystroke of a few
// queries typed a letter at a time until the view has painted the rows found, the clearing that
// brings the whole tree back, the memory the filter adds to the tree's, and a book's refresh
// while filtered. Prints the figures.
void RunFilterBench(const TBenchOptions& options);
// In the child: the phase "filter"; false for other names.
bool RunFilterPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);
