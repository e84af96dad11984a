#include "bench_tree.h"

#include "app/lirvel_tree_model.h"
#include "bench_catalogue.h"
#include "bench_child.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "files/lirvel_dm_files.h"
#include "util/lirvel_host.h"

#include <QApplication>
#include <QHeaderView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TTreeShape
{
    int GroupRows = 0;
    int BookRows = 0;
};

void CountRows(const TTreeRow* row, TTreeShape& shape)
{
    for (int i = 0; i < row->ChildCount(); ++i) {
        const TTreeRow* child = row->Child(i);
        if (child->Data())
            ++shape.BookRows;
        else
            ++shape.GroupRows;
        CountRows(child, shape);
    }
}

// The largest genre group: where one book's refresh has the most rows to keep in order.
TTreeRow* LargestGenre(const TTreeList& tree)
{
    for (int i = 0; i < tree.Root()->ChildCount(); ++i) {
        TTreeRow* group = tree.Root()->Child(i);
        if (group->Caption() != "Жанры")
            continue;
        TTreeRow* largest = nullptr;
        for (int g = 0; g < group->ChildCount(); ++g)
            if (!largest || group->Child(g)->ChildCount() > largest->ChildCount())
                largest = group->Child(g);
        return largest;
    }
    return nullptr;
}

} // namespace

namespace {

void PrintRefresh(const char* what, std::vector<double> built, std::vector<double> shown)
{
    std::sort(built.begin(), built.end());
    std::sort(shown.begin(), shown.end());
    std::printf("  %s: %.2f ms median, %.2f ms worst; until the view has painted %.2f ms median, %.2f ms "
                "worst (target 10 ms) %s\n",
                what, Ms(built[built.size() / 2]), Ms(built.back()), Ms(shown[shown.size() / 2]),
                Ms(shown.back()), built[built.size() / 2] < 0.010 ? "met" : "MISSED");
}

bool RunFullTreePhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    if (phase != "tree")
        return false;
    const TOffscreenApplication application;

    TTreeBenchHost* host = nullptr;
    const int books = SetUpTreeCatalogue(options, host);
    const QList<QIcon> images = NullImages();

    // The whole tree, three times over on fresh rows; the memory is that of the first, which
    // starts from nothing as at start-up.
    TTimes best{1e9, 1e9};
    TTimes bestShown{1e9, 1e9};
    TTimes first;
    long memoryKb = 0;
    std::unique_ptr<TTreeWindow> window;
    for (int run = 0; run < 3; ++run) {
        window.reset();
        const long before = ResidentKb();
        window = std::make_unique<TTreeWindow>(*host, images);
        TTimes built;
        const TTimes shown = Measure([&] {
            built = Measure([] { dmBooks->BuildTree(nullptr); });
            QApplication::processEvents(); // the view lays out and paints its rows
        });
        if (run == 0) {
            memoryKb = ResidentKb() - before;
            first = built;
        }
        if (built.Cpu < best.Cpu) {
            best = built;
            bestShown = shown;
        }
    }
    TTreeShape shape;
    CountRows(host->Tree->Root(), shape);
    std::printf("tree: %d books, %d book rows under %d group rows (processor time, best of 3)\n", books,
                shape.BookRows, shape.GroupRows);
    std::printf(
        "  full build:   %.1f ms, until the view has painted %.1f ms (wall clock %.1f and %.1f ms); the "
        "first, on memory never used before: %.1f ms (target 1000 ms) %s\n",
        Ms(best.Cpu), Ms(bestShown.Cpu), Ms(best.Wall), Ms(bestShown.Wall), Ms(first.Cpu),
        first.Cpu < 1.0 ? "met" : "MISSED");
    std::printf("  tree memory:  %.1f MB for rows, model and view (target 200 MB) %s\n",
                static_cast<double>(memoryKb) / 1024.0, memoryKb < 200 * 1024 ? "met" : "MISSED");

