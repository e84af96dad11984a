#pragma once

#include "app/lirvel_tree_model.h"
#include "bench_library.h"
#include "books/lirvel_tree_list.h"
#include "util/lirvel_host.h"

#include <QDate>
#include <QIcon>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

// The main window's part of the host: the tree-list and a fixed "today".
class TTreeBenchHost : public TAppHost
{
  public:
    TTreeList* TreeList() override { return Tree.get(); }
    QDate Today() const override { return QDate(2023, 11, 15); }
    std::unique_ptr<TTreeList> Tree;
};

// Fills dmBooks with a catalogue of the given size with the shape of a large private library: a
// few authors with many books and many with one or two, one to three genres per book, every third
// book in a series, a few new, favourite, being read or in work. The same seed gives the same books.
void MakeCatalogue(int books, std::uint64_t seed);

// The data modules and the host of a tree benchmark, with a catalogue of at least 100,000 books
// (more when the options ask for more); the host is the application's. Returns the number of books.
int SetUpTreeCatalogue(const TBenchOptions& options, TTreeBenchHost*& host);
// The main window's image list, as many null images.
QList<QIcon> NullImages();

// The main window's tree-list: the rows, the model over them and the view showing them, shown.
struct TTreeWindow
{
    TTreeWindow(TTreeBenchHost& host, const QList<QIcon>& images);
    ~TTreeWindow();
    TTreeWindow(const TTreeWindow&) = delete;
    TTreeWindow& operator=(const TTreeWindow&) = delete;

    std::unique_ptr<TTreeModel> Model;
    std::unique_ptr<TTreeListView> View;
};

struct TTimes
{
    double Cpu = 0;
    double Wall = 0;
};

// The processor time of the calling thread and the wall clock time of the work.
TTimes Measure(const std::function<void()>& work);
