#include "bench_warm.h"

#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "bench_books.h"
#include "bench_child.h"
#include "books/lirvel_dm_books.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_phases.h"
#include "util/lirvel_xml_escape.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bump when the books generated for the same parameters change, so that old caches are not used.
constexpr int WarmVersion = 1;
constexpr int FolderCount = 10;
// Each figure is the best of this many runs: the machine is shared, and its speed changes from one
// second to the next.
constexpr int Runs = 3;
constexpr int Growth = 3;

constexpr double FloorRatioTarget = 2.0;
constexpr double PeakTargetMb = 250;
constexpr double GrowthTarget = 3.3;
constexpr double SaveTarget = 0.3;

// A start that waits for a dialog (an error report, the settings) would never end: the child ends
// itself after this many seconds and one more for each thousand books, which a first start
// reads one by one.
constexpr unsigned StartBoundSeconds = 120;
constexpr int PaintBoundMs = 30000;

struct TWarmLibrary
{
    std::string Root;
    std::vector<std::string> Folders;
    // Its lirvel.xml names the folders and no book: the first start.
    std::string FirstDir;
    // Its lirvel.xml is the stored configuration: the warm start.
    std::string WarmDir;
    // What the first start saved: every book with its stamp.
    std::string StoredConfig;

    int Books = 0;
    std::uint64_t Bytes = 0;
    int ThisMonth = 0;
    int InSeries = 0;
    bool Cached = false;
    double GenerateSeconds = 0;
};

TWarmLibrary WarmPaths(const TBenchOptions& options, int books)
{
    TWarmLibrary library;
    library.Root = options.DataDir + "/warm-b" + std::to_string(books) + "-s" + std::to_string(options.Seed) +
                   "-v" + std::to_string(WarmVersion);
    for (int i = 0; i < FolderCount; ++i)
        library.Folders.push_back(library.Root + "/Полка " + std::to_string(i));
    library.FirstDir = library.Root + "/first";
    library.WarmDir = library.Root + "/warm";
    library.StoredConfig = library.Root + "/stored.xml";
    library.Books = books;
    return library;
}

double Uniform(TRandom& random)
{
    return static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
}

// One of n, the first ones far more often: a few authors and series have many books, most of
// them one or two.
int Skewed(TRandom& random, int n)
{
    const double u = Uniform(random);
    return std::min(n - 1, static_cast<int>(u * u * u * n));
}

std::string SomeWords(TRandom& random, int low, int high)
{
    std::string text;
    const int count = random.Between(low, high);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += i == 0 ? Capitalised(random.Pick(Words)) : std::string(random.Pick(Words));
    }
    return text;
}

// The authors and the series are drawn from pools, so that a library has as many of them as a
// private one of its size: an author a quarter as many as the books, a series a sixteenth.
TBookAuthor PoolAuthor(std::uint64_t seed, int id)
{
    static constexpr std::array<std::string_view, 4> Endings = {"ов", "ин", "ский", "ев"};
    static constexpr std::array<std::string_view, 4> WomenEndings = {"ова", "ина", "ская", "ева"};
    TRandom random(seed * 7919ull + 0xA07B0Bull * 1000003ull + static_cast<std::uint64_t>(id));
    TBookAuthor author;
    // The first names from Анна to Наталья are women's, and so are the last four patronymics.
    const std::size_t first = random.Next() % FirstNames.size();
    const bool woman = first >= 8 && first <= 13;
    author.First = FirstNames[first];
    author.Last = Capitalised(random.Pick(Words)) + std::string(random.Pick(Words)) +
                  std::string(woman ? random.Pick(WomenEndings) : random.Pick(Endings));
    if (random.Chance(70))
        author.Middle = MiddleNames[woman ? 8 + random.Next() % 4 : random.Next() % 8];
    return author;
}

std::string PoolSerie(std::uint64_t seed, int id)
{
    TRandom random(seed * 7919ull + 0x5E41E5ull * 1000003ull + static_cast<std::uint64_t>(id));
    return SomeWords(random, 1, 3);
}

