/*
 * Checks the tree filter against a tree built from a fixed catalogue of seven books. init creates
 * the globals and the tree list, fixes today's date, adds every catalogue book through Add and
 * builds the whole tree; cleanup drops both, so each test starts from the same tree. A filter is
 * used by SetText and then Apply over the tree and dmBooks, or by Refresh after single-book
 * builds. The helpers turn what a filter shows into indented outline lines or slash-joined paths,
 * find rows in the unfiltered tree, and check ChildCount, Child, IndexOf and Shows against each
 * other.
 */
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_filter.h"
#include "books/lirvel_tree_list.h"
#include "testglobals.h"
#include "testsupport.h"

#include <QHash>
#include <QTest>

namespace {

// The fields of one catalogue book, which Add copies into a TBookItem.
struct TTestBook
{
    // Also names the book's file "/books/<Title>.fb2" and is the key that Book searches by.
    std::string Title;
    TStringList Authors;     // short names: the captions under "Авторы"
    TStringList LongAuthors; // full names
    TStringList Genres;
    std::string Serie;
    std::string Number;
    // Add turns an invalid date into 1 January 2020 at 13:30, so such a book never lands under
    // "Новые".
    QDate Changed; // invalid: a day long ago
    // A favourite appears under "Избранные" in the expected outlines, as "Метель" does.
    bool Favorite = false;
    // In the expected outlines, bsRead puts a book under "Читаемые" and bsEdit under "В работе".
    TBookState State = bsNone;
};

// The catalogue of every case. Today is Wednesday 15 November 2023: "Ёлка" falls into "В этом
// месяце". The titles hold "ё" and "е" on either side, one author has two books, one book two
// authors, one author a Latin letter beyond ASCII; the words of a field are met in no other field.
const TTestBook Catalogue[] = {
    {"Метель",
     {"Пушкин А.С."},
     {"Александр Сергеевич Пушкин"},
     {"prose_rus_classic"},
     "Повести Белкина",
     "3",
     QDate(),
     true,
     bsNone},
    {"Выстрел",
     {"Пушкин А.С."},
     {"Александр Сергеевич Пушкин"},
     {"prose_rus_classic"},
     "Повести Белкина",
     "1",
     QDate(),
     false,
     bsNone},
    {"Ёлка",
     {"Зощенко М.М."},
     {"Михаил Михайлович Зощенко"},
     {"humor_prose"},
     "",
     "",
     QDate(2023, 11, 2),
     false,
     bsRead},
    {"Чёрный человек",
     {"Есенин С.А."},
     {"Сергей Александрович Есенин"},
     {"poetry"},
     "",
     "",
     QDate(),
     false,
     bsNone},
    {"Двенадцать стульев",
     {"Ильф И.", "Петров Е."},
     {"Илья Ильф", "Евгений Петров"},
     {"humor_prose"},
     "Остап Бендер",
     "1",
     QDate(),
     false,
     bsEdit},
    {"Solaris", {"Lem S."}, {"Stanisław Lem"}, {"sf"}, "", "", QDate(), false, bsNone},
    {"Вишнёвый сад",
     {"Чехов А.П."},
     {"Антон Павлович Чехов"},
     {"dramaturgy"},
     "",
     "",
     QDate(),
     false,
     bsNone},
};

// The rows a filter shows, one line each: indentation by level, caption, and for a group row the
// filter's count text in brackets.
void FilterOutline(const TTreeFilter& filter, const TTreeRow* parent, int level, QStringList& lines)
{
    // Walks the filter's children, not the tree's, so only shown rows become lines.
    for (int i = 0; i < filter.ChildCount(parent); ++i) {
        const TTreeRow* row = filter.Child(parent, i);
        // Two spaces per level, which is the indentation the expected lines are written with.
        QString line = QString(level * 2, ' ') + QString::fromStdString(row->Caption());
        // A row without Data is a group row. Book rows carry data and get no count.
        if (!row->Data())
            line += " (" + QString::fromStdString(filter.CountText(row)) + ")";
        lines << line;
        // Depth-first recursion gives the lines in the order a fully expanded view would list
        // them.
        FilterOutline(filter, row, level + 1, lines);
    }
}

// The captions from the top-level row down to the row, joined by "/".
QString PathOf(const TTreeRow* row)
{
    QStringList captions;
    // Stops before the root, which has no parent, so the root's caption never appears. A null row
    // gives an empty path, which the "no match" case of rowsToOpen expects.
    for (; row && row->Parent(); row = row->Parent())
        captions.prepend(QString::fromStdString(row->Caption()));
    return captions.join('/');
}

// Keeps the order of the rows, so the order RowsToOpen returns is checked too.
QStringList PathsOf(const std::vector<TTreeRow*>& rows)
{
    QStringList paths;
    for (const TTreeRow* row : rows)
        paths << PathOf(row);
    return paths;
}

// The row at the path in the whole tree.
const TTreeRow* RowAt(const TTreeList& tree, const QString& path)
{
    // Looks in the whole tree, not the filter, so it also finds rows the filter hides. It returns
    // null as soon as one caption has no child.
    const TTreeRow* row = tree.Root();
    for (const QString& caption : path.split('/')) {
        const TTreeRow* found = nullptr;
        // Takes the first child whose caption equals the part. Captions are compared as UTF-8
        // std::string.
        for (int i = 0; i < row->ChildCount() && !found; ++i)
            if (row->Child(i)->Caption() == caption.toStdString())
                found = row->Child(i);
        if (!found)
            return nullptr;
        row = found;
    }
    return row;
}

// What a model learns of the rows through the filter agrees with what the filter shows: every
// shown row is found at its place by IndexOf and Shows, every other row of the tree is not.
void CheckIndexes(const TTreeFilter& filter, const TTreeList& tree)
{
    // Each row reached through the filter, mapped to its index under its parent in the filter. The
    // root itself is never a key.
    QHash<const TTreeRow*, int> shown;
    // An explicit stack walks the filtered tree from the root, depth-first.
    std::vector<const TTreeRow*> groups{tree.Root()};
    while (!groups.empty()) {
        const TTreeRow* group = groups.back();
        groups.pop_back();
        for (int i = 0; i < filter.ChildCount(group); ++i) {
            const TTreeRow* child = filter.Child(group, i);
            QVERIFY(child);
            // The filter keeps the tree's own parent links: a shown child's Parent is the group it
            // was reached from.
            QCOMPARE(child->Parent(), group);
            shown.insert(child, i);
            groups.push_back(child);
        }
        // One past the last shown child, Child must return null rather than some row.
        QVERIFY(!filter.Child(group, filter.ChildCount(group)));
    }
    // A second walk covers every row of the tree. Rows absent from the map must give -1 from
    // IndexOf and false from Shows.
    std::vector<const TTreeRow*> rows{tree.Root()};
    while (!rows.empty()) {
        const TTreeRow* row = rows.back();
        rows.pop_back();
        for (int i = 0; i < row->ChildCount(); ++i) {
            const TTreeRow* child = row->Child(i);
            // The failing row's path is the failure message.
            QVERIFY2(filter.IndexOf(child) == shown.value(child, -1), qPrintable(PathOf(child)));
            QVERIFY2(filter.Shows(child) == shown.contains(child), qPrintable(PathOf(child)));
            rows.push_back(child);
        }
    }
}

} // namespace

