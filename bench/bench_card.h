#pragma once

#include "bench_library.h"

// Showing a book on the card: the first showing, which reads the book file, and the second, from
// what the record keeps; and the memory a shown cover holds. Prints the figures.
void RunCardBench(const TBenchOptions& options);
