/*
 * Checks the order TTreeList keeps among sibling rows. CompareRows decides by the text in column 4
 * (the series), then by the tag as a signed number, then by the text in column 5 (the number),
 * then by the caption. Each text compares by raw UTF-8 bytes, and each result is checked in both
 * directions. The other slots fill rows through AppendRow, SetText, SetTag or FillBookRow and read
 * the order back with ChildCaptions. They show that a row is re-sorted as soon as it changes,
 * except between BeginUpdate and EndUpdate, and that rows filled in a TUpdate scope are in order
 * once the scope has closed.
 */
#include "books/lirvel_book_item.h"
#include "books/lirvel_display_texts.h"
#include "books/lirvel_tree_list.h"
#include "testsupport.h"

#include <QTest>

namespace {

// Builds a loose book for FillBookRow. Series, number and state default to none, and the file name
// comes from the title, so "Zzz" gets "/books/Zzz.fb2".
std::unique_ptr<TBookItem> Book(const char* title, const char* serie = "", const char* number = "",
                                TBookState state = bsNone)
{
    auto book = std::make_unique<TBookItem>();
    book->BookName = title;
    book->SerieName = serie;
    book->SerieBook = number;
    book->BookState = state;
    book->File.FileName = std::string("/books/") + title + ".fb2";
    return book;
}

} // namespace

class TestTreeSort : public QObject
{
    Q_OBJECT
  private slots:
    void compare_data();
    void compare();
    void seriesNumbersAsNumbers();
    void captionsInByteOrder();
    void booksWithoutSeriesFirst();
    void stateOrderWithinGroup();
    void sortedWhenUpdatesResume();
};

// Each row describes two tree rows by series text, tag, number text and caption, plus the expected
// result of comparing the first with the second. Only -1, 0 and 1 occur, and QCOMPARE checks the
// exact value, so CompareRows must return a sign and not a distance.
void TestTreeSort::compare_data()
{
    QTest::addColumn<QString>("serie1");
    QTest::addColumn<int>("tag1");
    QTest::addColumn<QString>("number1");
    QTest::addColumn<QString>("caption1");
    QTest::addColumn<QString>("serie2");
    QTest::addColumn<int>("tag2");
    QTest::addColumn<QString>("number2");
    QTest::addColumn<QString>("caption2");
    QTest::addColumn<int>("result");

    QTest::newRow("equal") << "S" << 1 << "1"
                           << "A"
                           << "S" << 1 << "1"
                           << "A" << 0;
    // The tags 9 and 0 alone would put A after B, yet the series A against B decides first.
    QTest::newRow("series decides before tag") << "A" << 9 << ""
                                               << ""
                                               << "B" << 0 << ""
                                               << "" << -1;
    // An empty series precedes any other, even with tag 9 against -5 and caption Z against A.
    QTest::newRow("empty series first") << "" << 9 << ""
                                        << "Z"
                                        << "A" << -5 << ""
                                        << "A" << -1;
    QTest::newRow("prefix is smaller") << "Ab" << 0 << ""
                                       << ""
                                       << "Abc" << 0 << ""
                                       << "" << -1;
    // Bytes, not letters: 'B' is 0x42 and 'b' is 0x62, so beta follows Beta.
    QTest::newRow("capitals first") << "beta" << 0 << ""
                                    << ""
                                    << "Beta" << 0 << ""
                                    << "" << 1;
    // In UTF-8 a Cyrillic letter starts with byte 0xD0 or 0xD1, above every Latin letter, so Альфа
    // follows Zeta.
    QTest::newRow("latin before cyrillic") << "Альфа" << 0 << ""
                                           << ""
                                           << "Zeta" << 0 << ""
                                           << "" << 1;
    // UTF-8 byte order, not the alphabet: Ё (D0 81) before А (D0 90), я (D1 8F) before ё (D1 91).
    QTest::newRow("yo before a") << "" << 0 << ""
                                 << "Ёж"
                                 << "" << 0 << ""
                                 << "Аист" << -1;
    QTest::newRow("ya before yo") << "" << 0 << ""
                                  << "ёж"
                                  << "" << 0 << ""
                                  << "яр" << 1;
    // Tags compare as integers; as text, 10 would precede 2.
    QTest::newRow("tag as number") << "S" << 2 << ""
                                   << ""
                                   << "S" << 10 << ""
                                   << "" << -1;
    QTest::newRow("negative tag") << "" << -1 << ""
                                  << ""
                                  << "" << 0 << ""
                                  << "" << -1;
    // INT_MIN against INT_MAX: their difference overflows int, so the expected -1 holds only if
    // the tags are compared rather than subtracted.
    QTest::newRow("extreme tags") << "" << -2147483647 - 1 << ""
                                  << ""
                                  << "" << 2147483647 << ""
                                  << "" << -1;
    // The tag decides before the number text: 1 comes before 2 even though the text 9 would follow
    // 10.
    QTest::newRow("tag before number text") << "S" << 1 << "9"
                                            << ""
                                            << "S" << 2 << "10"
                                            << "" << -1;
    // With equal tags the number texts compare by bytes, so "10" precedes "9" at their first bytes
    // '1' and '9'.
    QTest::newRow("number text as text") << "S" << 7 << "10"
                                         << ""
                                         << "S" << 7 << "9"
                                         << "" << -1;
    // The number text decides before the caption: 1 comes before 2 although Z follows A.
    QTest::newRow("number text before caption") << "S" << 7 << "1"
                                                << "Z"
                                                << "S" << 7 << "2"
                                                << "A" << -1;
    // Only when series, tag and number text all tie does the caption decide.
    QTest::newRow("caption last") << "S" << 7 << "1"
                                  << "B"
                                  << "S" << 7 << "1"
                                  << "A" << 1;
}