// Each slot runs between init and cleanup; the _data slots supply rows for the slot of the same
// name.
class TestTreeFilter : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void filteredTree_data();
    void filteredTree();
    void countTextsOfShownRows();
    void markingWhileFiltered();
    void indexOfAgreesWithChild_data();
    void indexOfAgreesWithChild();
    void narrowingAsFreshFilter();
    void grownCatalogueSearchedWhole();
    void rowsToOpen_data();
    void rowsToOpen();
    void blankText();

  private:
    // Used by init for the catalogue and again by grownCatalogueSearchedWhole to add a book after
    // the tree was built.
    TBookItem* Add(const TTestBook& fields);
    TBookItem* Book(const std::string& title) const;
    QStringList FilterLines(const TTreeFilter& filter) const;
    QStringList Filtered(const QString& text) const;

    // Host.Tree points at the tree below, so the tree is created after the globals and released
    // before them.
    std::unique_ptr<TGlobals> FGlobals;
    std::unique_ptr<TTreeList> FTree;
};

void TestTreeFilter::init()
{
    FGlobals = std::make_unique<TGlobals>();
    FTree = std::make_unique<TTreeList>();
    // The tree is hooked into the host before any book is added or the tree is built.
    FGlobals->Host.Tree = FTree.get();
    // A fixed day keeps the "Новые" groups the same on every run.
    FGlobals->Host.TodayDate = QDate(2023, 11, 15); // a Wednesday
    for (const TTestBook& book : Catalogue)
        Add(book);
    // A null book builds the whole tree. The tests later pass one book for single-book builds.
    dmBooks->BuildTree(nullptr);
}