// A small book: its description and a short annotation, next to no body, no cover.
std::function<TBookPlan(TRandom&, int)> SmallBookPlan(std::uint64_t seed, int books)
{
    const int authors = std::max(1, books / 4);
    const int series = std::max(1, books / 16);
    return [seed, authors, series](TRandom& random, int /*index*/) {
        TBookPlan plan;
        plan.Title = SomeWords(random, 1, 4);
        const int genres = random.Between(1, 3);
        for (int i = 0; i < genres; ++i)
            plan.Genres.emplace_back(random.Pick(GenreCodes));
        const int authorCount = random.Chance(75) ? 1 : random.Between(2, 3);
        for (int i = 0; i < authorCount; ++i)
            plan.Authors.push_back(PoolAuthor(seed, Skewed(random, authors)));
        plan.Annotation.push_back(SomeWords(random, 10, 30) + ".");
        if (random.Chance(33)) {
            plan.SeriesName = PoolSerie(seed, Skewed(random, series));
            plan.SeriesNumber = random.Between(1, 20);
        }
        plan.Year = random.Between(1960, 2024);
        plan.Publisher = "Издательство " + Capitalised(random.Pick(Words));
        return plan;
    };
}

std::time_t MonthStart(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday = 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void GenerateBooks(const TBenchOptions& options, TWarmLibrary& library)
{
    const std::string partial = library.Root + ".partial";
    fs::remove_all(partial);
    fs::remove_all(library.Root);
    fs::create_directories(partial);
    std::vector<std::string> folders;
    for (const std::string& folder : library.Folders) {
        folders.push_back(partial + folder.substr(library.Root.size()));
        fs::create_directory(folders.back());
    }
    TBookOptions hooks;
    hooks.Plan = SmallBookPlan(options.Seed, library.Books);
    hooks.Cover = [](const TBookPlan& /*plan*/, TRandom& /*random*/) { return std::string(); };
    const std::time_t now = std::time(nullptr);
    const std::time_t monthStart = MonthStart(now);
    constexpr std::uint64_t Year = 365ull * 86400;
    for (int i = 0; i < library.Books; ++i) {
        const TGeneratedBook book = MakeBook(options.Seed, i, hooks);
        const std::string path = WriteBookFile(folders[static_cast<std::size_t>(i % FolderCount)], book);
        // Most books years old, about one in twenty of this month.
        TRandom random(options.Seed * 1000003ull + 0x57A3Dull + static_cast<std::uint64_t>(i));
        const bool fresh = random.Chance(5) && now > monthStart;
        const std::time_t stamp =
            fresh ? monthStart +
                        static_cast<std::time_t>(random.Next() % static_cast<std::uint64_t>(now - monthStart))
                  : now - static_cast<std::time_t>(Year + random.Next() % (5 * Year));
        SetFileTime(path, stamp);
        library.Bytes += book.Content.size();
        library.ThisMonth += fresh;
        library.InSeries += book.Content.find("<sequence ") != std::string::npos;
        if ((i + 1) % 1000 == 0 || i + 1 == library.Books)
            std::fprintf(stderr, "\rgenerating: %d of %d small books", i + 1, library.Books);
    }
    std::fprintf(stderr, "\n");
    WritePlain(partial + "/books.info", std::to_string(library.Books) + " " + std::to_string(library.Bytes) +
                                            " " + std::to_string(library.ThisMonth) + " " +
                                            std::to_string(library.InSeries) + "\n");
    fs::rename(partial, library.Root);
}

std::string FoldersConfigText(const TWarmLibrary& library)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur comment=\"Библиотека книг FB2\">\n"
        "  <Folders>\n";
    for (const std::string& folder : library.Folders)
        text += "    <folder>" + EscapeXmlText(folder) + "</folder>\n";
    text += "  </Folders>\n</RoVezuzur>\n";
    return text;
}

// Generates the books for the options, or finds the ones an earlier run generated.
TWarmLibrary PrepareWarmLibrary(const TBenchOptions& options, int books)
{
    TWarmLibrary library = WarmPaths(options, books);
    std::ifstream info(library.Root + "/books.info");
    if (info >> library.Books >> library.Bytes >> library.ThisMonth >> library.InSeries) {
        library.Cached = true;
    } else {
        fs::create_directories(options.DataDir);
        const double start = PhaseClock();
        GenerateBooks(options, library);
        library.GenerateSeconds = PhaseClock() - start;
    }
    fs::create_directories(library.FirstDir);
    fs::create_directories(library.WarmDir);
    // Written afresh: the folders are named by the library's own path.
    WritePlain(library.FirstDir + "/lirvel.xml", FoldersConfigText(library));
    return library;
}

