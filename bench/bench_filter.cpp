#include "bench_filter.h"

#include "app/lirvel_tree_model.h"
#include "bench_catalogue.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "files/lirvel_dm_files.h"
#include "util/lirvel_host.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr double KeystrokeTarget = 0.100;    // median of every keystroke
constexpr double WordTarget = 0.200;         // the worst keystroke of a typed word
constexpr double ClearingTarget = 0.300;     // the whole tree back
constexpr double MemoryTargetPercent = 20.0; // of the unfiltered tree's memory
constexpr int Rounds = 3;                    // each query is typed and cleared this often
constexpr int StateRounds = 20;

// Counts the paints of the view's rows: a keystroke is timed until its rows are on the screen.
class TPaintCounter : public QObject
{
  public:
    int Paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

// Lets the view lay its rows out and paint them. The layout after a reset waits for a timer and
// the paint for an update request, so the events are processed until the view has painted; false
// when it never did.
bool Show(const TPaintCounter& paints)
{
    const int before = paints.Paints;
    for (int i = 0; i < 50 && paints.Paints == before; ++i)
        QApplication::processEvents();
    return paints.Paints != before;
}

// The resident memory as the process has it, and again once malloc has given back the pages it
// holds free: without that the memory freed by the tree's build would be reused by the filter
// unseen, and the memory freed by one keystroke would count as held by it.
struct TMemory
{
    long Kb = 0;
    long TrimmedKb = 0;
};

TMemory ReadMemory()
{
    TMemory memory;
    memory.Kb = ResidentKb();
    ::malloc_trim(0);
    memory.TrimmedKb = ResidentKb();
    return memory;
}

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

TTreeRow* TopGroup(const TTreeList& tree, const std::string& caption)
{
    for (int i = 0; i < tree.Root()->ChildCount(); ++i)
        if (tree.Root()->Child(i)->Caption() == caption)
            return tree.Root()->Child(i);
    return nullptr;
}

bool IsLatin(const std::string& text)
{
    return !text.empty() && static_cast<unsigned char>(text[0]) < 0x80;
}

// The sub-group with the most rows among those whose caption is Latin or not.
TTreeRow* LargestChild(const TTreeRow* group, bool latin)
{
    TTreeRow* largest = nullptr;
    for (int i = 0; i < group->ChildCount(); ++i) {
        TTreeRow* child = group->Child(i);
        if (IsLatin(child->Caption()) == latin && (!largest || child->ChildCount() > largest->ChildCount()))
            largest = child;
    }
    return largest;
}

std::string FirstWord(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

struct TQuery
{
    const char* What;
    std::string Text;
    std::vector<double> Cpu = {};
    std::vector<double> Wall = {};
    int Found = 0;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

bool Failed(const char* why)
{
    std::fprintf(stderr, "filter: %s\n", why);
    return false;
}

bool RunFilter(const TBenchOptions& options, TPhaseResult& result)
{
    const TOffscreenApplication application;

    TTreeBenchHost* host = nullptr;
    const int books = SetUpTreeCatalogue(options, host);
    const QList<QIcon> images = NullImages();

    // The unfiltered tree in a view of about the main window's size, built and painted.
    const TMemory beforeTree = ReadMemory();
    TTreeWindow window(*host, images);
    TTreeModel& model = *window.Model;
    TTreeListView& view = *window.View;
    TPaintCounter paints;
    view.viewport()->installEventFilter(&paints);
    view.resize(800, 600);
    dmBooks->BuildTree(nullptr);
    if (!Show(paints))
        return Failed("the view did not paint the tree");
    const TMemory withTree = ReadMemory();
    const long treeKb = withTree.TrimmedKb - beforeTree.TrimmedKb;
    TTreeList& tree = *host->Tree;
    int treeRows = 0;
    const std::function<void(const TTreeRow*)> count = [&](const TTreeRow* row) {
        treeRows += row->ChildCount();
        for (int i = 0; i < row->ChildCount(); ++i)
            count(row->Child(i));
    };
    count(tree.Root());

    // "Авторы" and its most popular author open and one of the author's books selected, as a user
    // who was going through that author's books has them.
    TTreeRow* authors = TopGroup(tree, "Авторы");
    TTreeRow* series = TopGroup(tree, "Серии");
    if (!authors || !series)
        return Failed("no \"Авторы\" or \"Серии\" in the tree");
    TTreeRow* author = LargestChild(authors, false);
    TTreeRow* latinAuthor = LargestChild(authors, true);
    TTreeRow* serie = LargestChild(series, false);
    if (!author || !latinAuthor || !serie)
        return Failed("no Cyrillic or Latin author, or no series");
    TTreeRow* selected = author->Child(author->ChildCount() / 2);
    view.expand(model.IndexOf(authors));
    view.expand(model.IndexOf(author));
    view.selectionModel()->setCurrentIndex(model.IndexOf(selected),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(model.IndexOf(selected));
    Show(paints);
    const int scrolled = view.verticalScrollBar()->value();
    const TMemory unfiltered = ReadMemory();

    // What a user looks for, taken from the catalogue itself.
    const std::string authorName = FirstWord(author->Caption());
    const std::string authorTitleWord = FirstWord(author->Child(author->ChildCount() / 3)->Data()->BookName);
    std::vector<TQuery> queries = {
        {"a popular author's last name", authorName},
        {"a title word", FirstWord(dmBooks->Items(dmBooks->Count() / 2)->BookName)},
        {"a popular series' word", FirstWord(serie->Caption())},
        {"a genre word", "фантастика"},
        {"the author and a word of one of their titles", authorName + " " + authorTitleWord},
        {"a popular Latin author's last name", FirstWord(latinAuthor->Caption())},
    };

    // Each query typed a letter at a time in small letters, then cleared. The memory is read in the
    // first round only, so that the others run on a heap that no trim has touched.
    std::vector<double> clearingCpu, clearingWall;
    int blanks = 0;
    int unpainted = 0;
    bool restored = true;
    long highestKb = 0;
    long highestTrimmedKb = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto type = [&](const std::string& text, std::vector<double>& cpu, std::vector<double>& wall) {
            bool changed = false;
            bool painted = false;
            const TTimes times = Measure([&] {
                changed = view.SetFilterText(text, *dmBooks);
                if (changed)
                    painted = Show(paints);
            });
            if (!changed) {
                ++blanks; // the same words, and so the same tree
                return;
            }
            if (!painted)
                ++unpainted;
            cpu.push_back(times.Cpu);
            wall.push_back(times.Wall);
            if (round == 0) {
                const TMemory memory = ReadMemory();
                highestKb = std::max(highestKb, memory.Kb);
                highestTrimmedKb = std::max(highestTrimmedKb, memory.TrimmedKb);
            }
        };
        for (TQuery& query : queries) {
            const QString text = QString::fromStdString(query.Text).toLower();
            for (qsizetype letters = 1; letters <= text.size(); ++letters)
                type(text.left(letters).toStdString(), query.Cpu, query.Wall);
            query.Found = model.Filter().MatchCount();
            type("", clearingCpu, clearingWall);
            restored = restored && view.SelectedRow() == selected && view.isExpanded(model.IndexOf(author)) &&
                       view.verticalScrollBar()->value() == scrolled;
        }
    }

    // One of the books found marked read and back while the filter shows it: the tree changes under
    // the filter, whose rows are walked again. A book read already is marked unread and back.
    view.SetFilterText(queries.front().Text, *dmBooks);
    Show(paints);
    TTreeRow* shown = view.SelectedRow();
    if (!shown || !shown->Data())
        return Failed("the filter selected no book");
    TBookItem* book = shown->Data();
    const TBookState original = book->BookState;
    const TBookState marked = original == bsRead ? bsNone : bsRead;
    std::vector<double> stateBuilt, stateCpu, stateWall;
    for (int round = 0; round < StateRounds; ++round) {
        book->BookState = round % 2 == 0 ? marked : original;
        TTimes built;
        const TTimes times = Measure([&] {
            built = Measure([book] { dmBooks->BuildTree(book); });
            if (!Show(paints))
                ++unpainted;
        });
        stateBuilt.push_back(built.Cpu);
        stateCpu.push_back(times.Cpu);
        stateWall.push_back(times.Wall);
    }
    view.SetFilterText("", *dmBooks);
    Show(paints);

    std::printf("filter: %d books, %d rows in an %dx%d view; \"Авторы\" and \"%s\" (%d books) open, one of "
                "them selected (processor time; wall clock in brackets)\n",
                books, treeRows, view.width(), view.height(), author->Caption().c_str(),
                author->ChildCount());
    std::vector<double> allCpu, allWall;
    double worstWordCpu = 0, worstWordWall = 0;
    for (const TQuery& query : queries) {
        std::printf("  %-48s %2zu keystrokes: %6.1f ms median, %6.1f ms worst (%.1f and %.1f ms), %d found: "
                    "\"%s\"\n",
                    (query.What + std::string(":")).c_str(), query.Cpu.size() / Rounds, Ms(Median(query.Cpu)),
                    Ms(Worst(query.Cpu)), Ms(Median(query.Wall)), Ms(Worst(query.Wall)), query.Found,
                    query.Text.c_str());
        allCpu.insert(allCpu.end(), query.Cpu.begin(), query.Cpu.end());
        allWall.insert(allWall.end(), query.Wall.begin(), query.Wall.end());
        worstWordCpu = std::max(worstWordCpu, Worst(query.Cpu));
        worstWordWall = std::max(worstWordWall, Worst(query.Wall));
    }
    std::printf("  keystrokes:  %zu, each query typed %d times, each until the view had painted its rows "
                "(seen by its paint events; %d changes never painted); %d blanks, which change no word, not "
                "counted\n",
                allCpu.size(), Rounds, unpainted, blanks);
    std::printf("  a keystroke: %.1f ms median (%.1f ms) (target 100 ms) %s; the worst of a word %.1f ms "
                "(%.1f ms) (target 200 ms) %s\n",
                Ms(Median(allCpu)), Ms(Median(allWall)), Verdict(Median(allCpu) < KeystrokeTarget),
                Ms(worstWordCpu), Ms(worstWordWall), Verdict(worstWordCpu < WordTarget));
    std::printf("  clearing:    %.1f ms median, %.1f ms worst (%.1f and %.1f ms) until the whole tree had "
                "painted (target 300 ms) %s; the open rows, the selected book and the scrolled position "
                "came back: %s\n",
                Ms(Median(clearingCpu)), Ms(Worst(clearingCpu)), Ms(Median(clearingWall)),
                Ms(Worst(clearingWall)), Verdict(Worst(clearingCpu) < ClearingTarget),
                restored ? "yes" : "NO");
    const auto percent = [treeKb](long kb) {
        return treeKb > 0 ? 100.0 * static_cast<double>(kb) / static_cast<double>(treeKb) : 0.0;
    };
    const long seenKb = highestKb - unfiltered.TrimmedKb;
    const long heldKb = highestTrimmedKb - unfiltered.TrimmedKb;
    std::printf(
        "  memory:      the unfiltered tree's %.1f MB; the filter's highest after a keystroke or a "
        "clearing %.1f MB = %.1f%% of it (target 20%%) %s, of which %.1f MB = %.1f%% held once "
        "malloc_trim(0) has given back what is free (the tree's and the unfiltered readings are taken "
        "after malloc_trim(0) too, so that the pages the build freed are not reused unseen)\n",
        Mb(treeKb), Mb(seenKb), percent(seenKb), Verdict(percent(seenKb) <= MemoryTargetPercent), Mb(heldKb),
        percent(heldKb));
    std::printf(
        "  a book marked read and back while filtered (%d found): %.1f ms median, %.1f ms worst until "
        "the view had painted (%.1f and %.1f ms), of which the tree's refresh %.1f ms median\n",
        queries.front().Found, Ms(Median(stateCpu)), Ms(Worst(stateCpu)), Ms(Median(stateWall)),
        Ms(Worst(stateWall)), Ms(Median(stateBuilt)));

    result.Seconds = std::accumulate(allCpu.begin(), allCpu.end(), 0.0);
    result.WallSeconds = std::accumulate(allWall.begin(), allWall.end(), 0.0);
    result.Items = static_cast<int>(allCpu.size());
    return unpainted == 0 || Failed("the view did not paint after every change");
}

} // namespace

bool RunFilterPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    if (phase != "filter")
        return false;
    result.Ok = RunFilter(options, result);
    return true;
}

void RunFilterBench(const TBenchOptions& options)
{
    const TPhaseResult filter = RunInChild(options, "filter");
    if (!filter.Ok) {
        std::printf("filter: failed\n");
        return;
    }
    std::printf("  peak memory of the whole run (catalogue included): %.1f MB\n", Mb(filter.PeakKb));
}