void TestTreeFilter::cleanup()
{
    // Reverse order of creation: the tree goes while the globals that point at it still exist.
    FTree.reset();
    FGlobals.reset();
}

TBookItem* TestTreeFilter::Add(const TTestBook& fields)
{
    auto book = std::make_unique<TBookItem>();
    book->BookName = fields.Title;
    book->AuthorShort = fields.Authors;
    book->AuthorLong = fields.LongAuthors;
    book->Genres = fields.Genres;
    book->SerieName = fields.Serie;
    book->SerieBook = fields.Number;
    // Every book gets the same 13:30 time, so only the day decides its place under "Новые".
    const QDate changed = fields.Changed.isValid() ? fields.Changed : QDate(2020, 1, 1);
    book->File.Changed = EncodeDateTime(changed.year(), changed.month(), changed.day(), 13, 30);
    book->File.FileName = "/books/" + fields.Title + ".fb2";
    book->IsFavorite = fields.Favorite;
    book->BookState = fields.State;
    // dmBooks->Books takes the book over. The returned pointer lets a test change the book's
    // fields before a single-book build.
    return dmBooks->Books->Add(std::move(book));
}

TBookItem* TestTreeFilter::Book(const std::string& title) const
{
    // Linear search returning the first book with the title, or null if there is none.
    for (int i = 0; i < dmBooks->Count(); ++i)
        if (dmBooks->Items(i)->BookName == title)
            return dmBooks->Items(i);
    return nullptr;
}

QStringList TestTreeFilter::FilterLines(const TTreeFilter& filter) const
{
    QStringList lines;
    // Starts at the tree's root at level zero, so top-level groups have no indentation.
    FilterOutline(filter, FTree->Root(), 0, lines);
    return lines;
}

// The lines of a fresh filter for the text.
QStringList TestTreeFilter::Filtered(const QString& text) const
{
    // A fresh filter has no earlier text, so its lines are the reference for filters that have
    // been reused or refreshed.
    TTreeFilter filter;
    filter.SetText(text.toStdString());
    filter.Apply(*FTree, *dmBooks);
    return FilterLines(filter);
}

