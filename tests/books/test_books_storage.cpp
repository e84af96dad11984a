/*
 * Tests how the book catalogue goes into the configuration file and comes back out. The file
 * writer turns each TBookItem into indented XML lines, escapes values and leaves out paths it
 * cannot store. SameStamp and the text form of a TDateTime decide whether a stored entry still
 * fits the file a scan found. TBookItem::CreateFromStored then either keeps the stored texts or
 * reads the file again. Full runs save through dmParams->SaveConfig, drop the globals, load again
 * and save once more. Every slot runs between init and cleanup, which give it its own TGlobals.
 */
#include "books/lirvel_books_storage.h"
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_xml.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// 13 May 2011 14:30:00, as the scan would find it, and its text form.
const TDateTime Stamp = EncodeDateTime(2011, 5, 13, 14, 30, 0);
// One second as a fraction of a day, because a TDateTime counts days: 1/86400, about 0.0000115741.
const double Second = 1.0 / 86400.0;

// A book with only a path and a stamp set, so that every other field keeps its default and any
// line it writes comes from the test alone.
std::unique_ptr<TBookItem> MakeBook(const std::string& path, TDateTime changed)
{
    auto book = std::make_unique<TBookItem>();
    book->File.FileName = path;
    book->File.Changed = changed;
    return book;
}

// Turns the std::string lines into a QStringList, so that QCOMPARE can compare them and print the
// texts when they differ.
QStringList Lines(const TStringList& lines)
{
    QStringList result;
    for (const std::string& line : lines)
        result << QString::fromStdString(line);
    return result;
}

// The lines of one book only, without the BooksList lines around it. That is why the expected
// lines of this kind start at a four-space indent.
TStringList WrittenLines(const TBookItem& book)
{
    TStringList lines;
    book.WriteBook(lines);
    return lines;
}

// A stored Book element as the configuration file holds it.
struct TStored
{
    // Parses the given text and keeps the document; Element returns its root, the Book element
    // itself.
    explicit TStored(const std::string& xml) : Doc(TXmlDocument::ParseMemory(xml)) {}
    TXmlNode Element() const { return Doc->DocumentElement(); }
    std::unique_ptr<TXmlDocument> Doc;
};

// A file entry with the path and stamp that a folder scan would hand to CreateFromStored.
TFilesListItem Scanned(const std::string& path, TDateTime changed)
{
    TFilesListItem item;
    item.FileName = path;
    item.Changed = changed;
    return item;
}

// The file's modification time in whole seconds, as the scan would see it. A failed stat gives 0,
// and a stored 0 never counts as the same stamp (see sameStamp_data), so such a book would be read
// again.
TDateTime FileStamp(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return UnixTimeToDateTime(st.st_mtime);
}

} // namespace

class TestBooksStorage : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void emptyListWritesTheSectionOnly();
    void bookIsWrittenLineByLine();
    void emptyValuesStillWriteTheirLines();
    void valuesAreEscaped();
    void pathThatCannotBeStoredIsLeftOut_data();
    void pathThatCannotBeStoredIsLeftOut();

    void sameStamp_data();
    void sameStamp();
    void everySecondMatchesItsStoredText_data();
    void everySecondMatchesItsStoredText();

    void storedMarks_data();
    void storedMarks();
    void storedTextsAreTakenAsTheyAre();
    void changedStampReadsTheFileAgain_data();
    void changedStampReadsTheFileAgain();
    void changedStampOnAFileThatIsNoBookKeepsTheMarks();
    void changedStampOnAnUnreadableFileFails();

    void restartReadsEveryBookBackIdentical();
    void blanksInTextsReadBackExactly_data();
    void blanksInTextsReadBackExactly();

  private:
    // The next start: fresh modules that load the file written.
    void NextRun(const std::string& config);

    std::unique_ptr<TGlobals> FGlobals;
};

// Each slot gets its own TGlobals, which cleanup destroys again.
void TestBooksStorage::init()
{
    FGlobals = std::make_unique<TGlobals>();
}

