/*
 * Tests how dmBooks->BuildTree turns the books of dmBooks->Books into the grouped TTreeList: the
 * top groups Избранные, Новые with its day bands, Читаемые, В работе, Авторы, Жанры and Серии,
 * with their count texts, images, tags, order and expanded state. init gives every test a fresh
 * TGlobals and tree, sets the tree on the host and fixes today at Wednesday 15 November 2023;
 * cleanup destroys the tree, then the globals. Add turns a TTestBook into a TBookItem owned by the
 * catalogue, BuildTree(nullptr) builds the whole tree, BuildTree(book) refreshes it after one book
 * changed, and Outline, Names and TopGroup read the result back.
 */
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "testglobals.h"
#include "testsupport.h"

#include <QTest>
#include <functional>
#include <random>

namespace {

// Only the fields the tree is built from; Add derives the long author names, the stamp and the
// default file name.
struct TTestBook
{
    std::string Title;
    TStringList Authors;
    TStringList Genres;
    std::string Serie;
    std::string Number;
    QDate Changed; // invalid: a day long ago
    bool Favorite = false;
    TBookState State = bsNone;
    std::string Path; // empty: made from the title
};

// One line per row: indentation by level, caption, count text in brackets when set, image, tag.
void Outline(const TTreeRow* parent, int level, QStringList& lines)
{
    // Depth-first in child order with two spaces per level; a row whose Text(1) is empty, as every
    // book row's is, gets no brackets.
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TTreeRow* row = parent->Child(i);
        QString line = QString(level * 2, ' ') + QString::fromStdString(row->Caption());
        if (!row->Text(1).empty())
            line += " (" + QString::fromStdString(row->Text(1)) + ")";
        line += QString(" #%1 t%2").arg(row->ImageIndex()).arg(row->Tag());
        lines << line;
        Outline(row, level + 1, lines);
    }
}

// Only the captions and count texts.
void Names(const TTreeRow* parent, int level, QStringList& lines)
{
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TTreeRow* row = parent->Child(i);
        QString line = QString(level * 2, ' ') + QString::fromStdString(row->Caption());
        if (!row->Text(1).empty())
            line += " (" + QString::fromStdString(row->Text(1)) + ")";
        lines << line;
        Names(row, level + 1, lines);
    }
}

// Counts every row at any depth below parent whose book has the given file name; group rows have
// no data and count nothing themselves.
int RowsShowingPath(const TTreeRow* parent, const std::string& path)
{
    int rows = 0;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TTreeRow* row = parent->Child(i);
        rows += (row->Data() && row->Data()->File.FileName == path ? 1 : 0) + RowsShowingPath(row, path);
    }
    return rows;
}

// Searches only the top level by exact caption and gives nullptr when the group is absent, as it
// is when no book belongs to it.
const TTreeRow* TopGroup(const TTreeList& tree, const char* caption)
{
    for (int i = 0; i < tree.Root()->ChildCount(); ++i)
        if (tree.Root()->Child(i)->Caption() == caption)
            return tree.Root()->Child(i);
    return nullptr;
}

} // namespace

class TestTreeBuilder : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void emptyCatalogue();
    void windowlessHostBuildsNothing();
    void oneFavouriteBeingRead();
    void authorCaptionsIgnoreAsciiCaseOnly();
    void dayBands_data();
    void dayBands();
    void firstDayOfMonth();
    void favouriteClearedAndSetAgain();
    void readToEdit();
    void genreListedTwice();
    void countTexts();
    void samePathSharesRows();
    void expandedStateKept();
    void badSeriesNumberDoesNotStopTheBuild();
    void singleBookAfterMidnight();
    void manySingleBookCallsKeepCountsAndOrder();
    void lookupWorkGrowsWithRowsPlaced_data();
    void lookupWorkGrowsWithRowsPlaced();

  private:
    TBookItem* Add(const TTestBook& fields);
    TBookItem* Add(std::string title, TStringList authors = {}, TStringList genres = {},
                   std::string serie = {}, std::string number = {}, QDate changed = {}, bool favorite = false,
                   TBookState state = bsNone, std::string path = {});
    QStringList Lines() const;
    QStringList NameLines() const;

    std::unique_ptr<TGlobals> FGlobals;
    std::unique_ptr<TTreeList> FTree;
};

