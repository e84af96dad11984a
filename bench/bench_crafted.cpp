#include "bench_crafted.h"

#include "files/lirvel_dm_files.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_xml.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string PhasePrefix = "crafted:";

const std::string Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                         "xmlns:l=\"http://www.w3.org/1999/xlink\">\n";
const std::string TitleInfo =
    "<genre>sf</genre><author><first-name>Иван</first-name><last-name>Петров</last-name>"
    "</author><book-title>Книга</book-title><lang>ru</lang>";
const std::string Description = "<description><title-info>" + TitleInfo + "</title-info></description>\n";
const std::string ShortBody = "<body><section><p>Текст.</p></section></body>\n";
const std::string Tail = "</FictionBook>\n";

// Prose as novels have it: chapters of fifty paragraphs of five to twenty-five words, every seventh
// paragraph with an emphasis, a line end after each.
std::string Prose(std::size_t size)
{
    static const char* const Words[] = {"слово", "книга", "река", "дом", "время", "сказал",
                                        "он",    "она",   "и",    "в",   "lorem", "ipsum"};
    // The seed is fixed, so every call with the same size gives the same text and therefore the
    // same book on each run.
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int> length(5, 25);
    std::uniform_int_distribution<std::size_t> word(0, std::size(Words) - 1);
    std::string text = Head + Description + "<body>";
    text.reserve(size + 4096);
    // Stops once the text reaches the size, so the result is the size plus at most one paragraph,
    // a chapter heading and the closing tags.
    for (int n = 0; text.size() < size; ++n) {
        // n = 0 opens chapter 1 with nothing to close; n = 50 closes that chapter and opens
        // chapter 2.
        if (n % 50 == 0)
            text += std::string(n > 0 ? "</section>\n" : "") + "<section><title><p>Глава " +
                    std::to_string(n / 50 + 1) + "</p></title>\n";
        text += "<p>";
        for (int w = length(random); w > 0; --w)
            text += std::string(Words[word(random)]) + " ";
        if (n % 7 == 0)
            text += "<emphasis>важно</emphasis> ";
        text += "конец.</p>\n";
    }
    return text + "</section></body>\n" + Tail;
}

// One paragraph carrying the attributes.
std::string Attributes(int count)
{
    std::string attributes;
    // Names run upward from attr100000, so every name is distinct.
    for (int i = 0; i < count; ++i)
        attributes += " attr" + std::to_string(100000 + i) + "=\"xy\"";
    return Head + Description + "<body><section><p" + attributes + ">Текст.</p></section></body>\n" + Tail;
}

std::string Authors(int count)
{
    std::string authors;
    for (int i = 0; i < count; ++i)
        authors += "<author><first-name>Имя" + std::to_string(i) + "</first-name><last-name>Фамилия" +
                   std::to_string(i) + "</last-name></author>\n";
    return Head + "<description><title-info>" + TitleInfo + authors + "</title-info></description>\n" +
           ShortBody + Tail;
}

std::string EmptyElements(std::size_t size)
{
    std::string text = Head + Description + "<body>";
    text.reserve(size + 64);
    // 4 is the length of "<a/>" and 8 that of "</body>\n". The loop stops while the closing text
    // still fits, so the book never grows past size.
    while (text.size() + 4 + 8 + Tail.size() <= size)
        text += "<a/>";
    return text + "</body>\n" + Tail;
}

// A large real book is large by its pictures: the cover in Base64, lines of 76 characters.
std::string Picture(std::size_t size)
{
    const std::string line =
        "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsN\n";
    std::string text = Head + "<description><title-info>" + TitleInfo +
                       "<coverpage><image l:href=\"#cover.jpg\"/></coverpage></title-info></description>\n" +
                       ShortBody + "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">";
    text.reserve(size + 128);
    // 10 is the length of "</binary>\n", so the closing tags still fit within size.
    while (text.size() + line.size() + 10 + Tail.size() <= size)
        text += line;
    return text + "</binary>\n" + Tail;
}

void WriteZip(const std::string& path, const std::string& name, const std::string& data)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    // The last argument is 0, so libzip does not free the buffer. data is the caller's string and
    // lives past zip_close, which is where the archive is written.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    // When the source or the entry cannot be made, the source is freed and the archive is dropped
    // without being written.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot add " + name + " to " + path);
    }
    // zip_close writes the archive; when it fails, the archive is still open and is discarded
    // here.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

// A crafted book and the ordinary one it is compared with.
struct TCraftedBook
{
    std::string File;
    // Builds the book's whole text in memory.
    std::function<std::string()> Make;
};

struct TCraftedCase
{
    const char* What;
    TCraftedBook Crafted;
    const char* BaselineWhat;
    TCraftedBook Baseline;
};

constexpr std::size_t MiB = 1024 * 1024;

// The first three baselines are sized by building the crafted text a second time. The archive
// cases share a fixed size before compression, so their sizes on disk can differ widely.
std::vector<TCraftedCase> Cases()
{
    // Each ordinary book is as large as the crafted one beside it.
    return {
        {"40,000 attributes on one element",
         {"attributes-40000.fb2", [] { return Attributes(40000); }},
         "ordinary book of the same size",
         {"prose-attributes-40000.fb2", [] { return Prose(Attributes(40000).size()); }}},
        {"100,000 attributes on one element",
         {"attributes-100000.fb2", [] { return Attributes(100000); }},
         "ordinary book of the same size",
         {"prose-attributes-100000.fb2", [] { return Prose(Attributes(100000).size()); }}},
        {"100,000 authors",
         {"authors-100000.fb2", [] { return Authors(100000); }},
         "ordinary book of the same size",
         {"prose-authors-100000.fb2", [] { return Prose(Authors(100000).size()); }}},
        {"64 MiB of empty elements",
         {"empty-64m.zip", [] { return EmptyElements(64 * MiB); }},
         "64 MiB of ordinary prose",
         {"prose-64m.zip", [] { return Prose(64 * MiB); }}},
        {"250 MiB of empty elements",
         {"empty-250m.zip", [] { return EmptyElements(250 * MiB); }},
         "250 MiB book, mostly its cover",
         {"picture-250m.zip", [] { return Picture(250 * MiB); }}},
    };
}