// The old globals are destroyed before the new ones are built, so two sets never exist side by
// side. Only the new dmParams is then pointed at the file and loads it.
void TestBooksStorage::NextRun(const std::string& config)
{
    FGlobals.reset();
    FGlobals = std::make_unique<TGlobals>();
    dmParams->ConfigFileName = config;
    dmParams->LoadConfig();
}

void TestBooksStorage::cleanup()
{
    FGlobals.reset();
}

// With no books, only the opening and closing BooksList lines are written, each indented by two
// spaces.
void TestBooksStorage::emptyListWritesTheSectionOnly()
{
    TStringList lines;
    dmBooks->WriteBooksList(lines);
    QCOMPARE(Lines(lines), (QStringList{"  <BooksList>", "  </BooksList>"}));
}

// Stamp is written as 40676.6041666667: day 40676, plus 14:30 as 14.5/24 = 0.6041666… of a day,
// cut to ten decimals. IsFavorite is written as True and BookState as the name of its enum value.
void TestBooksStorage::bookIsWrittenLineByLine()
{
    auto book = MakeBook("/home/u/Книги/Пикник.fb2.zip", Stamp);
    book->BookName = "Пикник на обочине";
    book->Genres = {"sf", "adventure"};
    book->AuthorShort = {"Стругацкий Аркадий"};
    book->AuthorLong = {"Стругацкий Аркадий Натанович"};
    book->SerieName = "Миры";
    book->SerieBook = "3";
    book->IsFavorite = true;
    book->BookState = bsRead;
    dmBooks->Books->Add(std::move(book));

    TStringList lines;
    dmBooks->WriteBooksList(lines);
    QCOMPARE(Lines(lines), (QStringList{
                               "  <BooksList>",
                               R"(    <Book File="/home/u/Книги/Пикник.fb2.zip" Changed="40676.6041666667">)",
                               "      <BookName>Пикник на обочине</BookName>",
                               "      <genre>sf</genre>",
                               "      <genre>adventure</genre>",
                               "      <AuthorShort>Стругацкий Аркадий</AuthorShort>",
                               "      <AuthorLong>Стругацкий Аркадий Натанович</AuthorLong>",
                               "      <SerieName>Миры</SerieName>",
                               "      <SerieBook>3</SerieBook>",
                               "      <IsFavorite>True</IsFavorite>",
                               "      <BookState>bsRead</BookState>",
                               "    </Book>",
                               "  </BooksList>",
                           }));
    // Two section lines plus eleven book lines: the Book tag, BookName, two genre lines, one line
    // for each of the other five fields, and the closing tag.
    QCOMPARE(lines.size(), std::size_t(2 + 11));
}

void TestBooksStorage::emptyValuesStillWriteTheirLines()
{
    // At midnight the stamp has no fraction, so the text is the bare day number 40676.
    const auto book = MakeBook("/b/x.fb2", EncodeDateTime(2011, 5, 13));
    // A value outside the named states, which must come out as bsNone.
    book->BookState = static_cast<TBookState>(7);
    // Empty lists write no lines at all, while BookName, SerieName, SerieBook, IsFavorite and
    // BookState are always written, even when empty. A bare book is therefore seven lines.
    QCOMPARE(Lines(WrittenLines(*book)), (QStringList{
                                             R"(    <Book File="/b/x.fb2" Changed="40676">)",
                                             "      <BookName></BookName>",
                                             "      <SerieName></SerieName>",
                                             "      <SerieBook></SerieBook>",
                                             "      <IsFavorite>False</IsFavorite>",
                                             "      <BookState>bsNone</BookState>",
                                             "    </Book>",
                                         }));
}