void TestTreeBuilder::init()
{
    // The tree must exist and be set on the host before any BuildTree; tests that move TodayDate
    // do so after init.
    FGlobals = std::make_unique<TGlobals>();
    FTree = std::make_unique<TTreeList>();
    FGlobals->Host.Tree = FTree.get();
    FGlobals->Host.TodayDate = QDate(2023, 11, 15); // a Wednesday
}

void TestTreeBuilder::cleanup()
{
    // The tree goes before the globals, which were only given the raw pointer from FTree.get().
    FTree.reset();
    FGlobals.reset();
}

TBookItem* TestTreeBuilder::Add(const TTestBook& fields)
{
    auto book = std::make_unique<TBookItem>();
    book->BookName = fields.Title;
    book->AuthorShort = fields.Authors;
    for (const std::string& author : fields.Authors)
        book->AuthorLong.push_back(author + " Long");
    book->Genres = fields.Genres;
    book->SerieName = fields.Serie;
    book->SerieBook = fields.Number;
    // An invalid date stands for a day long before today: 2020-01-01 lies outside the current
    // month, so the book falls in no day band.
    const QDate changed = fields.Changed.isValid() ? fields.Changed : QDate(2020, 1, 1);
    // Every stamp is at 13:30 of its day, so only the date decides the band.
    book->File.Changed = EncodeDateTime(changed.year(), changed.month(), changed.day(), 13, 30);
    // Distinct titles give distinct paths unless Path is set; books on one path share rows, as
    // samePathSharesRows shows.
    book->File.FileName = fields.Path.empty() ? "/books/" + fields.Title + ".fb2" : fields.Path;
    book->IsFavorite = fields.Favorite;
    book->BookState = fields.State;
    // The catalogue takes ownership; the returned pointer is used to change the book before a
    // single-book BuildTree.
    return dmBooks->Books->Add(std::move(book));
}

TBookItem* TestTreeBuilder::Add(std::string title, TStringList authors, TStringList genres, std::string serie,
                                std::string number, QDate changed, bool favorite, TBookState state,
                                std::string path)
{
    TTestBook fields;
    fields.Title = std::move(title);
    fields.Authors = std::move(authors);
    fields.Genres = std::move(genres);
    fields.Serie = std::move(serie);
    fields.Number = std::move(number);
    fields.Changed = changed;
    fields.Favorite = favorite;
    fields.State = state;
    fields.Path = std::move(path);
    return Add(fields);
}

QStringList TestTreeBuilder::Lines() const
{
    QStringList lines;
    Outline(FTree->Root(), 0, lines);
    return lines;
}

QStringList TestTreeBuilder::NameLines() const
{
    QStringList lines;
    Names(FTree->Root(), 0, lines);
    return lines;
}

void TestTreeBuilder::emptyCatalogue()
{
    // An empty catalogue builds no groups and leaves the tree out of its update state.
    dmBooks->BuildTree(nullptr);
    QCOMPARE(FTree->Root()->ChildCount(), 0);
    QCOMPARE(FTree->RowCount(), 0);
    QVERIFY(!FTree->Updating());
}

void TestTreeBuilder::windowlessHostBuildsNothing()
{
    Add("Книга", {"Автор"}, {"sf"});
    // With no tree on the host the build does nothing; FTree is still owned here and stays empty.
    FGlobals->Host.Tree = nullptr;
    dmBooks->BuildTree(nullptr);
    QCOMPARE(FTree->RowCount(), 0);
}