// Builds both rows as top-level rows of one tree and compares them both ways round, so each data
// row also checks that swapping the arguments negates the result; equal rows give 0 either way.
void TestTreeSort::compare()
{
    QFETCH(QString, serie1);
    QFETCH(int, tag1);
    QFETCH(QString, number1);
    QFETCH(QString, caption1);
    QFETCH(QString, serie2);
    QFETCH(int, tag2);
    QFETCH(QString, number2);
    QFETCH(QString, caption2);
    QFETCH(int, result);

    TTreeList tree;
    // Column 4 takes the series and column 5 the number text, the columns CompareRows reads. The
    // caption goes in through AppendRow.
    const auto make = [&tree](const QString& serie, int tag, const QString& number, const QString& caption) {
        TTreeRow* row = tree.AppendRow(nullptr, caption.toStdString());
        row->SetText(4, serie.toStdString());
        row->SetText(5, number.toStdString());
        row->SetTag(tag);
        return row;
    };
    const TTreeRow* a = make(serie1, tag1, number1, caption1);
    const TTreeRow* b = make(serie2, tag2, number2, caption2);
    QCOMPARE(TTreeList::CompareRows(a, b), result);
    QCOMPARE(TTreeList::CompareRows(b, a), -result);

    // A row that shows a book compares by the same texts.
    TBookItem book;
    book.SerieName = serie1.toStdString();
    book.SerieBook = number1.toStdString();
    book.BookName = caption1.toStdString();
    // SetBookTexts must put series, number and title where the hand-filled row has them for the
    // result to match. The tag is set by hand afterwards.
    TTreeRow* mirrored = tree.AppendRow(nullptr, "");
    mirrored->SetBookTexts(&book);
    mirrored->SetTag(tag1);
    QCOMPARE(TTreeList::CompareRows(mirrored, b), result);
}

// As text, "10" precedes "2", yet the books are expected in series order, 2 before 10. So the
// number must decide numerically once FillBookRow has filled the rows.
void TestTreeSort::seriesNumbersAsNumbers()
{
    const auto ten = Book("Десятая", "Дозоры", "10");
    const auto two = Book("Вторая", "Дозоры", "2");
    TTreeList tree;
    TTreeRow* group = tree.AppendRow(nullptr, "Дозоры");
    FillBookRow(ten.get(), tree.AppendRow(group, ""));
    FillBookRow(two.get(), tree.AppendRow(group, ""));
    QCOMPARE(ChildCaptions(group), QStringList({"Вторая", "Десятая"}));
}