void TestTreeFilter::filteredTree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // Group counts read "groups (book rows)" when the two differ and a single number when they
    // agree. Under "Авторы" one author group holds two book rows, hence "1 (2)"; "Пушкин А.С."
    // holds two book rows and no groups, hence "2". Genre rows show names, not the codes of the
    // catalogue.
    const QStringList pushkin{
        "Избранные (1)", "  Метель",   "Авторы (1 (2))", "  Пушкин А.С. (2)",
        "    Выстрел",   "    Метель", "Жанры (1 (2))",  "  Русская классическая проза (2)",
        "    Выстрел",   "    Метель", "Серии (1 (2))",  "  Повести Белкина (2)",
        "    Выстрел",   "    Метель",
    };
    // Two author groups with one book row each give "2" and "2", so "Авторы" shows the single
    // number "2".
    const QStringList twelveChairs{
        "В работе (1)",
        "  Двенадцать стульев",
        "Авторы (2)",
        "  Ильф И. (1)",
        "    Двенадцать стульев",
        "  Петров Е. (1)",
        "    Двенадцать стульев",
        "Жанры (1)",
        "  Юмористическая проза (1)",
        "    Двенадцать стульев",
        "Серии (1)",
        "  Остап Бендер (1)",
        "    Двенадцать стульев",
    };
    const QStringList solaris{
        "Авторы (1)", "  Lem S. (1)", "    Solaris", "Жанры (1)", "  Научная Фантастика (1)", "    Solaris",
    };

    // Matching ignores case: capitals in the text find small letters in "Пушкин".
    QTest::newRow("capitals for small letters") << "ПУШКИН" << pushkin;
    // The word is found only in the series name, yet both Pushkin books show in all their groups.
    QTest::newRow("small letters for capitals") << "повести" << pushkin;
    // "Ёлка" was changed on 2 November, within the fixed month, so it shows under "Новые/В этом
    // месяце"; its read state also places it under "Читаемые".
    QTest::newRow("ye typed for yo")
        << "елка"
        << QStringList{
               "Новые (1)",  "  В этом месяце (1)", "    Ёлка", "Читаемые (1)", "  Ёлка",
               "Авторы (1)", "  Зощенко М.М. (1)",  "    Ёлка", "Жанры (1)",    "  Юмористическая проза (1)",
               "    Ёлка",
           };
    QTest::newRow("yo typed for ye") << "Ёсенин"
                                     << QStringList{
                                            "Авторы (1)", "  Есенин С.А. (1)", "    Чёрный человек",
                                            "Жанры (1)",  "  Поэзия (1)",      "    Чёрный человек",
                                        };
    QTest::newRow("ye for yo within a word, in capitals")
        << "ВИШНЕВ"
        << QStringList{
               "Авторы (1)", "  Чехов А.П. (1)",  "    Вишнёвый сад",
               "Жанры (1)",  "  Драматургия (1)", "    Вишнёвый сад",
           };
    QTest::newRow("piece of a word") << "стул" << twelveChairs;
    const QStringList shot{
        "Авторы (1)",
        "  Пушкин А.С. (1)",
        "    Выстрел",
        "Жанры (1)",
        "  Русская классическая проза (1)",
        "    Выстрел",
        "Серии (1)",
        "  Повести Белкина (1)",
        "    Выстрел",
    };
    // Each word may match a different field, as long as all the words match the same book.
    QTest::newRow("words in different fields") << "пушкин выстрел" << shot;
    // No-break spaces separate words like ordinary spaces, and spaces at either end produce no
    // empty word.
    QTest::newRow("words between no-break spaces") << "\u00A0выстрел\u00A0ПУШКИН " << shot;
    // Each word matches a different author of the same book.
    QTest::newRow("words of two authors") << "петров ильф" << twelveChairs;
    // No book has both authors, so nothing shows.
    QTest::newRow("every word must match") << "пушкин чехов" << QStringList();
    // The comma stays part of the word, so it would match only if the author names were searched
    // as one text joined with commas.
    QTest::newRow("no word across two authors") << "ильф," << QStringList();
    // Title and series are not searched as one joined string.
    QTest::newRow("no word across title and series") << "метельповести" << QStringList();
    QTest::newRow("series name only") << "бендер" << twelveChairs;
    QTest::newRow("genre name only") << "драматург"
                                     << QStringList{
                                            "Авторы (1)", "  Чехов А.П. (1)",  "    Вишнёвый сад",
                                            "Жанры (1)",  "  Драматургия (1)", "    Вишнёвый сад",
                                        };
    QTest::newRow("full name of an author only") << "евгений" << twelveChairs;
    // Case folding also covers "Ł" against the "ł" in "Stanisław".
    QTest::newRow("full name with a Latin capital beyond ASCII") << "STANISŁAW" << solaris;
    QTest::newRow("Latin title") << "SOLARIS" << solaris;
    // An empty outline must come with a MatchCount of zero, which filteredTree checks.
    QTest::newRow("matching nothing") << "гоголь" << QStringList();
}