void TestTreeBuilder::oneFavouriteBeingRead()
{
    Add("Книга", {"Автор Один"}, {}, "", "", QDate(2023, 11, 15), true, bsRead);
    dmBooks->BuildTree(nullptr);
    // Group tags here are 1, 2, 3 and 5, the band Сегодня has tag 1 and the read book's rows #4
    // t1; with no genres or series the book shows in no Жанры or Серии group.
    COMPARE_LINES(Lines(), QStringList({
                               "Избранные (1) #13 t1",
                               "  Книга #4 t1",
                               "Новые (1) #16 t2",
                               "  Сегодня (1) #20 t1",
                               "    Книга #4 t1",
                               "Читаемые (1) #17 t3",
                               "  Книга #4 t1",
                               "Авторы (1) #14 t5",
                               "  Автор Один (1) #15 t0",
                               "    Книга #4 t1",
                           }));
    const TTreeRow* author = TopGroup(*FTree, "Авторы")->Child(0);
    QCOMPARE(author->Child(0)->Data(), dmBooks->Items(0));
    // Text(2) of a book row holds the long author form, here with the suffix Add appends.
    QCOMPARE(author->Child(0)->Text(2), std::string("Автор Один Long"));
    // A fresh build leaves every top group collapsed.
    for (int i = 0; i < FTree->Root()->ChildCount(); ++i)
        QVERIFY(!FTree->Root()->Child(i)->Expanded());
}

void TestTreeBuilder::authorCaptionsIgnoreAsciiCaseOnly()
{
    Add("One", {"Smith"}, {});
    Add("Two", {"SMITH"}, {});
    Add("Three", {"Иванов"}, {});
    Add("Four", {"иванов"}, {});
    dmBooks->BuildTree(nullptr);
    // Smith and SMITH share one row captioned Smith, while Иванов and иванов stay apart: only
    // ASCII letters fold. The group's 3 (4) is three rows holding four books.
    COMPARE_LINES(NameLines(), QStringList({
                                   "Авторы (3 (4))",
                                   "  Smith (2)",
                                   "    One",
                                   "    Two",
                                   "  Иванов (1)",
                                   "    Three",
                                   "  иванов (1)",
                                   "    Four",
                               }));
}

void TestTreeBuilder::dayBands_data()
{
    // With today Wednesday 15 November 2023 the week runs Monday 13 to Sunday 19 and the last week
    // Monday 6 to Sunday 12. Days of this week other than today and yesterday, future ones
    // included, go to На этой неделе; the rest of November, before or after, to В этом месяце; any
    // other month to no band.
    QTest::addColumn<QDate>("changed");
    QTest::addColumn<QString>("band");

    QTest::newRow("today") << QDate(2023, 11, 15) << "Сегодня";
    QTest::newRow("yesterday") << QDate(2023, 11, 14) << "Вчера";
    QTest::newRow("monday this week") << QDate(2023, 11, 13) << "На этой неделе";
    QTest::newRow("sunday last week") << QDate(2023, 11, 12) << "На прошлой неделе";
    QTest::newRow("monday last week") << QDate(2023, 11, 6) << "На прошлой неделе";
    QTest::newRow("sunday before last week") << QDate(2023, 11, 5) << "В этом месяце";
    QTest::newRow("first of the month") << QDate(2023, 11, 1) << "В этом месяце";
    QTest::newRow("tomorrow") << QDate(2023, 11, 16) << "На этой неделе";
    QTest::newRow("sunday this week") << QDate(2023, 11, 19) << "На этой неделе";
    QTest::newRow("next monday") << QDate(2023, 11, 20) << "В этом месяце";
    QTest::newRow("last day of the month") << QDate(2023, 11, 30) << "В этом месяце";
    QTest::newRow("a year earlier") << QDate(2022, 11, 15) << "";
    QTest::newRow("previous month") << QDate(2023, 10, 31) << "";
    QTest::newRow("next month") << QDate(2023, 12, 1) << "";
}

