#pragma once

#include "bench_library.h"

#include <memory>
#include <string>

class QApplication;

// What one measured phase reports.
struct TPhaseResult
{
    double Seconds = 0;     // processor time of the measured part: the machine may be shared
    double WallSeconds = 0; // wall clock time of the same
    int Items = 0;          // books loaded, documents parsed...
    long PeakKb = 0;        // the child's peak resident memory
    bool Ok = false;
    // Lines of further figures that the child reports after the ones above, for the phase's own
    // benchmark to read.
    std::string Details;
    // Taken by the parent just before the child is forked: the start of a child that notes the
    // time of its steps.
    double ForkClock = 0;
    // Processor time of the whole child, user and system, from its start to its end.
    double ChildCpuSeconds = 0;
};

// Runs a phase in a child process of its own, so that its peak memory is its own: the benchmark
// executes itself with "--phase NAME" and the same options. The child runs RunChildPhase.
TPhaseResult RunInChild(const TBenchOptions& options, const std::string& phase);

// In the child: runs the named phase and reports it to the parent. Each benchmark that has phases
// answers for its own names and returns false for the others.
bool RunLoadPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);
bool RunTreePhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);
bool RunCardPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result);

// Seconds of wall clock time since the benchmark clock's start.
double BenchClock();
// Seconds of processor time of the calling thread. The machine is shared: this is the figure that
// other work running at the same time does not inflate.
double CpuClock();
inline double Ms(double seconds)
{
    return seconds * 1000.0;
}
// The process's resident memory now, in KB.
long ResidentKb();

// The application object of a phase that shows widgets: offscreen, with no arguments. It keeps the
// argument vector that the toolkit refers to for its whole life.
class TOffscreenApplication
{
  public:
    TOffscreenApplication();
    ~TOffscreenApplication();
    TOffscreenApplication(const TOffscreenApplication&) = delete;
    TOffscreenApplication& operator=(const TOffscreenApplication&) = delete;

  private:
    int FArgc = 1;
    char FName[16] = "lirvel_bench";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

// Measures the time of a part of a phase.
class TBenchTimer
{
  public:
    TBenchTimer();
    // Puts the time since the start into the result.
    void Stop(TPhaseResult& result) const;

  private:
    double FWall;
    double FCpu;
};
