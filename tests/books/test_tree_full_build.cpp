#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "testglobals.h"

#include <QTest>
#include <map>
#include <random>

namespace {

// Every row of a tree, one line each: depth, caption, the other columns, image, tag, expanded, and
// the catalogue index of the book it shows.
QStringList Dump(const TTreeList& tree)
{
    std::map<const TBookItem*, int> indexes;
    for (int i = 0; i < dmBooks->Count(); ++i)
        indexes[dmBooks->Items(i)] = i;
    QStringList lines;
    const std::function<void(const TTreeRow*, int)> walk = [&](const TTreeRow* parent, int depth) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const TTreeRow* row = parent->Child(i);
            QString line = QString::number(depth);
            for (int column = 0; column < TreeColumnCount; ++column)
                line += " | " + QString::fromStdString(row->Text(column));
            line += QString(" | #%1 t%2 %3 book %4")
                        .arg(row->ImageIndex())
                        .arg(row->Tag())
                        .arg(row->Expanded() ? "open" : "closed")
                        .arg(row->Data() ? indexes.at(row->Data()) : -1);
            lines << line;
            walk(row, depth + 1);
        }
    };
    walk(tree.Root(), 0);
    return lines;
}

// The first line where two dumps differ, for the failure message.
QString FirstDifference(const QStringList& a, const QStringList& b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QString("line %1:\n  %2\n  %3").arg(i).arg(a[i], b[i]);
    return QString("%1 lines against %2").arg(a.size()).arg(b.size());
}

#define COMPARE_TREES(a, b)                                                                                  \
    do {                                                                                                     \
        const QStringList dumpA = Dump(a);                                                                   \
        const QStringList dumpB = Dump(b);                                                                   \
        QVERIFY2(dumpA == dumpB, qPrintable(FirstDifference(dumpA, dumpB)));                                 \
    } while (false)

} // namespace

// The full build on an empty tree places most rows without looking for them; a build on a tree
// that already holds rows, and books placed one call at a time, look for every row. All three
// must give the same tree, and single-book calls after the full build must find its rows.
class TestTreeFullBuild : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void sameTreeHoweverBuilt_data();
    void sameTreeHoweverBuilt();

  private:
    void MakeCatalogue(unsigned seed, int books);
    // Builds every book into the tree: at once, or one call per book.
    void Build(TTreeList& tree, bool oneAtATime);

    std::unique_ptr<TGlobals> FGlobals;
};

void TestTreeFullBuild::init()
{
    FGlobals = std::make_unique<TGlobals>();
    FGlobals->Host.TodayDate = QDate(2023, 11, 15); // a Wednesday
}

void TestTreeFullBuild::cleanup()
{
    FGlobals.reset();
}

// Books that meet in groups: authors, genre codes and series that differ only in the case of ASCII
// letters or not at all, the same author or genre listed twice by one book, equal titles, and a
// few files listed by two or three records (a folder configured twice) that agree in what orders
// their rows but not in where they belong.
void TestTreeFullBuild::MakeCatalogue(unsigned seed, int books)
{
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* const authors[] = {"Smith",  "SMITH",  "smith",   "Иванов",
                                   "иванов", "Петров", "Ann Lee", "ANN LEE"};
    const char* const genres[] = {"sf", "SF", "poetry", "det_classic", "unknown_x", "UNKNOWN_X", "other"};
    const char* const series[] = {"", "", "Серия", "S", "s", "Another"};
    const char* const numbers[] = {"", "1", "2", "10", "x", "+3"};
    const char* const titles[] = {"Книга", "Book", "book", "Аз", "Z"};
    for (int i = 0; i < books; ++i) {
        auto book = std::make_unique<TBookItem>();
        const TBookItem* earlier = i > 3 && pick(6) == 0 ? dmBooks->Items(pick(i)) : nullptr;
        if (earlier) {
            book->File.FileName = earlier->File.FileName;
            book->BookName = earlier->BookName;
            book->SerieName = earlier->SerieName;
            book->SerieBook = earlier->SerieBook;
            book->BookState = earlier->BookState;
        } else {
            book->File.FileName = "/books/" + std::to_string(i) + ".fb2";
            book->BookName = titles[pick(5)];
            book->SerieName = series[pick(6)];
            book->SerieBook = book->SerieName.empty() ? "" : numbers[pick(6)];
            book->BookState = static_cast<TBookState>(pick(4));
        }
        for (int a = pick(4); a > 0; --a)
            book->AuthorShort.push_back(authors[pick(8)]);
        if (pick(5) == 0 && !book->AuthorShort.empty())
            book->AuthorShort.push_back(book->AuthorShort.front());
        for (const std::string& author : book->AuthorShort)
            book->AuthorLong.push_back(author + " Long");
        for (int g = pick(4); g > 0; --g)
            book->Genres.push_back(genres[pick(7)]);
        if (pick(5) == 0 && !book->Genres.empty())
            book->Genres.push_back(book->Genres.front());
        const QDate changed = pick(2) ? QDate(2023, 11, 1 + pick(30)) : QDate(2023, 10, 1 + pick(31));
        book->File.Changed = EncodeDateTime(changed.year(), changed.month(), changed.day(), 12, 0);
        book->IsFavorite = pick(4) == 0;
        dmBooks->Books->Add(std::move(book));
    }
}

void TestTreeFullBuild::Build(TTreeList& tree, bool oneAtATime)
{
    FGlobals->Host.Tree = &tree;
    if (oneAtATime) {
        for (int i = 0; i < dmBooks->Count(); ++i)
            dmBooks->BuildTree(dmBooks->Items(i));
    } else {
        dmBooks->BuildTree(nullptr);
    }
    FGlobals->Host.Tree = nullptr;
}

void TestTreeFullBuild::sameTreeHoweverBuilt_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("books");
    QTest::newRow("one book") << 1u << 1;
    QTest::newRow("a few books") << 2u << 12;
    for (unsigned seed = 3; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QString("300 books, seed %1").arg(seed))) << seed << 300;
}

void TestTreeFullBuild::sameTreeHoweverBuilt()
{
    QFETCH(unsigned, seed);
    QFETCH(int, books);
    MakeCatalogue(seed, books);

    TTreeList empty;
    Build(empty, false);
    TTreeList withRows;
    // A row of its own makes the build look for every row; having no child rows, it is removed.
    withRows.AppendRow(nullptr, "Прежняя");
    Build(withRows, false);
    TTreeList oneAtATime;
    Build(oneAtATime, true);
    QVERIFY(empty.RowCount() > 0);
    COMPARE_TREES(empty, withRows);
    COMPARE_TREES(empty, oneAtATime);

    // Single-book calls find the rows of the full build by their books.
    std::mt19937 random(seed);
    for (int call = 0; call < 60; ++call) {
        TBookItem* book = dmBooks->Items(std::uniform_int_distribution<int>(0, books - 1)(random));
        if (call % 2)
            book->IsFavorite = !book->IsFavorite;
        else
            book->BookState = static_cast<TBookState>(std::uniform_int_distribution<int>(0, 3)(random));
        for (TTreeList* tree : {&empty, &withRows}) {
            FGlobals->Host.Tree = tree;
            dmBooks->BuildTree(book);
        }
        FGlobals->Host.Tree = nullptr;
        COMPARE_TREES(empty, withRows);
    }
}

QTEST_GUILESS_MAIN(TestTreeFullBuild)
#include "test_tree_full_build.moc"