void TestTreeBuilder::dayBands()
{
    QFETCH(QDate, changed);
    QFETCH(QString, band);
    Add("Книга", {}, {}, "", "", changed);
    dmBooks->BuildTree(nullptr);
    // A book outside every band has no other group either, so the root stays empty.
    if (band.isEmpty()) {
        QCOMPARE(FTree->Root()->ChildCount(), 0);
        return;
    }
    COMPARE_LINES(NameLines(), QStringList({"Новые (1)", "  " + band + " (1)", "    Книга"}));
}

void TestTreeBuilder::firstDayOfMonth()
{
    // Friday 1 March 2024: yesterday lies in February, in the current week.
    FGlobals->Host.TodayDate = QDate(2024, 3, 1);
    // 29 February is yesterday but outside March, so that book gets no band; Новые then lists two
    // bands holding two books, and equal counts give the bare text 2.
    Add("Yesterday", {}, {}, "", "", QDate(2024, 2, 29));
    Add("Today", {}, {}, "", "", QDate(2024, 3, 1));
    Add("Sunday", {}, {}, "", "", QDate(2024, 3, 3));
    dmBooks->BuildTree(nullptr);
    COMPARE_LINES(NameLines(), QStringList({"Новые (2)", "  Сегодня (1)", "    Today", "  На этой неделе (1)",
                                            "    Sunday"}));

    // Weeks across the turn of the year follow ISO 8601: Sunday 3 January 2021 lies in week 53 of
    // 2020, together with Friday the 1st.
    cleanup();
    init();
    FGlobals->Host.TodayDate = QDate(2021, 1, 3);
    Add("Friday", {}, {}, "", "", QDate(2021, 1, 1));
    // Monday 4 January starts the next ISO week but is still in January, so it falls to В этом
    // месяце.
    Add("Monday", {}, {}, "", "", QDate(2021, 1, 4));
    dmBooks->BuildTree(nullptr);
    COMPARE_LINES(NameLines(), QStringList({"Новые (2)", "  На этой неделе (1)", "    Friday",
                                            "  В этом месяце (1)", "    Monday"}));
}

void TestTreeBuilder::favouriteClearedAndSetAgain()
{
    TBookItem* book = Add("Любимая", {"Автор"}, {}, "", "", QDate(), true);
    Add("Другая", {"Автор"}, {});
    dmBooks->BuildTree(nullptr);
    QCOMPARE(FTree->Root()->Child(0)->Caption(), std::string("Избранные"));
    // Expanded before the favourite is cleared, to show the state is not carried over when the
    // group is made again.
    FTree->Expand(FTree->Root()->Child(0));

    book->IsFavorite = false;
    // With no favourites left the Избранные group is removed entirely rather than left empty.
    dmBooks->BuildTree(book);
    COMPARE_LINES(NameLines(), QStringList({"Авторы (1 (2))", "  Автор (2)", "    Другая", "    Любимая"}));

    book->IsFavorite = true;
    dmBooks->BuildTree(book);
    COMPARE_LINES(NameLines(), QStringList({"Избранные (1)", "  Любимая", "Авторы (1 (2))", "  Автор (2)",
                                            "    Другая", "    Любимая"}));
    const TTreeRow* favorites = FTree->Root()->Child(0);
    QCOMPARE(favorites->Caption(), std::string("Избранные"));
    // The recreated group is collapsed and has the same image and tag as when first built.
    QVERIFY(!favorites->Expanded());
    QCOMPARE(favorites->ImageIndex(), 13);
    QCOMPARE(favorites->Tag(), 1);
}