std::string CraftedDir(const TBenchOptions& options)
{
    // Books generated by earlier runs stay here, and Prepare reuses them.
    return options.DataDir + "/crafted-1";
}

// Writes the book unless an earlier run did; through a temporary name, so that a run broken off
// leaves no half of a book behind.
bool Prepare(const std::string& dir, const TCraftedBook& book)
{
    const std::string path = dir + "/" + book.File;
    // An existing book is reused as it is, even if Make would now produce other text.
    if (std::filesystem::exists(path))
        return false;
    const std::string text = book.Make();
    const std::string part = path + ".part";
    // A .zip book holds one member with the same name ending in .fb2; for example, empty-64m.zip
    // holds empty-64m.fb2.
    if (book.File.ends_with(".zip"))
        WriteZip(part, book.File.substr(0, book.File.size() - 4) + ".fb2", text);
    else
        WriteFileAtomically(part, text);
    // Only a finished book gets its real name, and that name is what exists() checks above.
    std::filesystem::rename(part, path);
    return true;
}

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

// The best of a few runs when they are short: the machine is shared.
TPhaseResult Measure(const TBenchOptions& options, const std::string& file)
{
    // Reruns while the best time stays under 2 s, up to five runs in all: a 0.3 s book runs five
    // times and a 3 s book once. The fastest time is kept with its wall clock, while the peak
    // memory kept is the highest of all runs.
    TPhaseResult best = RunInChild(options, PhasePrefix + file);
    for (int run = 1; run < 5 && best.Ok && best.Seconds < 2; ++run) {
        const TPhaseResult next = RunInChild(options, PhasePrefix + file);
        // A failed rerun is returned as it is, so the whole case is reported as failed.
        if (!next.Ok)
            return next;
        if (next.Seconds < best.Seconds) {
            best.Seconds = next.Seconds;
            best.WallSeconds = next.WallSeconds;
        }
        best.PeakKb = std::max(best.PeakKb, next.PeakKb);
    }
    return best;
}

void PrintLine(const char* what, const std::string& path, const TPhaseResult& result)
{
    // Items tells whether the reader accepted the book; a rejection still counts as a measured
    // result.
    std::printf("  %-36s %8.2f MB on disk  %-8s %8.3f s (wall clock %8.3f s), peak memory %7.1f MB\n", what,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                result.Items ? "read" : "rejected", result.Seconds, result.WallSeconds, Mb(result.PeakKb));
}

} // namespace

bool RunCraftedPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    // Phases of other benchmarks are left to their own runners.
    if (!phase.starts_with(PhasePrefix))
        return false;
    TFilesListItem item;
    item.FileName = CraftedDir(options) + "/" + phase.substr(PhasePrefix.size());
    // The timer covers opening the book and freeing the document, so both the build and the
    // release are counted.
    const TBenchTimer timer;
    std::unique_ptr<TXmlDocument> doc;
    const bool read = OpenBook(item, doc);
    doc.reset();
    timer.Stop(result);
    result.Items = read ? 1 : 0;
    // Ok holds even when OpenBook refused the book; Items tells the parent which happened.
    result.Ok = true;
    return true;
}

void RunCraftedBench(const TBenchOptions& options)
{
    const std::string dir = CraftedDir(options);
    std::filesystem::create_directories(dir);
    const std::vector<TCraftedCase> cases = Cases();
    const double start = BenchClock();
    bool generated = false;
    for (const TCraftedCase& c : cases)
        generated = Prepare(dir, c.Crafted) | Prepare(dir, c.Baseline) | generated;
    std::printf(
        "crafted books, one read as at every start (processor time; peak memory of the reading process)\n"
        "  %s (%s)\n",
        dir.c_str(), generated ? "generated now" : "generated by an earlier run");
    if (generated)
        std::printf("  generated in %.1f s\n", BenchClock() - start);
    std::fflush(stdout);

    // Crafted books cost what ordinary ones of their size cost: at most twice the time (and 50 ms
    // for the smallest, where the start of the process is most of it), and never a gigabyte.
    for (const TCraftedCase& c : cases) {
        const TPhaseResult crafted = Measure(options, c.Crafted.File);
        const TPhaseResult baseline = Measure(options, c.Baseline.File);
        if (!crafted.Ok || !baseline.Ok) {
            std::printf("  %s: failed\n", c.What);
            continue;
        }
        PrintLine(c.What, dir + "/" + c.Crafted.File, crafted);
        PrintLine(c.BaselineWhat, dir + "/" + c.Baseline.File, baseline);
        // For example, a baseline of 0.10 s allows the crafted book 0.25 s, and any peak of 1024
        // MB or more misses the target.
        const bool met = crafted.Seconds <= 2 * baseline.Seconds + 0.05 && Mb(crafted.PeakKb) < 1024;
        std::printf(
            "  %-36s time %.2f of the ordinary book's, memory %.2f (target: time 2.0, memory under 1 GB) "
            "%s\n",
            "", crafted.Seconds / baseline.Seconds,
            static_cast<double>(crafted.PeakKb) / static_cast<double>(baseline.PeakKb),
            met ? "met" : "MISSED");
        std::fflush(stdout);
    }
}