void TestBooksStorage::valuesAreEscaped()
{
    const auto book = MakeBook(R"(/b/"Tom" & <Jerry>.fb2)", Stamp);
    book->BookName = R"(Tom & Jerry <1> "q")";
    book->Genres = {"a&b"};
    book->AuthorShort = {"<x>"};
    book->AuthorLong = {"y > z"};
    book->SerieName = "&amp;";
    // &, < and > are escaped everywhere, but the double quote only inside the File attribute: the
    // BookName keeps "q" as it is.
    const QStringList lines = Lines(WrittenLines(*book));
    QCOMPARE(
        lines.value(0),
        QString(
            R"(    <Book File="/b/&quot;Tom&quot; &amp; &lt;Jerry&gt;.fb2" Changed="40676.6041666667">)"));
    QCOMPARE(lines.value(1), QString(R"(      <BookName>Tom &amp; Jerry &lt;1&gt; "q"</BookName>)"));
    QCOMPARE(lines.value(2), QString("      <genre>a&amp;b</genre>"));
    QCOMPARE(lines.value(3), QString("      <AuthorShort>&lt;x&gt;</AuthorShort>"));
    QCOMPARE(lines.value(4), QString("      <AuthorLong>y &gt; z</AuthorLong>"));
    // The text is escaped as it stands, so an already escaped &amp; becomes &amp;amp; and reads
    // back as the five characters it was.
    QCOMPARE(lines.value(5), QString("      <SerieName>&amp;amp;</SerieName>"));

    // Blanks other than the space would be changed into spaces by the reader inside an attribute.
    const auto tabbed = MakeBook("/b/a\tb\nc\rd.fb2", Stamp);
    // Tab, line feed and carriage return in the attribute become the character references &#9;,
    // &#10; and &#13;.
    QCOMPARE(Lines(WrittenLines(*tabbed)).value(0),
             QString(R"(    <Book File="/b/a&#9;b&#10;c&#13;d.fb2" Changed="40676.6041666667">)"));
}

void TestBooksStorage::pathThatCannotBeStoredIsLeftOut_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("stored");
    QTest::newRow("Cyrillic in UTF-8") << QByteArray("/b/Книга.fb2") << true;
    QTest::newRow("four-byte character") << QByteArray("/b/\xF0\x9F\x93\x96.fb2") << true;
    QTest::newRow("Windows-1251 name") << QByteArray("/b/\xCA\xED\xE8\xE3\xE0.fb2") << false;
    QTest::newRow("cut sequence") << QByteArray("/b/\xD0.fb2") << false;
    QTest::newRow("overlong form") << QByteArray("/b/\xC0\xAF.fb2") << false;
    QTest::newRow("surrogate") << QByteArray("/b/\xED\xA0\x80.fb2") << false;
    QTest::newRow("control character") << QByteArray("/b/\x01.fb2") << false;
}

// A file name that is not UTF-8 would make the whole configuration file unreadable.
void TestBooksStorage::pathThatCannotBeStoredIsLeftOut()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, stored);
    // A valid first book is always written, so the case is visible as the second book being there
    // or gone.
    dmBooks->Books->Add(MakeBook("/b/first.fb2", Stamp));
    dmBooks->Books->Add(MakeBook(path.toStdString(), Stamp));
    TStringList lines;
    dmBooks->WriteBooksList(lines);
    // Seven lines per bare book: 16 lines when the second path is kept, 9 when it is dropped.
    QCOMPARE(lines.size(), std::size_t(stored ? 2 + 2 * 7 : 2 + 7));

    // The lines carry no declaration of their own; this one makes the parser read the bytes as
    // UTF-8.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (const std::string& line : lines)
        text += line + "\n";
    const auto doc = TXmlDocument::ParseMemory(text);
    QVERIFY(doc);
    // The second Book element must give back the exact bytes of the path.
    if (stored)
        QCOMPARE(doc->DocumentElement().FirstChild().NextSibling().Attribute("File"), path.toStdString());
}