void TestTreeBuilder::readToEdit()
{
    TBookItem* book = Add("Книга", {"Автор"}, {"sf"}, "Серия", "", QDate(2023, 11, 1), false, bsRead);
    Add("Другая", {"Автор"}, {}, "Серия", "", QDate(), false, bsRead);
    dmBooks->BuildTree(nullptr);
    COMPARE_LINES(Lines(), QStringList({
                               "Новые (1) #16 t2",
                               "  В этом месяце (1) #8 t5",
                               "    Книга #4 t1",
                               "Читаемые (2) #17 t3",
                               "  Другая #4 t1",
                               "  Книга #4 t1",
                               "Авторы (1 (2)) #14 t5",
                               "  Автор (2) #15 t0",
                               "    Другая #4 t1",
                               "    Книга #4 t1",
                               "Жанры (1) #19 t6",
                               "  Научная Фантастика (1) #11 t0",
                               "    Книга #4 t1",
                               "Серии (1 (2)) #18 t7",
                               "  Серия (2) #11 t0",
                               "    Другая #4 t1",
                               "    Книга #4 t1",
                           }));

    book->BookState = bsEdit;
    // The state change moves the book from Читаемые into a new В работе group and turns its rows
    // everywhere into image 6, tag 0.
    dmBooks->BuildTree(book);
    // Within the series the tag 0 of a book in work now comes before the tag 1 of the other.
    COMPARE_LINES(Lines(), QStringList({
                               "Новые (1) #16 t2",
                               "  В этом месяце (1) #8 t5",
                               "    Книга #6 t0",
                               "Читаемые (1) #17 t3",
                               "  Другая #4 t1",
                               "В работе (1) #12 t4",
                               "  Книга #6 t0",
                               "Авторы (1 (2)) #14 t5",
                               "  Автор (2) #15 t0",
                               "    Книга #6 t0",
                               "    Другая #4 t1",
                               "Жанры (1) #19 t6",
                               "  Научная Фантастика (1) #11 t0",
                               "    Книга #6 t0",
                               "Серии (1 (2)) #18 t7",
                               "  Серия (2) #11 t0",
                               "    Книга #6 t0",
                               "    Другая #4 t1",
                           }));
}

void TestTreeBuilder::genreListedTwice()
{
    // Repeated authors and repeated genres, sf and SF among them, each give one row;
    // romance_fantasy and sf_fantasy share the caption Фэнтези, and the book shows there once.
    Add("Twice", {"A", "A"}, {"sf", "sf", "SF"});
    Add("Fantasy", {}, {"romance_fantasy", "sf_fantasy"});
    // A code with no known caption is shown as the code itself and sorts ahead of the Cyrillic
    // captions.
    Add("Unknown", {}, {"sf_postapocalyptic"});
    dmBooks->BuildTree(nullptr);
    COMPARE_LINES(NameLines(), QStringList({
                                   "Авторы (1)",
                                   "  A (1)",
                                   "    Twice",
                                   "Жанры (3)",
                                   "  sf_postapocalyptic (1)",
                                   "    Unknown",
                                   "  Научная Фантастика (1)",
                                   "    Twice",
                                   "  Фэнтези (1)",
                                   "    Fantasy",
                               }));
}

void TestTreeBuilder::countTexts()
{
    // Four favourites; twelve authors holding thirty book rows; two bands holding five books;
    // three series of one book each.
    int serial = 0;
    // Authors 0 to 5 get three books and 6 to 11 two: 18 + 12 = 30. Books 1 to 5 are new, odd ones
    // today and even ones on 1 November, giving Сегодня three and В этом месяце two; books 1 to 4
    // are favourites and books 1 to 3 each start a series.
    for (int author = 0; author < 12; ++author) {
        for (int b = 0; b < (author < 6 ? 3 : 2); ++b) {
            ++serial;
            TTestBook fields;
            fields.Title = "Book " + std::to_string(serial);
            fields.Authors = {"Author " + std::to_string(author)};
            fields.Favorite = serial <= 4;
            if (serial <= 5)
                fields.Changed = serial % 2 ? QDate(2023, 11, 15) : QDate(2023, 11, 1);
            if (serial <= 3)
                fields.Serie = "Serie " + std::to_string(serial);
            Add(fields);
        }
    }
    QCOMPARE(serial, 30);
    dmBooks->BuildTree(nullptr);
    QCOMPARE(TopGroup(*FTree, "Избранные")->Text(1), std::string("4"));
    // A count text is the number of child rows, followed in brackets by the number of books below
    // only when the two differ: 12 authors over 30 books give 12 (30), four favourite rows give 4.
    QCOMPARE(TopGroup(*FTree, "Авторы")->Text(1), std::string("12 (30)"));
    QCOMPARE(TopGroup(*FTree, "Новые")->Text(1), std::string("2 (5)"));
    QCOMPARE(TopGroup(*FTree, "Новые")->Child(0)->Text(1), std::string("3"));
    QCOMPARE(TopGroup(*FTree, "Серии")->Text(1), std::string("3"));
    QCOMPARE(TopGroup(*FTree, "Авторы")->Child(0)->Text(1), std::string("3"));
    // Book rows get no count text.
    QCOMPARE(TopGroup(*FTree, "Избранные")->Child(0)->Text(1), std::string());

    // A single-book call counts the whole tree again.
    TBookItem* book = dmBooks->Items(29);
    book->IsFavorite = true;
    dmBooks->BuildTree(book);
    QCOMPARE(TopGroup(*FTree, "Избранные")->Text(1), std::string("5"));
    QCOMPARE(TopGroup(*FTree, "Авторы")->Text(1), std::string("12 (30)"));
}