void TestTreeFilter::filteredTree()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TTreeFilter filter;
    filter.SetText(text.toStdString());
    // A non-blank text makes the filter active before any Apply.
    QVERIFY(filter.Active());
    filter.Apply(*FTree, *dmBooks);
    COMPARE_LINES(FilterLines(filter), lines);
    if (lines.isEmpty())
        QCOMPARE(filter.MatchCount(), 0);
}

// A group counts the rows the filter shows, not the rows of the tree, in the tree's own form.
void TestTreeFilter::countTextsOfShownRows()
{
    // Found only in the full names: Pushkin's first name and Esenin's patronymic, three books in
    // all.
    TTreeFilter filter;
    filter.SetText("александр");
    filter.Apply(*FTree, *dmBooks);
    COMPARE_LINES(FilterLines(filter), QStringList({
                                           "Избранные (1)",
                                           "  Метель",
                                           "Авторы (2 (3))",
                                           "  Есенин С.А. (1)",
                                           "    Чёрный человек",
                                           "  Пушкин А.С. (2)",
                                           "    Выстрел",
                                           "    Метель",
                                           "Жанры (2 (3))",
                                           "  Поэзия (1)",
                                           "    Чёрный человек",
                                           "  Русская классическая проза (2)",
                                           "    Выстрел",
                                           "    Метель",
                                           "Серии (1 (2))",
                                           "  Повести Белкина (2)",
                                           "    Выстрел",
                                           "    Метель",
                                       }));
    // MatchCount counts books, not rows: "Метель" appears four times in the outline but counts
    // once.
    QCOMPARE(filter.MatchCount(), 3);
    const TTreeRow* authors = RowAt(*FTree, "Авторы");
    // The tree's own count column: seven authors and eight book rows, since "Двенадцать стульев"
    // sits under both of its authors.
    QCOMPARE(authors->Text(1), std::string("7 (8)"));
    QCOMPARE(filter.CountText(authors), std::string("2 (3)"));
    QCOMPARE(filter.ChildCount(authors), 2);
    // The shown book rows under "Авторы": two for Pushkin and one for Esenin, giving the "(3)".
    QCOMPARE(filter.BookRowsBelow(authors), 3);
    const TTreeRow* genres = RowAt(*FTree, "Жанры");
    // Five genres holding all seven books; one book per genre row.
    QCOMPARE(genres->Text(1), std::string("5 (7)"));
    QCOMPARE(filter.CountText(genres), std::string("2 (3)"));
    const TTreeRow* series = RowAt(*FTree, "Серии");
    // Two series, "Повести Белкина" with two books and "Остап Бендер" with one.
    QCOMPARE(series->Text(1), std::string("2 (3)"));
    QCOMPARE(filter.CountText(series), std::string("1 (2)"));
    // The same counts once the shown rows and the book rows agree.
    QCOMPARE(filter.CountText(RowAt(*FTree, "Авторы/Пушкин А.С.")), std::string("2"));
}