void TestBooksStorage::sameStamp_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("current");
    QTest::addColumn<bool>("same");
    QTest::newRow("stored text of 13 May 2011 14:30:00")
        << TextToDateTime("40676.6041666667") << Stamp << true;
    QTest::newRow("identical") << Stamp << Stamp << true;
    // A stored 0 stands for no stamp and never matches, not even a file stamp of 0.
    QTest::newRow("stored 0") << 0.0 << Stamp << false;
    QTest::newRow("stored 0, file at day zero") << 0.0 << 0.0 << false;
    // TextToDateTime of an empty text must not yield a stamp that matches.
    QTest::newRow("stored empty text") << TextToDateTime("") << Stamp << false;
    QTest::newRow("one second later") << Stamp + Second << Stamp << false;
    QTest::newRow("one second earlier") << Stamp - Second << Stamp << false;
    // The comparison is by whole seconds: 0.4 s apart rounds to the same second, 0.6 s rounds to
    // the next one.
    QTest::newRow("0.4 s apart: same second") << Stamp + 0.4 * Second << Stamp << true;
    QTest::newRow("0.6 s apart: next second") << Stamp + 0.6 * Second << Stamp << false;
    QTest::newRow("one day later") << Stamp + 1 << Stamp << false;
    // A value before day zero still matches itself; only 0 is excluded.
    QTest::newRow("before day zero") << -1.25 << -1.25 << true;
    QTest::newRow("wild stored value") << 1e300 << Stamp << false;
}

void TestBooksStorage::sameStamp()
{
    QFETCH(double, stored);
    QFETCH(double, current);
    QFETCH(bool, same);
    QCOMPARE(SameStamp(stored, current), same);
}

void TestBooksStorage::everySecondMatchesItsStoredText_data()
{
    QTest::addColumn<QDate>("day");
    QTest::newRow("31 December 1999") << QDate(1999, 12, 31);
    QTest::newRow("13 May 2011") << QDate(2011, 5, 13);
    QTest::newRow("29 February 2024") << QDate(2024, 2, 29);
    QTest::newRow("1 January 2038") << QDate(2038, 1, 1);
}

// Every unchanged file must find its stored stamp again, whatever second it was written in and
// however the stamp of that second was computed: truncated to the hundred-millionth of a day, the
// text form of one computation and another computation fall apart for a few hundred seconds a day.
void TestBooksStorage::everySecondMatchesItsStoredText()
{
    QFETCH(QDate, day);
    // Days since 30 December 1899, day 0 of TDateTime; for 13 May 2011 this gives 40676.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(day));
    int mismatches = 0;
    // All 86400 seconds of the day are tried. Mismatches are counted rather than failing at once,
    // so one QCOMPARE reports the total.
    for (int s = 0; s < 86400; ++s) {
        // Three computations of the same second that can differ in their last bits. For s = 52200
        // each is meant to be about 40676.6041666667.
        const TDateTime forms[] = {
            EncodeDateTime(day.year(), day.month(), day.day(), s / 3600, s / 60 % 60, s % 60),
            // from seconds since 1 January 1970, day 25569
            ((days - 25569) * 86400.0 + s) / 86400.0 + 25569,
            days + (s * 1000.0) / 86400000.0,
        };
        for (const TDateTime written : forms) {
            // Each form goes through its stored text and back, as a save and a later load would
            // do.
            const TDateTime stored = TextToDateTime(DateTimeToText(written));
            // The stored stamp must match every form of its own second and must match neither
            // neighbouring second.
            for (const TDateTime scanned : forms)
                if (!SameStamp(stored, scanned) || SameStamp(stored, scanned + Second) ||
                    SameStamp(stored, scanned - Second))
                    ++mismatches;
        }
    }
    QCOMPARE(mismatches, 0);
}