// ---- The child: the program's own start-up.

// Ends the event loop at the first paint of the widget, once the window it belongs to has been
// drawn.
class TPaintWatch : public QObject
{
  public:
    TPaintWatch(QWidget* widget, QEventLoop& loop) : FWidget(widget), FLoop(loop)
    {
        widget->installEventFilter(this);
    }
    bool Painted() const { return FPainted; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWidget && event->type() == QEvent::Paint && !FPainted) {
            FPainted = true;
            // Takes effect when the loop gets control back: after this paint and the rest of the
            // window's.
            FLoop.quit();
        }
        return false;
    }

  private:
    QWidget* FWidget;
    QEventLoop& FLoop;
    bool FPainted = false;
};

// The start-up as the program runs it, with the configuration in the given folder, up to the
// first paint of the tree view; answers whether it painted.
bool StartProgram(const std::string& folder)
{
    // The configuration's path is asked for once the windows exist and the load begins.
    static bool loadBegun = false;
    SetExecutablePathProvider([folder] {
        if (!loadBegun) {
            loadBegun = true;
            MarkPhase("windows");
        }
        return folder + "/lirvel";
    });
    StartApplication();
    MarkPhase("started");
    if (ApplicationTerminated || MainForm == nullptr)
        return false;
    QEventLoop loop;
    QWidget* viewport = MainForm->TLV->viewport();
    TPaintWatch watch(viewport, loop);
    QTimer::singleShot(PaintBoundMs, &loop, &QEventLoop::quit);
    // Shown already by the start-up itself, it may have painted before the watch: it paints again.
    if (MainForm->isVisible())
        viewport->update();
    MainForm->show();
    MarkPhase("show");
    if (!watch.Painted())
        loop.exec();
    MarkPhase("first paint");
    return watch.Painted();
}

QtMessageHandler PreviousHandler = nullptr;

// The offscreen platform's notes on what it cannot do say nothing of the program; anything else
// is passed on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support")) ||
        message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (PreviousHandler != nullptr)
        PreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void StartTooLong(int /*signal*/)
{
    static const char Message[] = "lirvel_bench: the start did not end in time (waiting on a dialog?)\n";
    if (::write(STDERR_FILENO, Message, sizeof Message - 1) < 0) {
        // Ends all the same.
    }
    ::_exit(1);
}

// Whether the two files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(1 << 20);
    std::vector<char> y(1 << 20);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// The process's peak resident memory, in KB. What wait4 tells the parent counts, besides, the
// memory the parent itself had when it forked.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double ProcessCpu()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- The parent.

// One start of the program in a child process.
struct TStartRun
{
    bool Ok = false;
    int Books = 0;
    double Total = 0; // wall clock from the fork to the first paint
    double Cpu = 0;   // the child's, from its start to its end
    long PeakKb = 0;
    double Save = 0;
    bool SavedSame = true; // the save wrote the stored configuration again byte for byte
    // The wall clock time of each step, named by the mark that ends it, since the mark before.
    std::vector<std::pair<std::string, double>> Steps;
};

TStartRun RunStart(const TBenchOptions& options, int books, const std::string& phase)
{
    TBenchOptions child = options;
    child.Books = books;
    const TPhaseResult result = RunInChild(child, phase);
    TStartRun run;
    run.Ok = result.Ok;
    run.Books = result.Items;
    run.Cpu = result.ChildCpuSeconds;
    run.PeakKb = result.PeakKb;
    double previous = result.ForkClock;
    std::istringstream lines(result.Details);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "mark") {
            double at = 0;
            std::string name;
            fields >> at >> std::ws;
            std::getline(fields, name);
            run.Steps.emplace_back(name, at - previous);
            previous = at;
            run.Total = at - result.ForkClock;
        } else if (key == "save") {
            fields >> run.Save;
        } else if (key == "same") {
            fields >> run.SavedSame;
        } else if (key == "peak") {
            fields >> run.PeakKb;
        }
    }
    if (run.Steps.empty())
        run.Ok = false;
    return run;
}