// The tree changes under a filter by single-book builds; the filter then shows the same books in
// the rows the tree has now.
void TestTreeFilter::markingWhileFiltered()
{
    TTreeFilter filter;
    filter.SetText("пушкин");
    filter.Apply(*FTree, *dmBooks);
    // The reference comes from a fresh filter over the tree as first built.
    const QStringList before = Filtered("пушкин");
    QCOMPARE(before.first(), QString("Избранные (1)"));

    // A book that does not match: the tree gains a row, the filter shows none of it.
    TBookItem* solaris = Book("Solaris");
    // Solaris does not match, so its new favourite row stays hidden, while the tree's "Избранные"
    // count rises to 2.
    solaris->IsFavorite = true;
    dmBooks->BuildTree(solaris);
    // Refresh takes only the tree: it re-reads the changed rows and keeps the books the filter
    // already matched.
    filter.Refresh(*FTree);
    COMPARE_LINES(FilterLines(filter), before);
    QCOMPARE(RowAt(*FTree, "Избранные")->Text(1), std::string("2"));
    CheckIndexes(filter, *FTree);

    // A matching book being read: its row appears under "Читаемые", counted as shown.
    TBookItem* shot = Book("Выстрел");
    // The tree's "Читаемые" now holds "Ёлка" and "Выстрел", but only "Выстрел" is shown.
    shot->BookState = bsRead;
    dmBooks->BuildTree(shot);
    filter.Refresh(*FTree);
    const QStringList withShotRead = {
        "Избранные (1)",  "  Метель",
        "Читаемые (1)",   "  Выстрел",
        "Авторы (1 (2))", "  Пушкин А.С. (2)",
        "    Выстрел",    "    Метель",
        "Жанры (1 (2))",  "  Русская классическая проза (2)",
        "    Выстрел",    "    Метель",
        "Серии (1 (2))",  "  Повести Белкина (2)",
        "    Выстрел",    "    Метель",
    };
    COMPARE_LINES(FilterLines(filter), withShotRead);
    QCOMPARE(RowAt(*FTree, "Читаемые")->Text(1), std::string("2"));
    CheckIndexes(filter, *FTree);

    // The only shown favourite is no longer one: "Избранные" leaves the filtered tree, though the
    // tree keeps it for a book that does not match.
    TBookItem* blizzard = Book("Метель");
    // "Избранные" keeps only Solaris in the tree, so the filter has no shown child there and drops
    // the group.
    blizzard->IsFavorite = false;
    dmBooks->BuildTree(blizzard);
    filter.Refresh(*FTree);
    // The same rows without the first two, "Избранные" and its book.
    COMPARE_LINES(FilterLines(filter), withShotRead.mid(2));
    QVERIFY(RowAt(*FTree, "Избранные/Solaris"));
    CheckIndexes(filter, *FTree);
    // After three single-book builds, the refreshed filter matches a fresh filter over the tree as
    // it is now.
    QCOMPARE(FilterLines(filter), Filtered("пушкин"));
}

void TestTreeFilter::indexOfAgreesWithChild_data()
{
    QTest::addColumn<QString>("text");
    // Esenin and Pushkin spread over several groups at each level.
    QTest::newRow("several groups") << "александр";
    // Six of the seven books match, all but Solaris.
    QTest::newRow("most books") << "п";
    // "Юмористическая проза" takes in "Двенадцать стульев", which appears under two author rows.
    QTest::newRow("book of two authors") << "юмор";
    // With nothing matched, the walk must still find no shown rows and no stray indexes.
    QTest::newRow("nothing") << "гоголь";
}

void TestTreeFilter::indexOfAgreesWithChild()
{
    QFETCH(QString, text);
    TTreeFilter filter;
    filter.SetText(text.toStdString());
    filter.Apply(*FTree, *dmBooks);
    CheckIndexes(filter, *FTree);
    // The root counts as shown even when no book matches.
    QVERIFY(filter.Shows(FTree->Root()));
}

// Whatever the texts before, a filter shows what a fresh one for its text shows.
void TestTreeFilter::narrowingAsFreshFilter()
{
    // Letters typed one after another narrow the text; a letter or a word taken away, or a word
    // changed, does not.
    const char* const texts[] = {
        "п", "пу",     "пуш",    "пушк",  "пушкин",    "пушкин метель", "метель", "чехов", "пушкин",
        "п", "лем",    "lem",    "lem s", "stanisław", "ель",           "метель", "ёлка",  "елк",
        "е", "е ильф", "ильф е", "е",     "петров",    "петров ильф",   "ильф",   "ильфа", "ильф",
    };
    // One filter is reused for every text, so anything it keeps from the text before must not
    // change the result.
    TTreeFilter filter;
    for (const char* text : texts) {
        filter.SetText(text);
        filter.Apply(*FTree, *dmBooks);
        TTreeFilter fresh;
        fresh.SetText(text);
        fresh.Apply(*FTree, *dmBooks);
        QVERIFY2(FilterLines(filter) == FilterLines(fresh), text);
        QVERIFY2(filter.MatchCount() == fresh.MatchCount(), text);
    }
    // A check of the texts themselves: they find something and they differ.
    filter.SetText("пушкин");
    filter.Apply(*FTree, *dmBooks);
    // Both Pushkin books; the six for "п" prove the texts are not all alike.
    QCOMPARE(filter.MatchCount(), 2);
    filter.SetText("п");
    filter.Apply(*FTree, *dmBooks);
    QCOMPARE(filter.MatchCount(), 6);
}