void TestBooksStorage::storedMarks_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<int>("state");
    // Only the exact element names are read. In the rows below, True in any letter case and any
    // decimal number whose digits are not all zero count as favourite; everything else does not.
    QTest::newRow("True") << "<IsFavorite>True</IsFavorite><BookState>bsDone</BookState>" << true
                          << int(bsDone);
    QTest::newRow("true in small letters") << "<IsFavorite>true</IsFavorite>" << true << int(bsNone);
    QTest::newRow("TRUE") << "<IsFavorite>TRUE</IsFavorite>" << true << int(bsNone);
    QTest::newRow("digit 1") << "<IsFavorite>1</IsFavorite>" << true << int(bsNone);
    QTest::newRow("minus 1") << "<IsFavorite>-1</IsFavorite>" << true << int(bsNone);
    QTest::newRow("digit 0") << "<IsFavorite>0</IsFavorite>" << false << int(bsNone);
    QTest::newRow("False") << "<IsFavorite>False</IsFavorite>" << false << int(bsNone);
    QTest::newRow("yes") << "<IsFavorite>yes</IsFavorite>" << false << int(bsNone);
    QTest::newRow("empty") << "<IsFavorite></IsFavorite>" << false << int(bsNone);
    QTest::newRow("Truex") << "<IsFavorite>Truex</IsFavorite>" << false << int(bsNone);
    // Decimal: digits with an optional sign, fraction and exponent, nothing else.
    for (const char* text : {"2.5", "+1", "-0.5", ".5", "5.", "1e5", "1E-3", "007", "1e999", "1e-999"})
        QTest::newRow(text) << QString("<IsFavorite>%1</IsFavorite>").arg(text) << true << int(bsNone);
    // Zero in any spelling counts as false, and so do forms that are not plain decimal: nan, inf,
    // hex, a lone dot, a trailing blank, a comma, a repeated sign.
    for (const char* text : {"nan",      "NaN",   "-nan", "nan(1)", "inf",   "-inf",  "INF", "infinity",
                             "Infinity", "0x1p3", "0x10", "0.0",    "-0",    "+0e10", "000", ".",
                             "e5",       "1e",    "1e+",  "--1",    "1.2.3", "1,5",   "1 ",  "١"})
        QTest::newRow(text) << QString("<IsFavorite>%1</IsFavorite>").arg(text) << false << int(bsNone);
    // With a repeated IsFavorite, the last one decides.
    QTest::newRow("last one counts") << "<IsFavorite>True</IsFavorite><IsFavorite>False</IsFavorite>" << false
                                     << int(bsNone);
    // The state name is matched without regard to letter case, but the text is not trimmed: a
    // leading blank gives bsNone.
    QTest::newRow("bsread in small letters") << "<BookState>bsread</BookState>" << false << int(bsRead);
    QTest::newRow("bsEdit") << "<BookState>bsEdit</BookState>" << false << int(bsEdit);
    QTest::newRow("unknown word") << "<BookState>reading</BookState>" << false << int(bsNone);
    QTest::newRow("leading blank") << "<BookState> bsRead</BookState>" << false << int(bsNone);
    QTest::newRow("neither element") << "" << false << int(bsNone);
    QTest::newRow("names are case-sensitive")
        << "<isfavorite>True</isfavorite><bookstate>bsRead</bookstate>" << false << int(bsNone);
}

void TestBooksStorage::storedMarks()
{
    QFETCH(QString, children);
    QFETCH(bool, favorite);
    QFETCH(int, state);
    // Changed equals Stamp, the stamp of the scanned item, so the values come from the stored
    // element and the file is not opened.
    const TStored stored(R"(<Book File="/b/x.fb2" Changed="40676.6041666667">)" + children.toStdString() +
                         "</Book>");
    const auto book = TBookItem::CreateFromStored(stored.Element(), Scanned("/b/x.fb2", Stamp));
    QCOMPARE(book->IsFavorite, favorite);
    QCOMPARE(int(book->BookState), state);
}

