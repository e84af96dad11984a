#include "bench_load.h"

#include "bench_child.h"
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_xml.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace {

// Reads the content of a book the way the cheapest possible reader would: the whole file, or the
// first entry of an archive.
bool ReadBookContent(const std::string& path, std::string& content)
{
    if (!HasExtension(path, ".zip"))
        return ReadWholeFileLimited(path, MaxBookSize, content);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return false;
    bool ok = false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, 0, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t* file = zip_fopen_index(archive, 0, 0)) {
            content.resize(stat.size);
            ok = zip_fread(file, content.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return ok;
}

int ParseEveryBook(const TBenchLibrary& library, TPhaseResult& result)
{
    const std::vector<std::string> files = ListBookFiles(library);
    const TBenchTimer timer;
    int parsed = 0;
    std::string content;
    for (const std::string& path : files) {
        try {
            if (ReadBookContent(path, content) && TXmlDocument::ParseMemory(content, path))
                ++parsed;
        } catch (const std::exception&) {
        }
    }
    timer.Stop(result);
    return parsed;
}

// Brings every distinct book file into the page cache, so that neither side of a comparison pays
// for the disk.
void WarmPageCache(const TBenchLibrary& library)
{
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : std::filesystem::directory_iterator(library.Pool + "/books")) {
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
            ;
    }
}

// Processor time of the whole process, every thread's.
double ProcessCpuClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The readers of a "load-first-readersN" phase; 0 for another phase.
int ReadersOfPhase(const std::string& phase)
{
    const std::string prefix = "load-first-readers";
    return phase.starts_with(prefix) ? std::atoi(phase.c_str() + prefix.size()) : 0;
}

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void KeepBest(TPhaseResult& best, const TPhaseResult& next)
{
    if (!next.Ok) {
        best.Ok = false;
        return;
    }
    if (next.Seconds < best.Seconds) {
        best.Seconds = next.Seconds;
        best.WallSeconds = next.WallSeconds;
    }
    best.PeakKb = std::max(best.PeakKb, next.PeakKb);
}

// A phase and its baseline. Short ones are run several times, taking turns, and the best time of
// each is taken: the machine may be shared, and its speed changes from one second to the next.
void Measure(const TBenchOptions& options, const std::string& basePhase, const std::string& loadPhase,
             TPhaseResult& base, TPhaseResult& load)
{
    base = RunInChild(options, basePhase);
    load = RunInChild(options, loadPhase);
    for (int run = 1; run < 5 && base.Ok && load.Ok && base.Seconds + load.Seconds < 10; ++run) {
        KeepBest(base, RunInChild(options, basePhase));
        KeepBest(load, RunInChild(options, loadPhase));
    }
}

void Report(const char* what, const TPhaseResult& load, const TPhaseResult& base, const char* baseWhat,
            double target, const char* targetNote)
{
    if (!load.Ok || !base.Ok) {
        std::printf("%s: failed\n", what);
        return;
    }
    const double ratio = load.Seconds / base.Seconds;
    std::printf(
        "%s\n"
        "  load:     %7d books in %8.3f s = %8.0f books/s (wall clock %8.3f s), peak memory %7.1f MB\n"
        "  baseline: %s in %8.3f s (wall clock %8.3f s), peak memory %7.1f MB\n"
        "  ratio:    %.2f (target %.1f%s) %s\n",
        what, load.Items, load.Seconds, load.Items / load.Seconds, load.WallSeconds, Mb(load.PeakKb),
        baseWhat, base.Seconds, base.WallSeconds, Mb(base.PeakKb), ratio, target, targetNote,
        ratio <= target ? "met" : "MISSED");
}

struct TReadersRun
{
    TPhaseResult Result;
    double ProcessCpu = 0;
    double LoaderCpu = 0;
};

TReadersRun RunReaders(const TBenchOptions& options, int readers)
{
    TReadersRun run;
    run.Result = RunInChild(options, "load-first-readers" + std::to_string(readers));
    std::sscanf(run.Result.Details.c_str(), "%lf %lf", &run.ProcessCpu, &run.LoaderCpu);
    return run;
}

// The first start with one reader and with one per processor, taking turns, the best wall clock
// of each; and what more readers would give, from the part of the work that stays on the loading
// thread.
void ReportReaders(const TBenchOptions& options, const TPhaseResult& baseBooks)
{
    const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int many = std::max(2, processors);
    TReadersRun one = RunReaders(options, 1);
    TReadersRun all = RunReaders(options, many);
    for (int run = 1; run < 3 && one.Result.Ok && all.Result.Ok; ++run) {
        const TReadersRun nextOne = RunReaders(options, 1);
        const TReadersRun nextAll = RunReaders(options, many);
        if (nextOne.Result.Ok && nextOne.Result.WallSeconds < one.Result.WallSeconds)
            one = nextOne;
        if (nextAll.Result.Ok && nextAll.Result.WallSeconds < all.Result.WallSeconds)
            all = nextAll;
    }
    if (!one.Result.Ok || !all.Result.Ok) {
        std::printf("first start by readers: failed\n");
        return;
    }
    const auto line = [](const char* what, const TReadersRun& run) {
        std::printf("  %-22s %8.3f s wall clock = %6.0f books/s (processor %7.3f s, loading thread %6.3f s), "
                    "peak memory %6.1f MB\n",
                    what, run.Result.WallSeconds, run.Result.Items / run.Result.WallSeconds, run.ProcessCpu,
                    run.LoaderCpu, Mb(run.Result.PeakKb));
    };
    std::printf("first start by readers (%d processors), without the tree:\n", processors);
    line("1 reader:", one);
    char label[32];
    std::snprintf(label, sizeof label, "%d readers:", many);
    line(label, all);
    const double gain = one.Result.WallSeconds / all.Result.WallSeconds;
    std::printf("  %d readers against 1: %.2f (target 1.8 on 2 processors) %s\n", many, gain,
                gain >= 1.8 ? "met" : "MISSED");
    // The loading thread's own work (scan, merge, adding the records, the steps) does not spread;
    // the rest does, as long as the processors and the disk keep up.
    const double serial = one.ProcessCpu > 0 ? std::min(1.0, all.LoaderCpu / one.ProcessCpu) : 1.0;
    for (const int readers : {2, 4, 8})
        std::printf(
            "  on paper, %d readers on %d processors: %.2f times one reader (%.1f%% of the work stays on "
            "the loading thread)\n",
            readers, readers, 1.0 / (serial + (1.0 - serial) / readers), 100.0 * serial);
    if (baseBooks.Ok) {
        // The reader before this change ran at the speed of this baseline (read, inflate, parse into a
        // tree), a little below it: against the baseline the gain can only be understated.
        const double single = baseBooks.Seconds / one.Result.WallSeconds;
        const double together = baseBooks.Seconds / all.Result.WallSeconds;
        std::printf("  1 reader against reading and parsing each book into a tree: %.2f (target 1.5) %s\n",
                    single, single >= 1.5 ? "met" : "MISSED");
        std::printf("  %d readers against the same: %.2f\n", many, together);
    }
    std::fflush(stdout);
}

} // namespace