// A book added to the catalogue after a search is found by the next, narrower search too.
void TestTreeFilter::grownCatalogueSearchedWhole()
{
    TTreeFilter filter;
    filter.SetText("пушк");
    filter.Apply(*FTree, *dmBooks);
    // Before the new book only "Метель" and "Выстрел" match.
    QCOMPARE(filter.MatchCount(), 2);
    Add({"Дубровский",
         {"Пушкин А.С."},
         {"Александр Сергеевич Пушкин"},
         {"prose_rus_classic"},
         "",
         "",
         QDate(),
         false,
         bsNone});
    // A whole build, so the new book gets its rows under "Авторы" and "Жанры".
    dmBooks->BuildTree(nullptr);
    filter.SetText("пушкин");
    filter.Apply(*FTree, *dmBooks);
    // The narrower text searches all books, not only the two found before, so "Дубровский" makes
    // three.
    QCOMPARE(filter.MatchCount(), 3);
    QVERIFY(filter.Shows(RowAt(*FTree, "Авторы/Пушкин А.С./Дубровский")));
    CheckIndexes(filter, *FTree);
}

void TestTreeFilter::rowsToOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("first");

    // With a budget far above the 14 shown rows, every shown group opens.
    QTest::newRow("small result opens everything") << "пушкин" << 200
                                                   << QStringList{"Избранные",
                                                                  "Авторы",
                                                                  "Жанры",
                                                                  "Серии",
                                                                  "Авторы/Пушкин А.С.",
                                                                  "Жанры/Русская классическая проза",
                                                                  "Серии/Повести Белкина"}
                                                   << "Избранные/Метель";
    // The outline for "александр" has exactly 18 lines, so a budget of 18 opens every group.
    QTest::newRow("exactly as many rows as allowed") << "александр" << 18
                                                     << QStringList{"Избранные",
                                                                    "Авторы",
                                                                    "Жанры",
                                                                    "Серии",
                                                                    "Авторы/Есенин С.А.",
                                                                    "Авторы/Пушкин А.С.",
                                                                    "Жанры/Поэзия",
                                                                    "Жанры/Русская классическая проза",
                                                                    "Серии/Повести Белкина"}
                                                     << "Избранные/Метель";
    // 4 top-level rows and 6 below them make 10; the first group below them would make 11.
    QTest::newRow("wider level first")
        << "александр" << 10 << QStringList{"Избранные", "Авторы", "Жанры", "Серии"} << "Избранные/Метель";
    // 10 rows and "Есенин С.А." make 11; "Пушкин А.С." would make 13, "Поэзия" after it makes 12.
    QTest::newRow("a narrower group opens after a wider one")
        << "александр" << 12
        << QStringList{"Избранные", "Авторы", "Жанры", "Серии", "Авторы/Есенин С.А.", "Жанры/Поэзия"}
        << "Избранные/Метель";
    // 6 top-level rows: "Авторы" with 3 rows does not fit, "Жанры" with 1 after it does.
    QTest::newRow("a later group that fits")
        << "юмор" << 10 << QStringList{"Новые", "Читаемые", "В работе", "Жанры"} << "Читаемые/Ёлка";
    // Four top-level rows; "Новые" makes five and "Читаемые" six. "Авторы" would make seven. The
    // only book row in sight is under "Читаемые".
    QTest::newRow("first book row in sight, not first in the tree")
        << "ёлка" << 6 << QStringList{"Новые", "Читаемые"} << "Читаемые/Ёлка";
    // Only "Новые" fits, leaving no book row in sight, so the groups down to the first book row
    // are opened as well.
    QTest::newRow("no book row in sight: the path to the first")
        << "ёлка" << 5 << QStringList{"Новые", "Новые/В этом месяце"} << "Новые/В этом месяце/Ёлка";
    // "Авторы" fits at three rows, "Жанры" would make four. The first book row stays hidden, so
    // "Авторы/Чехов А.П." is added below the open group.
    QTest::newRow("path below an open group")
        << "чехов" << 3 << QStringList{"Авторы", "Авторы/Чехов А.П."} << "Авторы/Чехов А.П./Вишнёвый сад";
    // Even "Авторы" would make three rows, so only the path to the first book row is returned.
    QTest::newRow("nothing fits: the whole path")
        << "чехов" << 2 << QStringList{"Авторы", "Авторы/Чехов А.П."} << "Авторы/Чехов А.П./Вишнёвый сад";
    // Nothing is opened, FirstMatch gives null, and its path is empty.
    QTest::newRow("no match") << "гоголь" << 200 << QStringList() << QString();
}

