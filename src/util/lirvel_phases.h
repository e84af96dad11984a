#pragma once

#include <vector>

// When each step of the start-up ended (reading the configuration, parsing it, the scan, the merge,
// the tree), for the benchmark to report where a start spends its time. A mark costs one clock
// reading, so every start takes them.
struct TPhaseMark
{
    const char* Name; // a literal: the marks outlive any string of the caller
    double Seconds;   // on the monotonic clock, which every process of the machine shares
};

// Notes that the named step has just ended.
void MarkPhase(const char* name);
// The marks noted since the last call, in the order noted; forgets them.
std::vector<TPhaseMark> TakePhaseMarks();
// Seconds on the clock of the marks.
double PhaseClock();