    // One book of the largest genre group, with that group and "Жанры" expanded and the book's
    // row selected, as a user who marks the book on its card has it.
    TTreeRow* genre = LargestGenre(*host->Tree);
    TTreeRow* row = genre->Child(genre->ChildCount() / 2);
    TBookItem* book = row->Data();
    TTreeModel& model = *window->Model;
    TTreeListView& view = *window->View;
    view.expand(model.IndexOf(genre->Parent()));
    view.expand(model.IndexOf(genre));
    view.selectionModel()->setCurrentIndex(model.IndexOf(row),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(model.IndexOf(row));
    QApplication::processEvents();
    std::printf("  single book of \"%s\" (%d rows, expanded, the book's row selected):\n",
                genre->Caption().c_str(), genre->ChildCount());

    // The favourite flag: a row comes and goes under "Избранные"; the book's other rows stay where
    // they are. The state: the book's rows change their image and move among the other books.
    std::vector<double> favouriteBuilt, favouriteShown, stateBuilt, stateShown;
    const TBookState states[] = {bsRead, bsEdit, bsDone, bsNone};
    for (int round = 0; round < 40; ++round) {
        const bool favourite = round % 2 == 0;
        if (favourite)
            book->IsFavorite = !book->IsFavorite;
        else
            book->BookState = states[(round / 2) % 4];
        TTimes built;
        const TTimes shown = Measure([&] {
            built = Measure([book] { dmBooks->BuildTree(book); });
            QApplication::processEvents();
        });
        (favourite ? favouriteBuilt : stateBuilt).push_back(built.Cpu);
        (favourite ? favouriteShown : stateShown).push_back(shown.Cpu);
    }
    PrintRefresh("favourite flag", favouriteBuilt, favouriteShown);
    PrintRefresh("reading state ", stateBuilt, stateShown);

    result.Seconds = best.Cpu;
    result.Items = shape.BookRows + shape.GroupRows;
    result.Ok = true;
    return true;
}

// Where one group gets its many sub-groups from: one book listing them all, or as many books
// listing one each.
enum TWideKind
{
    wkAuthors,
    wkGenres,
    wkSeries,
};

// A catalogue whose books give "Авторы", "Жанры" or "Серии" the given number of sub-groups of one
// book row each. One book holds at most one series: the series' rows of one book file come from
// as many records of that file (a folder configured many times over), each in a series of its own.
void MakeWideCatalogue(TWideKind kind, int rows, bool oneBook)
{
    dmBooks->Clear();
    const int records = oneBook && kind != wkSeries ? 1 : rows;
    const int perRecord = rows / records;
    for (int r = 0; r < records; ++r) {
        auto book = std::make_unique<TBookItem>();
        book->File.FileName = oneBook ? std::string("/srv/library/wide.fb2.zip")
                                      : "/srv/library/folder" + std::to_string(r % 40) + "/" +
                                            std::to_string(100000 + r) + ".fb2.zip";
        book->File.Changed = 40000.0; // long before the current month
        book->BookName = "Книга " + std::to_string(r);
        for (int i = 0; i < perRecord; ++i) {
            const std::string n = std::to_string(r * perRecord + i);
            switch (kind) {
            case wkAuthors:
                book->AuthorShort.push_back("Автор " + n);
                book->AuthorLong.push_back("Автор " + n + " Полный");
                break;
            case wkGenres:
                book->Genres.push_back("genre_" + n); // not in the table: the code is its caption
                break;
            case wkSeries:
                book->SerieName = "Серия " + n;
                break;
            }
        }
        dmBooks->Books->Add(std::move(book));
    }
}

struct TWideTimes
{
    double Build = 0;
    double Refresh = 0;
};

// The whole tree on fresh rows, without a view, then one refresh of the first book after its
// favourite flag changed: processor time.
TWideTimes MeasureWide(TTreeBenchHost& host, TWideKind kind, int rows, bool oneBook)
{
    MakeWideCatalogue(kind, rows, oneBook);
    host.Tree = std::make_unique<TTreeList>();
    TWideTimes times;
    times.Build = Measure([] { dmBooks->BuildTree(nullptr); }).Cpu;
    TBookItem* book = dmBooks->Items(0);
    book->IsFavorite = true;
    times.Refresh = Measure([book] { dmBooks->BuildTree(book); }).Cpu;
    host.Tree.reset();
    dmBooks->Clear();
    return times;
}

// One book with many rows under one group against as many books with a row each: the cost of
// placing a row does not grow with the rows its book already has.
bool RunWideTreePhase(const std::string& phase, TPhaseResult& result)
{
    if (phase != "tree-wide")
        return false;
    dm_files = new Tdm_files();
    dmBooks = new TdmBooks();
    auto* host = new TTreeBenchHost();
    SetAppHost(host);

    std::printf("tree, one book's many rows against as many books (processor time, without a view):\n");
    const struct
    {
        TWideKind Kind;
        const char* Rows;
    } kinds[] = {{wkAuthors, "authors"}, {wkGenres, "genres"}, {wkSeries, "series"}};
    double total = 0;
    for (const int rows : {20000, 100000}) {
        for (const auto& kind : kinds) {
            const TWideTimes wide = MeasureWide(*host, kind.Kind, rows, true);
            const TWideTimes many = MeasureWide(*host, kind.Kind, rows, false);
            std::printf("  %6d %-7s  one %s: build %8.1f ms, its refresh %8.1f ms;  as many books: build "
                        "%8.1f ms, a book's refresh %6.3f ms\n",
                        rows, kind.Rows, kind.Kind == wkSeries ? "file" : "book", Ms(wide.Build),
                        Ms(wide.Refresh), Ms(many.Build), Ms(many.Refresh));
            total += wide.Build + many.Build;
            result.Items += 2 * rows;
        }
    }
    result.Seconds = total;
    result.Ok = true;
    return true;
}

} // namespace

bool RunTreePhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    if (RunWideTreePhase(phase, result))
        return true;
    return RunFullTreePhase(options, phase, result);
}

void RunTreeBench(const TBenchOptions& options)
{
    const TPhaseResult tree = RunInChild(options, "tree");
    if (!tree.Ok) {
        std::printf("tree: failed\n");
        return;
    }
    std::printf("  peak memory of the whole run (catalogue included): %.1f MB\n",
                static_cast<double>(tree.PeakKb) / 1024.0);
    if (!RunInChild(options, "tree-wide").Ok)
        std::printf("tree, one book's many rows: failed\n");
}