void TestTreeFilter::rowsToOpen()
{
    QFETCH(QString, text);
    QFETCH(int, maxRows);
    QFETCH(QStringList, open);
    QFETCH(QString, first);
    TTreeFilter filter;
    filter.SetText(text.toStdString());
    filter.Apply(*FTree, *dmBooks);
    const std::vector<TTreeRow*> rows = filter.RowsToOpen(maxRows);
    COMPARE_LINES(PathsOf(rows), open);
    for (const TTreeRow* row : rows) {
        // Every returned row must be a shown group row, never a book row.
        QVERIFY(filter.Shows(row));
        QVERIFY(!row->Data());
    }
    const TTreeRow* match = filter.FirstMatch(rows);
    QCOMPARE(PathOf(match), first);
    // A null match is allowed only where the expected path is empty.
    if (match)
        QVERIFY(filter.Shows(match));
}

void TestTreeFilter::blankText()
{
    TTreeFilter filter;
    // An empty text leaves the filter inactive, and Apply then shows no rows at all rather than
    // the whole tree.
    filter.SetText("");
    QVERIFY(!filter.Active());
    filter.Apply(*FTree, *dmBooks);
    QCOMPARE(filter.ChildCount(FTree->Root()), 0);
    QCOMPARE(filter.MatchCount(), 0);

    // Blank again after a filter: nothing of it is left.
    filter.SetText("пушкин");
    filter.Apply(*FTree, *dmBooks);
    QCOMPARE(filter.MatchCount(), 2);
    const TTreeRow* row = RowAt(*FTree, "Авторы/Пушкин А.С./Метель");
    QVERIFY(filter.Shows(row));
    // Spaces, a tab, a no-break space and a newline give no words, so the earlier filter is
    // cleared.
    filter.SetText(" \t\u00A0\n ");
    QVERIFY(!filter.Active());
    QVERIFY(filter.Words().empty());
    filter.Apply(*FTree, *dmBooks);
    // Neither Apply nor Refresh brings back rows of the earlier "пушкин" filter.
    filter.Refresh(*FTree);
    QCOMPARE(filter.MatchCount(), 0);
    // With no words, no book matches, even one the earlier text found.
    QVERIFY(!filter.Matches(*Book("Метель")));
    QVERIFY(!filter.Shows(row));
    QVERIFY(!filter.Shows(RowAt(*FTree, "Авторы")));
    QCOMPARE(filter.ChildCount(FTree->Root()), 0);
    QCOMPARE(filter.IndexOf(row), -1);
    QVERIFY(filter.RowsToOpen(200).empty());
    // FirstMatch of an empty list gives null.
    QVERIFY(!filter.FirstMatch({}));
}

// Runs the test class without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestTreeFilter)
#include "test_tree_filter.moc"
