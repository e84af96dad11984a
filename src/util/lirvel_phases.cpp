/*
 * Keeps start-up marks in one process-wide list: MarkPhase appends a name with the monotonic time,
 * TakePhaseMarks hands the list over and empties it.
 */
#include "util/lirvel_phases.h"

#include <ctime>
#include <utility>

namespace {

std::vector<TPhaseMark>& Marks()
{
    static std::vector<TPhaseMark> marks;
    return marks;
}

} // namespace

double PhaseClock()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds plus nanoseconds as a fraction: 5 s and 250000000 ns give 5.25.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void MarkPhase(const char* name)
{
    Marks().push_back({name, PhaseClock()});
}

std::vector<TPhaseMark> TakePhaseMarks()
{
    // Moves the marks out and leaves an empty list, so the next call returns only marks noted
    // after this one.
    return std::exchange(Marks(), {});
}
