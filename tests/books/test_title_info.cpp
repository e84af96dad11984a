/*
 * Tests how TBookItem reads the title-info of a FictionBook file into a record: the title, genres,
 * short and long author names and the sequence, with the defaults unknown and other where parts
 * are missing. WriteBook puts each case into a new numbered file in one temporary directory that
 * initTestCase checks, and Book wraps a title-info fragment into a complete document. Further
 * cases cover files that make reading give false and leave the record as it was, a missing file
 * whose error passes through, the bound on elements, locale order of genres, and the tree helpers
 * FindChildNode, GetChildText, GetTitleInfo and GetPublishInfo.
 */
#include "books/lirvel_book_item.h"
#include "books/lirvel_doc_tree.h"
#include "testsupport.h"
#include "util/lirvel_errors.h"

#include <QCollator>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Converts each string as UTF-8 so QCOMPARE can print both lists on failure.
QStringList ToQt(const TStringList& list)
{
    QStringList result;
    for (const std::string& s : list)
        result << QString::fromStdString(s);
    return result;
}

std::string Book(const std::string& titleInfo)
{
    // The fb prefix is declared on the root so rows that use fb:book-title or fb:name stay
    // well-formed and test name matching rather than a parse failure.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\" xmlns:fb=\"urn:other\">\n"
           "<description><title-info>" +
           titleInfo +
           "</title-info></description>\n<body><section><p>x</p></section></body></FictionBook>\n";
}

} // namespace

class TestTitleInfo : public QObject
{
    Q_OBJECT

  private:
    QTemporaryDir FDir;
    int FCount = 0;

    TFilesListItem WriteBook(const std::string& content)
    {
        TFilesListItem item;
        // Pre-increment: the first file is book1.fb2 and no two calls share a file, so cases never
        // see each other's content.
        item.FileName = FDir.filePath(QString("book%1.fb2").arg(++FCount)).toStdString();
        // A fixed stamp that the rules cases never compare.
        item.Changed = 45000.5;
        WriteTestFile(item.FileName, content);
        return item;
    }

  private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // The whole record from a book with everything that is read and much that is not.
    void fixture()
    {
        TFilesListItem item;
        item.FileName = TestData("books/title_info.fb2");
        item.Changed = 45123.25;
        const auto book = TBookItem::CreateFromFile(item);
        QCOMPARE(book->File.FileName, item.FileName);
        QCOMPARE(book->File.Changed, item.Changed);
        // The record holds its own copy of the file item, with the same name and stamp.
        QVERIFY(&book->File != &item);
        QCOMPARE(QString::fromStdString(book->BookName), QString("Сказки & были"));
        QCOMPARE(ToQt(book->Genres), QStringList({"adventure", "det_classic", "sf"}));
        QCOMPARE(ToQt(book->AuthorShort), QStringList({"Иванова Анна", "Smith John"}));
        // Smith has no middle name, so his long form ends in the separator space: long names join
        // last, first and middle with single spaces whether or not a part is empty.
        QCOMPARE(ToQt(book->AuthorLong), QStringList({"Иванова Анна Сергеевна", "Smith John "}));
        QCOMPARE(QString::fromStdString(book->SerieName), QString("Вторая серия"));
        QCOMPARE(QString::fromStdString(book->SerieBook), QString("2a"));
        // Reading the title info leaves the description unread and the annotation empty.
        QVERIFY(!book->DescriptionLoaded);
        QVERIFY(book->Annotation.empty());
    }

