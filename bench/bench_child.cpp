/*
 * Measures benchmark phases: it reads the wall clock, thread time and process time, and takes
 * resident memory from /proc. RunInChild forks and re-executes the benchmark for one phase, then
 * reads the child's report back through a pipe. The child writes one line of processor seconds,
 * wall seconds and items, then any detail lines. The parent adds the child's peak memory and
 * processor time from wait4, and marks the result Ok only when the child exits cleanly with all
 * three figures.
 */
#include "bench_child.h"

#include "util/lirvel_phases.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Clock(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

TOffscreenApplication::TOffscreenApplication()
{
    // Set before the application is built, so the toolkit picks the offscreen platform and needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
}

TOffscreenApplication::~TOffscreenApplication() = default;

double CpuClock()
{
    return Clock(CLOCK_THREAD_CPUTIME_ID);
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line reads like "VmRSS:   1234 kB"; stol skips the spaces after the six-character prefix
    // and stops at the unit. Gives 0 when the file or the line is missing.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double BenchClock()
{
    // Set at the first call, so the first call returns about 0 and later calls measure from it.
    static const double start = Clock(CLOCK_MONOTONIC);
    return Clock(CLOCK_MONOTONIC) - start;
}

TBenchTimer::TBenchTimer() : FWall(Clock(CLOCK_MONOTONIC)), FCpu(Clock(CLOCK_PROCESS_CPUTIME_ID)) {}

void TBenchTimer::Stop(TPhaseResult& result) const
{
    result.Seconds = Clock(CLOCK_PROCESS_CPUTIME_ID) - FCpu;
    result.WallSeconds = Clock(CLOCK_MONOTONIC) - FWall;
}

TPhaseResult RunInChild(const TBenchOptions& options, const std::string& phase)
{
    TPhaseResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    // Flushed so that output still in the buffers is not written twice, once by each process.
    std::fflush(nullptr);
    result.ForkClock = PhaseClock();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<std::string> args = {options.Exe,
                                         "--books",
                                         std::to_string(options.Books),
                                         "--distinct",
                                         std::to_string(options.DistinctBooks()),
                                         "--seed",
                                         std::to_string(options.Seed),
                                         "--data",
                                         options.DataDir,
                                         "--phase",
                                         phase,
                                         "--result-fd",
                                         std::to_string(fds[1])};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(options.Exe.c_str(), argv.data());
        // Reached only when execv failed; _exit leaves the copied stdio buffers and exit handlers
        // of the parent alone.
        std::perror("execv");
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so read below sees end of file once the child's copy
    // closes at exit. After a failed fork the read end must be closed too.
    if (child < 0) {
        ::close(fds[0]);
        return result;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    result.PeakKb = usage.ru_maxrss;
    result.ChildCpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // Ok needs exit status 0 and a first line holding all three figures, as in "0.42 0.45 1".
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(text.c_str(), "%lf %lf %d", &result.Seconds, &result.WallSeconds, &result.Items) == 3)
        result.Ok = true;
    const std::string::size_type lineEnd = text.find('\n');
    if (lineEnd != std::string::npos)
        result.Details = text.substr(lineEnd + 1);
    return result;
}