// The expected order follows UTF-8 bytes: Latin capitals, small Latin letters, then Ё (D0 81), А
// (D0 90), Я (D0 AF) and ё (D1 91).
void TestTreeSort::captionsInByteOrder()
{
    TTreeList tree;
    TTreeRow* authors = tree.AppendRow(nullptr, "Авторы");
    for (const char* name : {"beta", "Альфа", "Zeta", "Beta", "ёлкин", "Яковлев", "Ёлкин", "alpha"})
        tree.AppendRow(authors, name);
    QCOMPARE(ChildCaptions(authors),
             QStringList({"Beta", "Zeta", "alpha", "beta", "Ёлкин", "Альфа", "Яковлев", "ёлкин"}));
}

// Books without a series come first, Zzz (unread) before Яяя (read). The series follow in byte
// order, Zeta before Альфа, whatever the titles.
void TestTreeSort::booksWithoutSeriesFirst()
{
    const auto first = Book("Ааа", "Альфа", "1");
    const auto noSeriesRead = Book("Яяя", "", "", bsDone);
    const auto secondSeries = Book("Ббб", "Zeta", "");
    const auto noSeries = Book("Zzz");
    TTreeList tree;
    TTreeRow* author = tree.AppendRow(nullptr, "Автор");
    {
        // The rows are filled inside a TUpdate scope, and the order is checked only after the
        // scope has closed.
        TTreeList::TUpdate update(tree);
        for (TBookItem* book : {first.get(), noSeriesRead.get(), secondSeries.get(), noSeries.get()})
            FillBookRow(book, tree.AppendRow(author, ""));
    }
    QCOMPARE(ChildCaptions(author), QStringList({"Zzz", "Яяя", "Ббб", "Ааа"}));
}

// The four books without a series lead, ordered by state. In series S the state does not decide: f
// is read yet precedes the unread books numbered 3, and those two tie until their captions, a
// before e.
void TestTreeSort::stateOrderWithinGroup()
{
    // In work (0), reading (1), unread (2), read (4), mixed by value with the numbers.
    const auto unread = Book("a unread");
    const auto read = Book("b read", "", "", bsDone);
    const auto reading = Book("c reading", "", "", bsRead);
    const auto editing = Book("d editing", "", "", bsEdit);
    const auto three = Book("e number 3", "S", "3");
    const auto zero = Book("f number 0", "S", "0", bsDone);
    const auto threeAgain = Book("a number 3 too", "S", "3");
    TTreeList tree;
    TTreeRow* group = tree.AppendRow(nullptr, "G");
    {
        TTreeList::TUpdate update(tree);
        for (TBookItem* book : {unread.get(), read.get(), reading.get(), editing.get(), three.get(),
                                zero.get(), threeAgain.get()})
            FillBookRow(book, tree.AppendRow(group, ""));
    }
    QCOMPARE(ChildCaptions(group), QStringList({"d editing", "c reading", "a unread", "b read", "f number 0",
                                                "a number 3 too", "e number 3"}));
}

// Shows when sorting happens: held back while updates are suspended, then at once for each
// appended row, each new caption and each new tag.
void TestTreeSort::sortedWhenUpdatesResume()
{
    TTreeList tree;
    TTreeRow* group = tree.AppendRow(nullptr, "G");
    tree.BeginUpdate();
    tree.AppendRow(group, "b");
    tree.AppendRow(group, "a");
    // Suspended: the rows stay in the order in which they were added.
    QCOMPARE(ChildCaptions(group), QStringList({"b", "a"}));
    tree.EndUpdate();
    QCOMPARE(ChildCaptions(group), QStringList({"a", "b"}));
    // Outside a suspension every change is sorted at once.
    tree.AppendRow(group, "0");
    QCOMPARE(ChildCaptions(group), QStringList({"0", "a", "b"}));
    // Renaming re-sorts: the former "0" becomes "c" and moves to the end.
    group->Child(0)->SetCaption("c");
    QCOMPARE(ChildCaptions(group), QStringList({"a", "b", "c"}));
    // A tag of -1 moves c before a and b, because the tag decides before the caption.
    group->Child(2)->SetTag(-1);
    QCOMPARE(ChildCaptions(group), QStringList({"c", "a", "b"}));
    // Index follows the moves: each child reports its new position after the sort.
    QCOMPARE(group->Child(0)->Index(), 0);
    QCOMPARE(group->Child(2)->Index(), 2);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestTreeSort)
#include "test_tree_sort.moc"