void CreateBenchGlobals()
{
    if (dm_files == nullptr) {
        dm_files = new Tdm_files();
        dmBooks = new TdmBooks();
        dmParams = new TdmParams();
    }
}

void LoadWithoutTree(const std::string& configFile)
{
    dmParams->ConfigFileName = configFile;
    dmParams->ReadConfig();
}

bool RunLoadPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    const TBenchLibrary library = PrepareLibrary(options);
    if (phase == "load-baseline-books") {
        result.Items = ParseEveryBook(library, result);
    } else if (const int readers = ReadersOfPhase(phase); readers > 0) {
        // Several threads: the figure is the wall clock, with the processor time of all of them and
        // of the loading thread alone beside it.
        SetBookReaders(readers);
        CreateBenchGlobals();
        const double process = ProcessCpuClock();
        const double thread = CpuClock();
        const TBenchTimer timer;
        LoadWithoutTree(library.FoldersConfig);
        timer.Stop(result);
        result.Seconds = result.WallSeconds;
        result.Items = dmBooks->Count();
        char details[96];
        std::snprintf(details, sizeof details, "%.6f %.6f\n", ProcessCpuClock() - process,
                      CpuClock() - thread);
        result.Details = details;
    } else if (phase == "load-first" || phase == "load-second") {
        const bool first = phase == "load-first";
        CreateBenchGlobals();
        const TBenchTimer timer;
        LoadWithoutTree(first ? library.FoldersConfig : library.StoredConfig);
        timer.Stop(result);
        result.Items = dmBooks->Count();
        if (first) {
            // What the end of the run writes: the second start's configuration.
            dmParams->ConfigFileName = library.StoredConfig;
            dmParams->SaveConfig();
        }
    } else if (phase == "load-baseline-config") {
        // Parsed and released, as the load does with it and as the books' baseline does with each book.
        const TBenchTimer timer;
        result.Items = TXmlDocument::ParseFile(library.StoredConfig) ? 1 : 0;
        timer.Stop(result);
    } else {
        return false;
    }
    result.Ok = true;
    return true;
}

void RunLoadBench(const TBenchOptions& options)
{
    const TBenchLibrary library = PrepareLibrary(options);
    std::printf("library: %d books (%d files of their own, the rest hard links to them), %d zipped, %d "
                "Windows-1251, %.2f GB on disk, %zu folders\n  %s (%s)\n",
                library.Books, library.Distinct, library.Zipped, library.Cp1251,
                static_cast<double>(library.DistinctBytes) / 1e9, library.Folders.size(),
                library.Root.c_str(), library.Cached ? "generated by an earlier run" : "generated now");
    if (!library.Cached)
        std::printf("  generated in %.1f s\n", library.GenerateSeconds);
    std::fflush(stdout);

    WarmPageCache(library);
    TPhaseResult baseBooks, first;
    Measure(options, "load-baseline-books", "load-first", baseBooks, first);
    char baseWhat[160];
    std::snprintf(baseWhat, sizeof baseWhat, "%7d books read or inflated and parsed", baseBooks.Items);
    Report("first start (every book new), without the tree:", first, baseBooks, baseWhat, 1.3, "");
    std::fflush(stdout);
    ReportReaders(options, baseBooks);

    TPhaseResult baseConfig, second;
    Measure(options, "load-baseline-config", "load-second", baseConfig, second);
    std::snprintf(baseWhat, sizeof baseWhat, "configuration file (%.1f MB) parsed, released",
                  static_cast<double>(FileSize(library.StoredConfig)) / 1e6);
    Report("second start (every book stored, stamps matching), without the tree:", second, baseConfig,
           baseWhat, 2.0, ", binding at 100,000 books");
    if (second.Ok && first.Ok && second.Items != first.Items)
        std::printf("  WARNING: the second start restored %d books of %d\n", second.Items, first.Items);
    std::fflush(stdout);
}