void TestTreeBuilder::samePathSharesRows()
{
    // Both books use one path; the expected outline shows only Second, the one added later, in
    // every group, and its state decides Читаемые.
    Add("First", {"A"}, {}, "", "", QDate(), true, bsNone, "/same.fb2");
    TBookItem* second = Add("Second", {"A"}, {}, "", "", QDate(), true, bsRead, "/same.fb2");
    dmBooks->BuildTree(nullptr);
    COMPARE_LINES(NameLines(), QStringList({"Избранные (1)", "  Second", "Читаемые (1)", "  Second",
                                            "Авторы (1)", "  A (1)", "    Second"}));
    QCOMPARE(TopGroup(*FTree, "Авторы")->Child(0)->Child(0)->Data(), second);
}

void TestTreeBuilder::expandedStateKept()
{
    TBookItem* book = Add("Книга", {"Автор"}, {"sf"}, "", "", QDate(), true);
    dmBooks->BuildTree(nullptr);
    // The cast is there only to expand the row; the pointer is kept to check that the refresh
    // reuses this very row.
    TTreeRow* authors = const_cast<TTreeRow*>(TopGroup(*FTree, "Авторы"));
    FTree->Expand(authors);
    FTree->Expand(authors->Child(0));

    // The second author adds a row beside the expanded one, and the state change adds the В работе
    // group.
    book->AuthorShort.push_back("Второй");
    book->BookState = bsEdit;
    dmBooks->BuildTree(book);
    // Same row object after the refresh: expanded rows stay expanded while new ones start
    // collapsed.
    QCOMPARE(TopGroup(*FTree, "Авторы"), authors);
    QVERIFY(authors->Expanded());
    QVERIFY(authors->Child(0)->Expanded());
    QCOMPARE(authors->Child(1)->Caption(), std::string("Второй"));
    QVERIFY(!authors->Child(1)->Expanded());
    QVERIFY(!TopGroup(*FTree, "В работе")->Expanded());
}

void TestTreeBuilder::badSeriesNumberDoesNotStopTheBuild()
{
    // Series numbers that are not plain integers, such as 1-2, or too large for an int, such as
    // 99999999999, must not abort the build.
    Add("Bad", {"A"}, {}, "S", "1-2", QDate(), false, bsDone);
    Add("Huge", {"A"}, {}, "S", "99999999999");
    Add("Good", {"A"}, {}, "S", "3");
    dmBooks->BuildTree(nullptr);
    // Within the author and the series the rows follow their tags, Huge t2, Good t3, Bad t4,
    // whatever their captions or numbers.
    COMPARE_LINES(Lines(),
                  QStringList({"Авторы (1 (3)) #14 t5", "  A (3) #15 t0", "    Huge #3 t2", "    Good #3 t3",
                               "    Bad #5 t4", "Серии (1 (3)) #18 t7", "  S (3) #11 t0", "    Huge #3 t2",
                               "    Good #3 t3", "    Bad #5 t4"}));
    // The build still ends out of its update state.
    QVERIFY(!FTree->Updating());
}

