#pragma once

#include "bench_child.h"
#include "bench_library.h"

#include <string>

// Books crafted to make the reader spend out of all proportion to their size (many attributes on
// one element, many authors, a quarter of a gigabyte of empty elements in a small archive), each
// beside a real-looking book of about the same size: time and peak memory of one read as the
// catalogue does it at every start. Prints the figures.
void RunCraftedBench(const TBenchOptions& options);

// The phases of the crafted books, "crafted:<file>"; false for other names.
bool RunCraftedPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);