void TestBooksStorage::storedTextsAreTakenAsTheyAre()
{
    // Written in an odd order, with repeats and with children that are not read; the file itself is
    // never opened, as its stamp matches (it does not even exist).
    const TStored stored(R"(<Book Changed="40676.6041666667" File="/nowhere/x.fb2">
      <SerieBook>7</SerieBook>
      <genre>sf</genre>
      <AuthorLong>Иванов Иван Иванович</AuthorLong>
      <BookName>first</BookName>
      <Genre>not a genre</Genre>
      <genre>adventure</genre>
      <AuthorShort> </AuthorShort>
      <AuthorShort>Иванов Иван</AuthorShort>
      <Annotation>never read</Annotation>
      <BookName>unknown</BookName>
      <genre/>
      <SerieName><b>inner</b> text</SerieName>
    </Book>)");
    // File and Changed are taken from the scanned item, not from the attributes.
    const auto book = TBookItem::CreateFromStored(stored.Element(), Scanned("/nowhere/x.fb2", Stamp));
    QCOMPARE(book->File.FileName, std::string("/nowhere/x.fb2"));
    QCOMPARE(book->File.Changed, Stamp);
    // For BookName the last element wins.
    QCOMPARE(book->BookName, std::string("unknown"));
    // Genres add up across repeats. Genre with a capital letter is another element, and an empty
    // genre is not added.
    QCOMPARE(book->Genres, (TStringList{"sf", "adventure"}));
    // The AuthorShort holding a single blank is not added.
    QCOMPARE(book->AuthorShort, (TStringList{"Иванов Иван"}));
    QCOMPARE(book->AuthorLong, (TStringList{"Иванов Иван Иванович"}));
    // An element that holds a child element is read as empty, not as its inner text.
    QCOMPARE(book->SerieName, std::string());
    QCOMPARE(book->SerieBook, std::string("7"));
    QVERIFY(book->Annotation.empty());

    // Stored empty, it comes back empty: no defaults.
    const TStored empty(R"(<Book File="/nowhere/y.fb2" Changed="40676.6041666667"/>)");
    const auto bare = TBookItem::CreateFromStored(empty.Element(), Scanned("/nowhere/y.fb2", Stamp));
    QVERIFY(bare->BookName.empty());
    QVERIFY(bare->Genres.empty());
    QVERIFY(bare->AuthorShort.empty());
    QVERIFY(bare->AuthorLong.empty());
}

void TestBooksStorage::changedStampReadsTheFileAgain_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::newRow("another stamp") << R"(Changed="40000.5")";
    // One second after Stamp, which must not count as the same second.
    QTest::newRow("one second off") << R"(Changed="40676.6041782407")";
    QTest::newRow("no stamp") << "";
    QTest::newRow("empty stamp") << R"(Changed="")";
    QTest::newRow("malformed stamp") << R"(Changed="13.05.2011")";
    QTest::newRow("stamp 0") << R"(Changed="0")";
}

void TestBooksStorage::changedStampReadsTheFileAgain()
{
    QFETCH(QString, attributes);
    const std::string path = TestData("storage/changed.fb2");
    // File holds a different path on purpose: the path of the result comes from the scan.
    const TStored stored("<Book " + attributes.toStdString() + R"( File="x">
      <BookName>Старое название</BookName><genre>other</genre>
      <AuthorShort>Старый Автор</AuthorShort><AuthorLong>Старый Автор А</AuthorLong>
      <SerieName>Старая</SerieName><SerieBook>1</SerieBook>
      <IsFavorite>True</IsFavorite><BookState>bsEdit</BookState></Book>)");
    const auto book = TBookItem::CreateFromStored(stored.Element(), Scanned(path, Stamp));
    QCOMPARE(book->File.FileName, path);
    QCOMPARE(book->File.Changed, Stamp);
    QCOMPARE(book->BookName, std::string("Новое название"));
    // The texts are those of the file read again, with the genres in the file's own order.
    QCOMPARE(book->Genres, (TStringList{"adventure", "sf"}));
    QCOMPARE(book->AuthorShort, (TStringList{"Новикова Анна"}));
    QCOMPARE(book->AuthorLong, (TStringList{"Новикова Анна Петровна"}));
    QCOMPARE(book->SerieName, std::string("Новая серия"));
    QCOMPARE(book->SerieBook, std::string("2"));
    // The marks are not reset by reading the file again: IsFavorite and BookState keep their
    // stored values.
    QCOMPARE(book->IsFavorite, true);
    QCOMPARE(book->BookState, bsEdit);
}

