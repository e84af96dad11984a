/*
 * Entry point of the benchmark, which runs either one phase or whole sections. With --phase, it
 * offers the name to each section's phase runner in turn until one accepts it. It then writes that
 * phase's seconds, wall seconds, items and details to --result-fd and ends at once. Without
 * --phase it runs the sections in a fixed order (load, tree, filter, card, crafted, warm), each
 * only when selected; no --section at all selects every one.
 */
#include "bench_books.h"
#include "bench_card.h"
#include "bench_child.h"
#include "bench_crafted.h"
#include "bench_filter.h"
#include "bench_library.h"
#include "bench_load.h"
#include "bench_tree.h"
#include "bench_warm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const char* const Usage =
    "usage: lirvel_bench [--section NAME]... [--books N] [--distinct N] [--seed N] [--data DIR]\n"
    "                    [--warm-books N]\n"
    "  --section NAME  run only this section: load, tree, filter, card, crafted or warm (default: all\n"
    "                  of them)\n"
    "  --books N     books in the generated library (default 10000)\n"
    "  --distinct N  books that are files of their own, the others being hard links to them\n"
    "                (default: all of them, at most 10000)\n"
    "  --seed N      seed of the generated texts (default 1)\n"
    "  --data DIR    where generated libraries are kept between runs (default: bench-data in the\n"
    "                build folder)\n"
    "  --warm-books N  books of the warm start's library of small books (default 100000); the\n"
    "                growth is measured on one three times as large\n";

} // namespace

int main(int argc, char** argv)
{
    TBenchOptions options;
    std::string phase;
    const std::set<std::string> sectionNames = {"load", "tree", "filter", "card", "crafted", "warm"};
    int warmBooks = 100000;
    std::set<std::string> sections;
    int resultFd = -1;
    // An option that needs a value but ends the command line falls through to the unknown-argument
    // branch and exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", Usage);
            return 0;
        } else if (arg == "--section" && hasValue) {
            const std::string section = argv[++i];
            // An unknown section ends the run with 2 before any work is done.
            if (!sectionNames.contains(section)) {
                std::fprintf(stderr, "unknown section: %s\n%s", section.c_str(), Usage);
                return 2;
            }
            sections.insert(section);
        } else if (arg == "--books" && hasValue) {
            options.Books = static_cast<int>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--distinct" && hasValue) {
            options.Distinct = static_cast<int>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--seed" && hasValue) {
            options.Seed = static_cast<std::uint64_t>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--data" && hasValue) {
            options.DataDir = argv[++i];
        } else if (arg == "--warm-books" && hasValue) {
            warmBooks = static_cast<int>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--phase" && hasValue) {
            phase = argv[++i];
        } else if (arg == "--result-fd" && hasValue) {
            resultFd = static_cast<int>(CommandLineNumber(argv[++i], Usage));
        } else {
            std::fprintf(stderr, "unknown argument: %s\n%s", arg.c_str(), Usage);
            return 2;
        }
    }
    // Checked after every argument is parsed, so the order of the options does not matter.
    if (options.Books < 1 || warmBooks < 1) {
        std::fprintf(stderr, "--books and --warm-books must be at least 1\n");
        return 2;
    }
    // The executable's own resolved path is kept in the options; the data folder's default derives
    // from it.
    options.Exe = std::filesystem::canonical("/proc/self/exe").string();
    // The default sits beside the executable's folder: /x/build/bin/lirvel_bench gives
    // /x/build/bench-data.
    if (options.DataDir.empty())
        options.DataDir =
            std::filesystem::path(options.Exe).parent_path().parent_path().string() + "/bench-data";
    // Made absolute, so the library paths built from it, which folders.xml also holds, do not
    // depend on the working folder.
    options.DataDir = std::filesystem::absolute(options.DataDir).string();

    try {
        if (!phase.empty()) {
            TPhaseResult result;
            // The phases that need no generated library first: the load's prepares it before it
            // looks at the name.
            if (!RunCraftedPhase(options, phase, result) && !RunWarmPhase(options, phase, result) &&
                !RunCardPhase(options, phase, result) && !RunFilterPhase(options, phase, result) &&
                !RunLoadPhase(options, phase, result) && !RunTreePhase(options, phase, result)) {
                std::fprintf(stderr, "unknown phase: %s\n", phase.c_str());
                return 2;
            }
            // The first line holds seconds, wall seconds and items, such as "0.123456 0.130000
            // 10000", and the phase's details follow it.
            char figures[96];
            std::snprintf(figures, sizeof figures, "%.6f %.6f %d\n", result.Seconds, result.WallSeconds,
                          result.Items);
            const std::string text = figures + result.Details;
            // A failing write ends the process with 1.
            if (resultFd >= 0 && ::write(resultFd, text.data(), text.size()) < 0)
                return 1;
            // Flushed by hand because _exit skips the flushing of stdio buffers.
            std::fflush(nullptr);
            // The data modules hold the whole catalogue: the process ends without freeing it.
            ::_exit(result.Ok ? 0 : 1);
        }
        const auto selected = [&](const char* name) { return sections.empty() || sections.contains(name); };
        if (selected("load"))
            RunLoadBench(options);
        if (selected("tree"))
            RunTreeBench(options);
        if (selected("filter"))
            RunFilterBench(options);
        if (selected("card"))
            RunCardBench(options);
        if (selected("crafted"))
            RunCraftedBench(options);
        if (selected("warm"))
            RunWarmBench(options, warmBooks);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lirvel_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