    void rules_data()
    {
        QTest::addColumn<QString>("titleInfo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("genres");
        QTest::addColumn<QStringList>("shortAuthors");
        QTest::addColumn<QStringList>("longAuthors");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("number");

        // unknown is the default for a missing title or missing authors, other for genres when
        // none is non-empty; a missing sequence leaves both serie fields empty.
        const QStringList unknown{"unknown"};
        const QStringList other{"other"};
        const QString t = "<book-title>T</book-title>";
        const QString g = "<genre>prose</genre>";
        const QString a = "<author><last-name>L</last-name></author>";

        // Short names join last and first with one space, long names add a second space and the
        // middle name: L F and L F M.
        QTest::newRow("author with all three names")
            << "<author><last-name>L</last-name><first-name>F</first-name><middle-name>M</middle-name></"
               "author>" +
                   t + g
            << "T" << QStringList{"prose"} << QStringList{"L F"} << QStringList{"L F M"} << ""
            << "";
        QTest::newRow("author without middle name")
            << "<author><first-name>F</first-name><last-name>L</last-name></author>" + t + g << "T"
            << QStringList{"prose"} << QStringList{"L F"} << QStringList{"L F "} << ""
            << "";
        // With only a last name the empty first and middle names still leave their spaces: L plus
        // one space short, L plus two spaces long.
        QTest::newRow("author with a last name only")
            << a + t + g << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        QTest::newRow("author with a nickname only")
            << "<author><nickname>N</nickname></author>" + t + g << "T" << QStringList{"prose"}
            << QStringList{" "} << QStringList{"  "} << ""
            << "";
        // Authors keep document order and repeats: B, A, then the fragment a appended twice.
        QTest::newRow("two authors in document order, duplicates kept")
            << "<author><last-name>B</last-name></author><author><last-name>A</last-name></author>" + a + a +
                   t + g
            << "T" << QStringList{"prose"} << QStringList{"B ", "A ", "L ", "L "}
            << QStringList{"B  ", "A  ", "L  ", "L  "} << ""
            << "";
        // Name parts are used as written, tabs and surrounding spaces included.
        QTest::newRow("names not trimmed")
            << "<author><last-name> L </last-name><first-name>F\tG</first-name></author>" + t + g << "T"
            << QStringList{"prose"} << QStringList{" L  F\tG"} << QStringList{" L  F\tG "} << ""
            << "";
        QTest::newRow("no author") << t + g << "T" << QStringList{"prose"} << unknown << unknown << ""
                                   << "";

        QTest::newRow("genres sorted")
            << "<genre>sf</genre><genre>det_classic</genre><genre>adventure</genre>" + t + a << "T"
            << QStringList{"adventure", "det_classic", "sf"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // Sorting ignores case but each code keeps its own spelling.
        QTest::newRow("genres sorted ignoring case")
            << "<genre>Sf</genre><genre>adventure</genre><genre>DET_classic</genre>" + t + a << "T"
            << QStringList{"adventure", "DET_classic", "Sf"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        QTest::newRow("duplicate genres kept")
            << "<genre>sf</genre><genre>sf</genre>" + t + a << "T" << QStringList{"sf", "sf"}
            << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // A genre that is empty or holds only whitespace is skipped, and with none left the list
        // falls back to other.
        QTest::newRow("empty genres skipped") << "<genre/><genre>  \n </genre>" + t + a << "T" << other
                                              << QStringList{"L "} << QStringList{"L  "} << ""
                                              << "";
        // Only the text before the first inner element is taken, so tail is lost.
        QTest::newRow("genre text up to its first inner element")
            << "<genre>sf<b>x</b>tail</genre>" + t + a << "T" << QStringList{"sf"} << QStringList{"L "}
            << QStringList{"L  "} << ""
            << "";
        QTest::newRow("no genre") << t + a << "T" << other << QStringList{"L "} << QStringList{"L  "} << ""
                                  << "";

        QTest::newRow("sequence with name and number")
            << t + g + a + "<sequence name=\"N\" number=\"2\"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "N"
            << "2";
        // Without a name attribute the serie comes out as asd while the number is still read.
        QTest::newRow("sequence with a number only")
            << t + g + a + "<sequence number=\"2\"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "asd"
            << "2";
        QTest::newRow("sequence with a name only")
            << t + g + a + "<sequence name=\"N\"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "N"
            << "";
        QTest::newRow("sequence without attributes")
            << t + g + a + "<sequence/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "asd"
            << "";
        // Attribute names match case and prefix exactly: neither Name nor fb:name counts as name.
        QTest::newRow("sequence with other attributes only")
            << t + g + a + "<sequence Name=\"N\" fb:name=\"P\"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "asd"
            << "";
        // Attribute values are kept untrimmed, with the entity reference resolved.
        QTest::newRow("sequence number taken as written")
            << t + g + a + "<sequence name=\" N &amp; M \" number=\" 3-4 \"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << " N & M "
            << " 3-4 ";
        // Each sequence replaces the previous one entirely, so the second one's missing name gives
        // asd and its number 5.
        QTest::newRow("last sequence wins")
            << t + g + a + "<sequence name=\"A\" number=\"1\"/><sequence number=\"5\"/>"
            << "T" << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << "asd"
            << "5";
        QTest::newRow("no sequence") << t + g + a << "T" << QStringList{"prose"} << QStringList{"L "}
                                     << QStringList{"L  "} << ""
                                     << "";

        QTest::newRow("second book-title wins")
            << "<book-title>One</book-title><book-title>Two</book-title>" + g + a << "Two"
            << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // When the first child of book-title is an element there is no leading text, and the title
        // falls back to unknown.
        QTest::newRow("book-title beginning with an element")
            << "<book-title><b>Bold</b> rest</book-title>" + g + a << "unknown" << QStringList{"prose"}
            << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        QTest::newRow("book-title text up to its first element")
            << "<book-title>War <b>and</b> peace</book-title>" + g + a << "War " << QStringList{"prose"}
            << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // Hex and decimal character references are resolved and the spaces kept: &#x42; gives B
        // and &#1046; gives Ж.
        QTest::newRow("book-title not trimmed, references resolved")
            << "<book-title>  A &lt;&#x42;&gt; &#1046;  </book-title>" + g + a << "  A <B> Ж  "
            << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // An empty title counts as missing.
        QTest::newRow("empty book-title")
            << "<book-title></book-title>" + g + a << "unknown" << QStringList{"prose"} << QStringList{"L "}
            << QStringList{"L  "} << ""
            << "";

        // A book keeps the blanks between the inline elements of mixed content; none of them may
        // become the first child that these texts are taken from.
        QTest::newRow("genre beginning with a blank before an element")
            << "<genre> <x/>sf</genre>" + t + a << "T" << QStringList{""} << QStringList{"L "}
            << QStringList{"L  "} << ""
            << "";
        // With the blank not counted as first child, the first child is an element, the text
        // before it is empty, and the genre is kept as an empty string instead of being skipped:
        // two such genres give two empty entries.
        QTest::newRow("genre of an element between blanks")
            << "<genre> <x>sf</x> </genre><genre>\n<x/> <y/>\n</genre>" + t + a << "T" << QStringList{"", ""}
            << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // The leading blank is not taken as the title's text either, so the title falls back to
        // unknown.
        QTest::newRow("book-title beginning with a blank before an element")
            << "<book-title> <emphasis>B</emphasis> tail</book-title>" + g + a << "unknown"
            << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // Only the text before the first element counts, so A keeps its trailing space and the
        // rest is dropped.
        QTest::newRow("book-title with blanks between its elements")
            << "<book-title>A <emphasis>B</emphasis> <strong>C</strong> </book-title>" + g + a << "A "
            << QStringList{"prose"} << QStringList{"L "} << QStringList{"L  "} << ""
            << "";
        // The last name's first child is then an element, giving an empty last name, while the
        // first name keeps F and its space: short form is empty, a space, then F and its space.
        QTest::newRow("author names beginning with a blank before an element")
            << "<author><last-name> <b>L</b> x</last-name><first-name>F <b>G</b> </first-name></author>" + t +
                   g
            << "T" << QStringList{"prose"} << QStringList{" F "} << QStringList{" F  "} << ""
            << "";
        // Element names match case and prefix exactly; the author whose name parts are spelled
        // differently is still an author and gives the blank name forms.
        QTest::newRow("names in other letter case or with a prefix are not found")
            << "<Book-Title>X</Book-Title><fb:book-title>Y</fb:book-title><Genre>sf</Genre><fb:genre>sf</"
               "fb:genre>"
               "<Author><last-name>L</last-name></Author><fb:author><last-name>L</last-name></fb:author>"
               "<author><Last-Name>L</Last-Name><fb:first-name>F</fb:first-name></author>"
               "<Sequence name=\"S\"/><fb:sequence name=\"S\"/>"
            << "unknown" << other << QStringList{" "} << QStringList{"  "} << ""
            << "";
        // Only direct children of title-info are read, so the same elements inside annotation
        // count for nothing.
        QTest::newRow("elements below other elements are not read")
            << "<annotation><book-title>X</book-title><genre>sf</genre><author><last-name>L</last-name></"
               "author>"
               "<sequence name=\"S\"/></annotation>"
            << "unknown" << other << unknown << unknown << ""
            << "";
        QTest::newRow("empty title-info") << ""
                                          << "unknown" << other << unknown << unknown << ""
                                          << "";
    }

    void rules()
    {
        QFETCH(QString, titleInfo);
        QFETCH(QString, title);
        QFETCH(QStringList, genres);
        QFETCH(QStringList, shortAuthors);
        QFETCH(QStringList, longAuthors);
        QFETCH(QString, serie);
        QFETCH(QString, number);

        // Each row gets a fresh file from WriteBook, and every field of the record is compared
        // against the row.
        const auto book = TBookItem::CreateFromFile(WriteBook(Book(titleInfo.toStdString())));
        QCOMPARE(QString::fromStdString(book->BookName), title);
        QCOMPARE(ToQt(book->Genres), genres);
        QCOMPARE(ToQt(book->AuthorShort), shortAuthors);
        QCOMPARE(ToQt(book->AuthorLong), longAuthors);
        QCOMPARE(QString::fromStdString(book->SerieName), serie);
        QCOMPARE(QString::fromStdString(book->SerieBook), number);
    }

    // The order is the system locale's, whatever the machine has: compared with the collator
    // itself on codes whose order differs between byte order and collation.
    void genresInLocaleOrder()
    {
        // The codes mix case, underscore, hyphen, digits, Cyrillic and ё, whose positions in byte
        // order and in collation can differ.
        const QStringList codes{"sf_space", "SF", "sfx", "Det", "de", "det-x", "det_classic",
                                "Детектив", "ёж", "ель", "a",   "B",  "_x",    "1"};
        QString titleInfo = "<book-title>T</book-title>";
        for (const QString& c : codes)
            titleInfo += "<genre>" + c + "</genre>";
        const auto book = TBookItem::CreateFromFile(WriteBook(Book(titleInfo.toStdString())));
        const QStringList result = ToQt(book->Genres);
        QCOMPARE(result.size(), codes.size());
        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // First each neighbouring pair must be in order by the collator, with the locale name in
        // the failure message.
        for (qsizetype i = 1; i < result.size(); ++i)
            QVERIFY2(collator.compare(result[i - 1], result[i]) <= 0,
                     qPrintable(result[i - 1] + " before " + result[i] + " in " + QLocale::system().name()));
        QStringList expected = codes;
        // A stable sort of the document order then fixes the exact result: codes the collator
        // ranks equal have to keep the order they have in the file.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const QString& x, const QString& y) { return collator.compare(x, y) < 0; });
        QCOMPARE(result, expected);
    }

    void missingParts_data()
    {
        QTest::addColumn<QString>("content");
        // None of these documents has title-info as an unprefixed child of an unprefixed
        // description, so every field takes its default.
        QTest::newRow("description without title-info")
            << "<FictionBook><description><publish-info><book-name>X</book-name></publish-info></description>"
               "</FictionBook>";
        QTest::newRow("no description")
            << "<FictionBook><body><section><p>x</p></section></body></FictionBook>";
        QTest::newRow("title-info at the root")
            << "<FictionBook><title-info><book-title>X</book-title></title-info>"
               "</FictionBook>";
        QTest::newRow("prefixed description")
            << "<FictionBook "
               "xmlns:fb=\"urn:x\"><fb:description><title-info><book-title>X</book-title></title-info>"
               "</fb:description></FictionBook>";
    }

    void missingParts()
    {
        QFETCH(QString, content);
        const auto book = TBookItem::CreateFromFile(WriteBook(content.toStdString()));
        QCOMPARE(QString::fromStdString(book->BookName), QString("unknown"));
        QCOMPARE(ToQt(book->Genres), QStringList{"other"});
        QCOMPARE(ToQt(book->AuthorShort), QStringList{"unknown"});
        QCOMPARE(ToQt(book->AuthorLong), QStringList{"unknown"});
        QVERIFY(book->SerieName.empty());
        QVERIFY(book->SerieBook.empty());
    }

    // A file that gives false leaves the record as it was: a new one empty, without defaults, and
    // one being restored with what it had.
    void falseLeavesRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::newRow("another root") << "a.fb2"
                                      << "<html><description><title-info><book-title>X</book-title>"
                                         "</title-info></description></html>";
        QTest::newRow("malformed") << "b.fb2"
                                   << "<FictionBook><description>";
        QTest::newRow("empty file") << "c.fb2"
                                    << "";
        // A well-formed book under a .txt name still gives false, so the extension is checked.
        QTest::newRow("other extension")
            << "d.txt" << QString::fromStdString(Book("<book-title>X</book-title>"));
        // Beyond what any real book holds: no book, however well-formed.
        std::string authors;
        // 100,000 authors go beyond the element bound that manyAuthors stays under.
        for (int i = 0; i < 100000; ++i)
            authors += "<author><last-name>L" + std::to_string(i) + "</last-name></author>";
        QTest::newRow("100,000 authors")
            << "e.fb2" << QString::fromStdString(Book("<book-title>X</book-title>" + authors));
        std::string attributes;
        // 101 attributes on the book-title element also exceed a bound, though the document is
        // well-formed.
        for (int i = 0; i < 101; ++i)
            attributes += " a" + std::to_string(i) + "=\"\"";
        QTest::newRow("101 attributes on one element")
            << "f.fb2" << QString::fromStdString(Book("<book-title" + attributes + ">X</book-title>"));
    }

    void falseLeavesRecord()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        TFilesListItem item;
        item.FileName = FDir.filePath(name).toStdString();
        WriteTestFile(item.FileName, content.toStdString());

        // A record created from such a file stays fully empty: not even the unknown or other
        // defaults are filled in.
        const auto fresh = TBookItem::CreateFromFile(item);
        QVERIFY(fresh->BookName.empty());
        QVERIFY(fresh->Genres.empty());
        QVERIFY(fresh->AuthorShort.empty());
        QVERIFY(fresh->AuthorLong.empty());
        QVERIFY(fresh->SerieName.empty());
        QVERIFY(fresh->SerieBook.empty());

        // A record filled as if restored from the configuration must keep every field, marks
        // included, when ReadTitleInfo gives false.
        TBookItem restored;
        restored.File = item;
        restored.BookName = "Stored";
        restored.Genres = {"sf"};
        restored.SerieName = "S";
        restored.IsFavorite = true;
        restored.BookState = bsRead;
        restored.ReadTitleInfo();
        QCOMPARE(restored.BookName, std::string("Stored"));
        QCOMPARE(restored.Genres, TStringList{"sf"});
        QCOMPARE(restored.SerieName, std::string("S"));
        QVERIFY(restored.IsFavorite);
        QCOMPARE(restored.BookState, bsRead);
    }

    // Up to the bound on the title-info's elements, every author is read.
    void manyAuthors()
    {
        std::string authors;
        // 9999 authors and one book-title make 10,000 children of title-info, all of which are
        // read.
        for (int i = 0; i < 9999; ++i)
            authors += "<author><last-name>L" + std::to_string(i) +
                       "</last-name><first-name>F</first-name></author>";
        const auto book = TBookItem::CreateFromFile(WriteBook(Book("<book-title>X</book-title>" + authors)));
        QCOMPARE(book->BookName, std::string("X"));
        QCOMPARE(book->AuthorShort.size(), std::size_t(9999));
        // The last author read is L9998, and the first long form is L0 F followed by the empty
        // middle name's space.
        QCOMPARE(book->AuthorShort.back(), std::string("L9998 F"));
        QCOMPARE(book->AuthorLong.front(), std::string("L0 F "));
    }

    void failurePassesThrough()
    {
        TFilesListItem item;
        item.FileName = FDir.filePath("missing.fb2").toStdString();
        // A missing file raises EFileError from both the factory and ReadTitleInfo instead of
        // being reported as false.
        QVERIFY_THROWS_EXCEPTION(EFileError, TBookItem::CreateFromFile(item));
        TBookItem book;
        book.File = item;
        QVERIFY_THROWS_EXCEPTION(EFileError, book.ReadTitleInfo());
        // The exception leaves the record's fields as they were.
        QVERIFY(book.BookName.empty());
        QVERIFY(book.Genres.empty());
    }

    void docTree()
    {
        const auto doc = TXmlDocument::ParseMemory("<r><description><publish-info><publisher>P1</publisher>"
                                                   "<publisher>P2</publisher></publish-info><title-info/>"
                                                   "</description><x>text<y/></x><x><y/>text</x><z/></r>");
        const TXmlNode root = doc->DocumentElement();
        // A null node has no children to find.
        QVERIFY(!FindChildNode(TXmlNode(), "x"));
        QVERIFY(!FindChildNode(root, "missing"));
        // Text nodes are not found by their node name.
        QVERIFY(!FindChildNode(root, "#text"));
        QVERIFY(FindChildNode(root, "x").FirstChild().IsElement()); // the last x
        QCOMPARE(GetChildText(TXmlNode(), "x"), std::string());
        // GetChildText uses the last x, whose first child is the element y, so there is no leading
        // text; z has no children and missing is absent, and all give an empty string.
        QCOMPARE(GetChildText(root, "x"), std::string());
        QCOMPARE(GetChildText(root, "z"), std::string());
        QCOMPARE(GetChildText(root, "missing"), std::string());
        // With two publishers the last one's text is returned.
        QCOMPARE(GetChildText(GetPublishInfo(root), "publisher"), std::string("P2"));
        QVERIFY(GetTitleInfo(root));
        QCOMPARE(GetTitleInfo(root).Name(), std::string("title-info"));
        // GetTitleInfo on a null node gives a null node, and GetPublishInfo finds nothing under x,
        // which holds no publish-info.
        QVERIFY(!GetTitleInfo(TXmlNode()));
        QVERIFY(!GetPublishInfo(FindChildNode(root, "x")));
    }
};

QTEST_GUILESS_MAIN(TestTitleInfo)
#include "test_title_info.moc"