void TestBooksStorage::changedStampOnAFileThatIsNoBookKeepsTheMarks()
{
    const TStored stored(R"(<Book File="x" Changed="40000"><BookName>Старое</BookName><genre>sf</genre>
      <IsFavorite>1</IsFavorite><BookState>bsRead</BookState></Book>)");
    const auto book =
        TBookItem::CreateFromStored(stored.Element(), Scanned(TestData("storage/not_a_book.fb2"), Stamp));
    // The stored texts are dropped even though the file gave none to replace them, while the marks
    // stay.
    QVERIFY(book->BookName.empty());
    QVERIFY(book->Genres.empty());
    QVERIFY(book->AuthorShort.empty());
    QCOMPARE(book->IsFavorite, true);
    QCOMPARE(book->BookState, bsRead);
}

void TestBooksStorage::changedStampOnAnUnreadableFileFails()
{
    const TStored stored(R"(<Book File="x" Changed="40000"><BookName>Старое</BookName></Book>)");
    // A file that cannot be read makes CreateFromStored throw instead of returning a book.
    QVERIFY_THROWS_EXCEPTION(
        std::exception,
        TBookItem::CreateFromStored(stored.Element(), Scanned(TestData("storage/missing.fb2"), Stamp)));
}

// The end-to-end path: the catalogue written at the end of one run is the catalogue of the next,
// as long as the files have not changed.
void TestBooksStorage::restartReadsEveryBookBackIdentical()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.filePath("Книги").toStdString();
    const std::string config = dir.filePath("lirvel.xml").toStdString();
    // None of them is an FB2 document: had any been read again, its texts would be gone.
    const std::string names[] = {R"(Том "1" & <2>.fb2)", "unknown.fb2.zip", "empty.fb2"};
    // The first name needs escaping in the File attribute; the other two are left with no stored
    // texts or only some.
    for (const std::string& name : names)
        WriteTestFile(folder + "/" + name, "not a book");

    dmParams->Folders = {folder};
    dm_files->ScanFolder(folder);
    // The scan has to find all three files before the catalogue is built from them.
    QCOMPARE(dm_files->Count(), 3);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // With the file's own stamp, each entry matches at the next start, so the stored texts are
        // kept.
        auto book = MakeBook(path, FileStamp(path));
        if (name == names[0]) {
            book->BookName = "Tom & Jerry <1>";
            book->Genres = {"sf", "adventure"};
            // A trailing blank in an author is kept, unlike an entry that is only a blank.
            book->AuthorShort = {"Иванов Иван", "Петров "};
            book->AuthorLong = {"Иванов Иван Иванович", "Петров  "};
            book->SerieName = "A & B";
            book->SerieBook = "12";
            book->IsFavorite = true;
            book->BookState = bsEdit;
        } else if (name == names[1]) {
            book->BookName = "unknown";
            book->Genres = {"other"};
            book->BookState = bsDone;
        }
        dmBooks->Books->Add(std::move(book));
    }
    dm_files->Clear();
    dmParams->ConfigFileName = config;
    dmParams->SaveConfig();
    const std::string written = ReadTestFile(config);

    // The next run.
    NextRun(config);
    QCOMPARE(dmBooks->Count(), 3);
    // After the load, the host's counter has reached its maximum of 3, one step per book.
    QCOMPARE(FGlobals->Host.Max, 3);
    QCOMPARE(FGlobals->Host.Position, 3);

    const TBookItem* first = dmBooks->Items(0);
    QCOMPARE(first->File.FileName, folder + "/" + names[0]);
    QCOMPARE(first->BookName, std::string("Tom & Jerry <1>"));
    QCOMPARE(first->Genres, (TStringList{"sf", "adventure"}));
    QCOMPARE(first->AuthorShort, (TStringList{"Иванов Иван", "Петров "}));
    QCOMPARE(first->AuthorLong, (TStringList{"Иванов Иван Иванович", "Петров  "}));
    QCOMPARE(first->SerieName, std::string("A & B"));
    QCOMPARE(first->SerieBook, std::string("12"));
    QCOMPARE(first->IsFavorite, true);
    QCOMPARE(first->BookState, bsEdit);
    QCOMPARE(dmBooks->Items(1)->BookName, std::string("unknown"));
    QCOMPARE(dmBooks->Items(1)->BookState, bsDone);
    QVERIFY(dmBooks->Items(2)->BookName.empty());
    QVERIFY(dmBooks->Items(2)->Genres.empty());

    // And it is written again exactly as before.
    dmParams->SaveConfig();
    // Saving the loaded catalogue again must give the same bytes as the first save.
    QCOMPARE(QByteArray::fromStdString(ReadTestFile(config)), QByteArray::fromStdString(written));
}