// Keeps the run with the least of the figure; the peak memory is the highest of them all.
void KeepBest(TStartRun& best, const TStartRun& next, double TStartRun::*figure)
{
    if (!best.Ok || !next.Ok) {
        best.Ok = false;
        return;
    }
    const long peak = std::max(best.PeakKb, next.PeakKb);
    if (next.*figure < best.*figure)
        best = next;
    best.PeakKb = peak;
}

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Makes the stored configuration by a first start of the program, unless an earlier run made it
// for the library where it lies now (it names every book by its path). Answers that first start.
TStartRun EnsureStoredConfig(const TBenchOptions& options, const TWarmLibrary& library)
{
    const std::string infoPath = library.Root + "/stored.info";
    std::ifstream info(infoPath);
    std::string madeFor;
    std::getline(info, madeFor);
    TStartRun first;
    const std::string warmConfig = library.WarmDir + "/lirvel.xml";
    if (madeFor != library.Root || !fs::exists(library.StoredConfig)) {
        fs::remove(infoPath);
        first = RunStart(options, library.Books, "warm-make");
        if (!first.Ok || first.Books != library.Books)
            throw std::runtime_error("the first start of " + library.Root + " failed or found " +
                                     std::to_string(first.Books) + " books");
        fs::rename(library.StoredConfig + ".partial", library.StoredConfig);
        WritePlain(infoPath, library.Root + "\n");
    }
    // A link: the warm start never saves, and a save would replace the link, not the stored file.
    fs::remove(warmConfig);
    fs::create_hard_link(library.StoredConfig, warmConfig);
    return first;
}

// The floor's first part: the folders listed with every entry's time, as little as any scan does.
double ListFolders(const TWarmLibrary& library, int& entries)
{
    const double start = PhaseClock();
    entries = 0;
    for (const std::string& folder : library.Folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        const int fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st
            {
            };
            if (::fstatat(fd, entry->d_name, &st, 0) == 0 && st.st_mtim.tv_sec != 0)
                ++entries;
        }
        ::closedir(dir);
    }
    return PhaseClock() - start;
}

