#pragma once

#include "bench_library.h"

#include <string>

struct TPhaseResult;

// The warm start of the whole program (every book stored, every stamp unchanged) on a library of
// small books, from the fork of its process to the first paint of the tree, against a floor
// measured in the same run: the folders listed with every entry's time plus a streaming parse of
// the stored configuration. Also the first start, the save after the load, the peak memory and
// the growth to a library three times as large. Prints the figures.
void RunWarmBench(const TBenchOptions& options, int books);

// In the child: the start-up of the program on the library of options.Books small books.
bool RunWarmPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);