void TestBooksStorage::blanksInTextsReadBackExactly_data()
{
    QTest::addColumn<QByteArray>("blanks");
    QTest::newRow("carriage return") << QByteArray("\r");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("line feed") << QByteArray("\n");
    QTest::newRow("tab") << QByteArray("\t");
    QTest::newRow("LF CR and tabs") << QByteArray("\t\n\r\t");
}

// Every text the configuration holds, each with the blanks inside, at its start and at its end:
// written, read at the next start, and written once more unchanged.
void TestBooksStorage::blanksInTextsReadBackExactly()
{
    QFETCH(QByteArray, blanks);
    const std::string b = blanks.toStdString();
    // For a tab and the word sf this gives "\tsf\tsf\t": blanks at the start, in the middle and at
    // the end.
    const auto text = [&b](const std::string& word) { return b + word + b + word + b; };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blanks go into the folder and file names as well, so they must survive the File
    // attribute and the folder list.
    const std::string folder = dir.filePath("Книги").toStdString() + text("полка");
    const std::string path = folder + "/" + text("книга") + ".fb2";
    WriteTestFile(path, "not a book");
    const std::string config = dir.filePath("lirvel.xml").toStdString();

    dmParams->ConfigFileName = config;
    // The reader path is a further stored text, checked the same way.
    dmParams->ExeReader = "/opt/" + text("reader");
    dmParams->Folders = {folder};
    auto book = MakeBook(path, FileStamp(path));
    book->BookName = text("Название");
    book->Genres = {text("sf")};
    book->AuthorShort = {text("Иванов")};
    book->AuthorLong = {text("Иванов Иван")};
    book->SerieName = text("Серия");
    book->SerieBook = text("1");
    dmBooks->Books->Add(std::move(book));
    dmParams->SaveConfig();
    const std::string written = ReadTestFile(config);

    NextRun(config);
    QCOMPARE(dmParams->ExeReader, "/opt/" + text("reader"));
    QCOMPARE(dmParams->Folders, std::vector<std::string>{folder});
    QCOMPARE(dmBooks->Count(), 1);
    const TBookItem* read = dmBooks->Items(0);
    QCOMPARE(read->File.FileName, path);
    QCOMPARE(read->BookName, text("Название"));
    QCOMPARE(read->Genres, TStringList{text("sf")});
    QCOMPARE(read->AuthorShort, TStringList{text("Иванов")});
    QCOMPARE(read->AuthorLong, TStringList{text("Иванов Иван")});
    QCOMPARE(read->SerieName, text("Серия"));
    QCOMPARE(read->SerieBook, text("1"));
    dmParams->SaveConfig();
    // After the round trip, the second save must match the first byte for byte.
    QCOMPARE(QByteArray::fromStdString(ReadTestFile(config)), QByteArray::fromStdString(written));
}

// The tests need no GUI, so QTest runs them without a GUI application.
QTEST_GUILESS_MAIN(TestBooksStorage)
#include "test_books_storage.moc"