// The floor's second part: the stored configuration parsed as a stream, by a process of its own.
bool StreamParse(const std::string& file, double& seconds)
{
    std::string program = "xmllint", stream = "--stream", noOutput = "--noout", path = file;
    char* argv[] = {program.data(), stream.data(), noOutput.data(), path.data(), nullptr};
    const double start = PhaseClock();
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    seconds = PhaseClock() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TFloor
{
    bool Ok = false;
    double List = 0;
    int Entries = 0;
    double Parse = 0;
    double Total() const { return List + Parse; }
};

TFloor MeasureFloor(const TWarmLibrary& library)
{
    TFloor floor;
    floor.List = ListFolders(library, floor.Entries);
    floor.Ok = StreamParse(library.StoredConfig, floor.Parse);
    return floor;
}

void KeepBest(TFloor& best, const TFloor& next)
{
    best.Ok = best.Ok && next.Ok;
    best.List = std::min(best.List, next.List);
    best.Parse = std::min(best.Parse, next.Parse);
}

// The warm start and its floor, taking turns.
void MeasureWarm(const TBenchOptions& options, const TWarmLibrary& library, TStartRun& warm, TFloor& floor)
{
    for (int run = 0; run < Runs; ++run) {
        const TFloor nextFloor = MeasureFloor(library);
        const TStartRun next = RunStart(options, library.Books, "warm-start");
        if (run == 0) {
            floor = nextFloor;
            warm = next;
        } else {
            KeepBest(floor, nextFloor);
            KeepBest(warm, next, &TStartRun::Total);
        }
    }
}

void PrintLibrary(const TWarmLibrary& library)
{
    std::printf("library: %d small books (%.1f KB on average, %d of this month, %d in a series) in %d "
                "folders\n  %s (%s)\n",
                library.Books, static_cast<double>(library.Bytes) / 1024.0 / library.Books, library.ThisMonth,
                library.InSeries, FolderCount, library.Root.c_str(),
                library.Cached ? "generated by an earlier run" : "generated now");
    if (!library.Cached)
        std::printf("  generated in %.1f s\n", library.GenerateSeconds);
    std::fflush(stdout);
}

const char* StepNote(const std::string& name)
{
    static const std::pair<const char*, const char*> Notes[] = {
        {"process", "fork, exec, libraries, static initialisation"},
        {"toolkit", "the application object"},
        {"windows", "splash, main window, settings dialog, data modules"},
        {"read", "the configuration read whole"},
        {"parse", "parsed"},
        {"scan", "the folders listed with every entry's time"},
        {"merge", "stored books matched to the files found"},
        {"tree", "the tree built"},
        {"started", "the rest of the start-up (all of the load where it notes no steps)"},
        {"show", "the main window shown"},
        {"first paint", "until the tree view has painted"},
    };
    for (const auto& [mark, note] : Notes)
        if (name == mark)
            return note;
    return "";
}

std::string StepName(const std::string& mark)
{
    return mark == "process" ? "start-up" : mark;
}

// The steps of a start; with a smaller start beside it, the growth of each.
void PrintSteps(const TStartRun& run, const TStartRun* smaller)
{
    for (std::size_t i = 0; i < run.Steps.size(); ++i) {
        const auto& [mark, seconds] = run.Steps[i];
        std::printf("    %-12s %8.3f s", StepName(mark).c_str(), seconds);
        if (smaller != nullptr && i < smaller->Steps.size() && smaller->Steps[i].first == mark &&
            smaller->Steps[i].second > 0)
            std::printf("  ×%5.2f", seconds / smaller->Steps[i].second);
        std::printf("  %s\n", StepNote(mark));
    }
    std::printf("    %-12s %8.3f s  from the fork to the first paint; CPU %.3f s, peak memory %.1f MB\n",
                "total", run.Total, run.Cpu, Mb(run.PeakKb));
}

std::uint64_t FileSize(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace

bool RunWarmPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    const bool make = phase == "warm-make";
    const bool first = phase == "warm-first";
    const bool save = phase == "warm-save";
    if (!make && !first && !save && phase != "warm-start")
        return false;
    MarkPhase("process");
    ::signal(SIGALRM, StartTooLong);
    ::alarm(StartBoundSeconds + static_cast<unsigned>(options.Books / 1000));
    PreviousHandler = qInstallMessageHandler(QuietHandler);
    const TWarmLibrary library = WarmPaths(options, options.Books);
    const TOffscreenApplication application;
    MarkPhase("toolkit");
    const bool painted = StartProgram(make || first ? library.FirstDir : library.WarmDir);
    result.Seconds = ProcessCpu();
    result.Items = dmBooks != nullptr ? dmBooks->Count() : 0;
    const std::vector<TPhaseMark> marks = TakePhaseMarks();
    result.WallSeconds = marks.back().Seconds - marks.front().Seconds;
    for (const TPhaseMark& mark : marks)
        result.Details += "mark " + std::to_string(mark.Seconds) + " " + mark.Name + "\n";
    if (!painted)
        std::fprintf(stderr, "lirvel_bench: the tree view did not paint\n");
    if (make) {
        dmParams->ConfigFileName = library.StoredConfig + ".partial";
        dmParams->SaveConfig();
    } else if (save) {
        dmParams->ConfigFileName = library.WarmDir + "/saved.xml";
        TPhaseResult saved;
        const TBenchTimer timer;
        dmParams->SaveConfig();
        timer.Stop(saved);
        result.Details += "save " + std::to_string(saved.WallSeconds) + "\n";
        // Nothing changed since the stored configuration was saved: this build writes it again
        // byte for byte, unless it was made by a build that writes it otherwise.
        result.Details += std::string("same ") +
                          (SameContent(dmParams->ConfigFileName, library.StoredConfig) ? "1" : "0") + "\n";
        fs::remove(dmParams->ConfigFileName);
    }
    result.Details += "peak " + std::to_string(PeakResidentKb()) + "\n";
    result.Ok = painted;
    return true;
}

void RunWarmBench(const TBenchOptions& options, int books)
{
    const double sectionStart = PhaseClock();
    std::printf(
        "warm start (every book stored, every stamp unchanged): the whole program from the fork of its "
        "process to the first paint of its tree; each figure the best of %d runs\n",
        Runs);
    const TWarmLibrary small = PrepareWarmLibrary(options, books);
    PrintLibrary(small);
    const TStartRun made = EnsureStoredConfig(options, small);
    if (made.Ok)
        std::printf("  its stored configuration made now by a first start of %.1f s\n", made.Total);
    const TWarmLibrary large = PrepareWarmLibrary(options, books * Growth);
    PrintLibrary(large);
    const TStartRun largeFirst = EnsureStoredConfig(options, large);
    if (largeFirst.Ok)
        std::printf("  its stored configuration made now by a first start of %.1f s\n", largeFirst.Total);

    // The first start: every book new, read and parsed. Not the one that made the stored
    // configuration: its peak memory is the save's.
    TStartRun first;
    for (int run = 0; run < Runs; ++run) {
        const TStartRun next = RunStart(options, books, "warm-first");
        if (run == 0)
            first = next;
        else
            KeepBest(first, next, &TStartRun::Total);
    }
    if (first.Ok) {
        std::printf("first start, %d books, every book new (its configuration names the folders only):\n",
                    books);
        PrintSteps(first, nullptr);
        if (first.Books != books)
            std::printf("  WARNING: the first start found %d books of %d\n", first.Books, books);
    } else {
        std::printf("first start: failed\n");
    }
    std::fflush(stdout);

    TStartRun warm;
    TFloor floor;
    MeasureWarm(options, small, warm, floor);
    const std::uint64_t configBytes = FileSize(small.StoredConfig);
    if (!warm.Ok || !floor.Ok) {
        std::printf("warm start, %d books: failed%s\n", books,
                    floor.Ok ? "" : " (the floor needs xmllint, of the package libxml2-utils)");
        return;
    }
    std::printf("warm start, %d books, stored configuration %.1f MB:\n", books,
                static_cast<double>(configBytes) / 1e6);
    PrintSteps(warm, nullptr);
    if (warm.Books != books)
        std::printf("  WARNING: the warm start restored %d books of %d\n", warm.Books, books);
    const double ratio = warm.Total / floor.Total();
    std::printf(
        "  floor:  %.3f s = %d entries listed with their times in %.3f s + xmllint --stream in %.3f s\n",
        floor.Total(), floor.Entries, floor.List, floor.Parse);
    std::printf("  ratio:  %.2f (target %.1f) %s\n", ratio, FloorRatioTarget,
                Verdict(ratio <= FloorRatioTarget));
    std::printf("  peak memory: %.1f MB (target under %.0f MB) %s\n", Mb(warm.PeakKb), PeakTargetMb,
                Verdict(Mb(warm.PeakKb) < PeakTargetMb));
    std::fflush(stdout);

    TStartRun saved;
    for (int run = 0; run < Runs; ++run) {
        const TStartRun next = RunStart(options, books, "warm-save");
        if (run == 0)
            saved = next;
        else
            KeepBest(saved, next, &TStartRun::Save);
    }
    if (saved.Ok)
        std::printf("  save after the warm start: %.3f s (target under %.1f s) %s; the process's peak memory "
                    "%.1f MB\n",
                    saved.Save, SaveTarget, Verdict(saved.Save < SaveTarget), Mb(saved.PeakKb));
    else
        std::printf("  save after the warm start: failed\n");
    if (saved.Ok && !saved.SavedSame)
        std::printf("  WARNING: the save after the warm start differs from the stored configuration: made by "
                    "a build that writes it otherwise? (remove %s/stored.info to make it anew)\n",
                    small.Root.c_str());
    std::fflush(stdout);

    TStartRun grown;
    TFloor grownFloor;
    MeasureWarm(options, large, grown, grownFloor);
    if (!grown.Ok) {
        std::printf("warm start, %d books: failed\n", large.Books);
        return;
    }
    std::printf("warm start, %d books, stored configuration %.1f MB (× the growth of each step):\n",
                large.Books, static_cast<double>(FileSize(large.StoredConfig)) / 1e6);
    PrintSteps(grown, &warm);
    if (grown.Books != large.Books)
        std::printf("  WARNING: the warm start restored %d books of %d\n", grown.Books, large.Books);
    if (grownFloor.Ok)
        std::printf("  floor:  %.3f s (ratio %.2f)\n", grownFloor.Total(), grown.Total / grownFloor.Total());
    const double timeGrowth = grown.Total / warm.Total;
    const double memoryGrowth = static_cast<double>(grown.PeakKb) / static_cast<double>(warm.PeakKb);
    std::printf(
        "  growth from %d to %d books: warm time %.2f (target %.1f) %s, peak memory %.2f (target %.1f) %s\n",
        books, large.Books, timeGrowth, GrowthTarget, Verdict(timeGrowth <= GrowthTarget), memoryGrowth,
        GrowthTarget, Verdict(memoryGrowth <= GrowthTarget));
    std::printf("  section took %.0f s\n", PhaseClock() - sectionStart);
    std::fflush(stdout);
}