void TestTreeBuilder::singleBookAfterMidnight()
{
    TBookItem* book = Add("Книга", {}, {}, "", "", QDate(2023, 11, 15));
    Add("Другая", {}, {}, "", "", QDate(2023, 11, 15));
    dmBooks->BuildTree(nullptr);
    // Today moves on before a single-book call: the expected outline keeps the rows Другая and
    // Книга had under Сегодня and adds a row for Книга under Вчера, so Новые reads 2 (3).
    FGlobals->Host.TodayDate = QDate(2023, 11, 16);
    book->IsFavorite = true;
    dmBooks->BuildTree(book);
    COMPARE_LINES(NameLines(), QStringList({"Избранные (1)", "  Книга", "Новые (2 (3))", "  Сегодня (2)",
                                            "    Другая", "    Книга", "  Вчера (1)", "    Книга"}));
}

// The count texts and the order are those of a recount and a sort of the whole tree after every
// call, however the calls follow each other.
void TestTreeBuilder::manySingleBookCallsKeepCountsAndOrder()
{
    // A fixed seed makes the 300 calls the same on every run, so a failing call number can be
    // replayed.
    std::mt19937 random(5u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* const authors[] = {"Smith", "SMITH", "Иванов", "Петров"};
    // Titles repeat every 7 books and paths every 25, so books 25 to 29 share paths with books 0
    // to 4, and SMITH appears beside Smith.
    for (int i = 0; i < 30; ++i)
        Add("Book " + std::to_string(i % 7), {authors[pick(4)]}, {i % 3 ? "sf" : "poetry"}, i % 2 ? "S" : "",
            std::to_string(pick(3)), QDate(2023, 11, 1 + pick(20)), pick(4) == 0,
            static_cast<TBookState>(pick(4)), "/books/" + std::to_string(i % 25) + ".fb2");
    dmBooks->BuildTree(nullptr);
    // Returns the number of book rows below row, or a large negative value when two siblings are
    // out of CompareRows order or a group's count text differs from a recount; that value
    // outweighs any positive sum on the way up, so the root's result turns negative too.
    const std::function<int(const TTreeRow*)> check = [&check](const TTreeRow* row) {
        int books = 0;
        for (int i = 0; i < row->ChildCount(); ++i) {
            const TTreeRow* child = row->Child(i);
            if (i > 0 && TTreeList::CompareRows(row->Child(i - 1), child) > 0)
                return -1000000;
            books += (child->Data() ? 1 : 0) + check(child);
        }
        // The root has no parent and book rows have data, so neither carries a count text to
        // check.
        if (row->Parent() && !row->Data()) {
            std::string text = std::to_string(row->ChildCount());
            if (books != row->ChildCount())
                text += " (" + std::to_string(books) + ")";
            if (row->Text(1) != text)
                return -1000000;
        }
        return books;
    };
    QVERIFY(check(FTree->Root()) >= 0);
    for (int call = 0; call < 300; ++call) {
        TBookItem* book = dmBooks->Items(pick(dmBooks->Count()));
        if (pick(2))
            book->IsFavorite = !book->IsFavorite;
        else
            book->BookState = static_cast<TBookState>(pick(4));
        // Now and then today advances a day, so refreshes also cross band boundaries.
        if (pick(10) == 0)
            FGlobals->Host.TodayDate = FGlobals->Host.TodayDate.addDays(1);
        dmBooks->BuildTree(book);
        QVERIFY2(check(FTree->Root()) >= 0, qPrintable(QString("call %1").arg(call)));
    }
}

void TestTreeBuilder::lookupWorkGrowsWithRowsPlaced_data()
{
    QTest::addColumn<int>("books");
    QTest::addColumn<int>("authorsPerBook");
    QTest::addColumn<int>("genresPerBook");
    QTest::addColumn<bool>("seriesOfTheirOwn");
    QTest::addColumn<bool>("samePath");
    QTest::addColumn<QString>("group");

    // Each case gives the group as many sub-groups of one book row each.
    constexpr int n = 3000;
    QTest::newRow("one book, many authors") << 1 << n << 0 << false << false << "Авторы";
    QTest::newRow("one book, many genres") << 1 << 0 << n << false << false << "Жанры";
    QTest::newRow("one file listed in many series") << n << 0 << 0 << true << true << "Серии";
    QTest::newRow("many books, an author each") << n << 1 << 0 << false << false << "Авторы";
    QTest::newRow("many books, a series each") << n << 0 << 0 << true << false << "Серии";
}

// The rows looked at to find a book's row under a group stay in proportion to the rows placed,
// however the rows are spread over books: a book with thousands of authors costs what as many
// books with one author each cost. A single-book call looks only at that book's rows. The bounds
// leave room for rows that share a bucket of the index, and none for a walk over a book's rows
// for each of its rows (thousands of times more).
void TestTreeBuilder::lookupWorkGrowsWithRowsPlaced()
{
    QFETCH(int, books);
    QFETCH(int, authorsPerBook);
    QFETCH(int, genresPerBook);
    QFETCH(bool, seriesOfTheirOwn);
    QFETCH(bool, samePath);
    QFETCH(QString, group);

    // serial numbers authors, genres and series across all books, so every name is unique and
    // serial ends as the number of sub-groups.
    int serial = 0;
    for (int b = 0; b < books; ++b) {
        TTestBook fields;
        fields.Title = "Book " + std::to_string(b);
        for (int a = 0; a < authorsPerBook; ++a)
            fields.Authors.push_back("Author " + std::to_string(serial++));
        for (int g = 0; g < genresPerBook; ++g)
            fields.Genres.push_back("genre_" + std::to_string(serial++)); // unknown: captioned by the code
        if (seriesOfTheirOwn)
            fields.Serie = "Serie " + std::to_string(serial++);
        if (samePath)
            fields.Path = "/books/same.fb2";
        Add(fields);
    }
    dmBooks->BuildTree(nullptr);
    const TTreeRow* top = TopGroup(*FTree, group.toUtf8().constData());
    QVERIFY(top);
    QCOMPARE(top->ChildCount(), serial);
    // Each sub-group holds one book, so book count equals child count and the text is the bare
    // number, here 3000.
    QCOMPARE(top->Text(1), std::to_string(serial));
    const std::uint64_t built = FTree->IndexVisits();
    // IndexVisits counts rows looked at while finding where rows go; a full build may look at no
    // more than two per row in the tree.
    QVERIFY2(built <= 2 * static_cast<std::uint64_t>(FTree->RowCount()),
             qPrintable(QString("%1 rows looked at for %2 rows").arg(built).arg(FTree->RowCount())));

    TBookItem* book = dmBooks->Items(0);
    // Making the first book a favourite adds one row under Избранные and leaves the measured group
    // as it was.
    book->IsFavorite = true;
    dmBooks->BuildTree(book);
    QCOMPARE(TopGroup(*FTree, "Избранные")->ChildCount(), 1);
    QCOMPARE(top->ChildCount(), serial);
    // Only the visits made by the single-book call are measured.
    const std::uint64_t refreshed = FTree->IndexVisits() - built;
    const int bookRows = RowsShowingPath(FTree->Root(), book->File.FileName);
    // Four visits per row showing the book, plus four: in the case of one book with 3000 authors,
    // bookRows is 3000 author rows plus the favourite row, 3001, and the bound 12,008.
    QVERIFY2(refreshed <= 4 * static_cast<std::uint64_t>(bookRows) + 4,
             qPrintable(QString("%1 rows looked at for a book of %2 rows").arg(refreshed).arg(bookRows)));
}

QTEST_GUILESS_MAIN(TestTreeBuilder)
#include "test_tree_builder.moc"
