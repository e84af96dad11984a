/*
 * Checks the generated demo library in three ways. A whole start over 40 books must show every
 * top-level group, catalogue each book and none of the four broken files, load covers and
 * annotations, and keep the favourite and state marks through the first save. Loading into a bare
 * tree with today pinned to a chosen date checks which "new books" bands appear on each kind of
 * calendar day. Generating with the same seed twice must give the same names, configuration and
 * plain book files, and writing into a folder that already holds a library must throw.
 */
#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "demo_library.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <set>

namespace {

// The first child whose caption matches, or null when there is none.
const TTreeRow* Group(const TTreeRow* parent, const char* caption)
{
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->Child(i)->Caption() == caption)
            return parent->Child(i);
    return nullptr;
}

// Overlapping matches count, since each search starts one character past the last match.
int Occurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The top-level groups in the order the tree must show them.
const QStringList AllGroups{"Избранные", "Новые", "Читаемые", "В работе", "Авторы", "Жанры", "Серии"};

} // namespace

class TestDemoLibrary : public QObject
{
    Q_OBJECT
  private slots:
    void firstStartShowsTheWholeLibrary();
    void newBooksFillEveryBandTheCalendarAllows_data();
    void newBooksFillEveryBandTheCalendarAllows();
    void sameSeedSameLibrary();
};

// The program's own start over the demo, as `make demo` runs it: every group, every kind of book,
// covers that decode, and the marks kept through the first save.
void TestDemoLibrary::firstStartShowsTheWholeLibrary()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TDemoOptions options;
    options.Books = 40;
    const TDemoLibrary library = WriteDemoLibrary(dir.path().toStdString(), options);
    const std::string written = ReadTestFile(library.Config);

    std::vector<std::string> reports;
    // The executable path points into the demo folder, where the generated configuration lies.
    SetExecutablePathProvider([&] { return dir.filePath("lirvel").toStdString(); });
    SetErrorReporter([&](const std::string& message) { reports.push_back(message); });
    StartApplication();
    QVERIFY(!ApplicationTerminated);
    // The first report is printed on failure; an empty string is passed when there is none.
    QVERIFY2(reports.empty(), reports.empty() ? "" : reports[0].c_str());

    const TTreeRow* root = MainForm->TreeList()->Root();
    QCOMPARE(ChildCaptions(root), AllGroups);
    QVERIFY(ChildCaptions(Group(root, "Новые")).contains("Сегодня"));

    // Every book is catalogued, and none of the files that are no books.
    QCOMPARE(dmBooks->Count(), int(library.Books.size()));
    // The four broken files exist on disk but none may be catalogued.
    QCOMPARE(library.Broken.size(), std::size_t(4));
    std::set<std::string> catalogued;
    for (int i = 0; i < dmBooks->Count(); ++i)
        catalogued.insert(dmBooks->Items(i)->File.FileName);
    for (const std::string& book : library.Books)
        QVERIFY2(catalogued.contains(book), book.c_str());
    for (const std::string& broken : library.Broken) {
        QVERIFY2(QFileInfo::exists(QString::fromStdString(broken)), broken.c_str());
        QVERIFY2(!catalogued.contains(broken), broken.c_str());
    }

    int zipped = 0, cp1251 = 0, severalAuthors = 0, covers = 0;
    // One capitalised Cyrillic word followed by lower-case words, each separated by one space.
    const QRegularExpression russian("^[А-ЯЁ][а-яё]+( [а-яё]+)*$");
    for (int i = 0; i < dmBooks->Count(); ++i) {
        TBookItem& book = *dmBooks->Items(i);
        const std::string& path = book.File.FileName;
        QVERIFY2(russian.match(QString::fromStdString(book.BookName)).hasMatch(), book.BookName.c_str());
        zipped += path.ends_with(".zip");
        // Zip archives are skipped, as their bytes are compressed; a plain file counts when its
        // XML declaration names windows-1251.
        if (!path.ends_with(".zip") &&
            ReadTestFile(path).starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\""))
            ++cp1251;
        severalAuthors += book.AuthorShort.size() > 1;
        // Only the first six books are read in full; each needs a cover that decodes and is taller
        // than it is wide, and an annotation.
        if (i < 6) {
            book.LoadDescription();
            QVERIFY2(!book.CoverPicture.isNull(), path.c_str());
            QVERIFY(book.CoverPicture.height() > book.CoverPicture.width());
            QVERIFY(!book.Annotation.empty());
            ++covers;
        }
    }
    QVERIFY(zipped >= 1);
    QVERIFY(cp1251 >= 1);
    QVERIFY2(severalAuthors >= 3, QByteArray::number(severalAuthors));
    QCOMPARE(covers, 6);
    int longSeries = 0;
    const TTreeRow* series = Group(root, "Серии");
    for (int i = 0; i < series->ChildCount(); ++i)
        longSeries += series->Child(i)->ChildCount() >= 2;
    QVERIFY2(longSeries >= 2, QByteArray::number(longSeries));

    MainForm->close();
    // FinishApplication must report success, meaning the save went through.
    QVERIFY(FinishApplication());
    SetErrorReporter({});
    SetExecutablePathProvider({});
    // Each book was read from its file and kept its marks, which the first save stores.
    const std::string saved = ReadTestFile(library.Config);
    for (const char* mark : {"<IsFavorite>True</IsFavorite>", "<BookState>bsRead</BookState>",
                             "<BookState>bsEdit</BookState>", "<BookState>bsDone</BookState>"}) {
        // Each mark must appear in the written configuration, and the save must keep the same
        // number of each.
        QVERIFY2(Occurrences(written, mark) > 0, mark);
        QCOMPARE(Occurrences(saved, mark), Occurrences(written, mark));
    }
}

void TestDemoLibrary::newBooksFillEveryBandTheCalendarAllows_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("bands");
    // The five bands under the new-books group, in the order the tree shows them.
    const QStringList all{"Сегодня", "Вчера", "На этой неделе", "На прошлой неделе", "В этом месяце"};
    QTest::newRow("Wednesday the 15th") << QDateTime(QDate(2024, 5, 15), QTime(14, 0)) << all;
    QTest::newRow("New Year's Eve, a Thursday: the week runs into January")
        << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << all;
    // On the 1st, just after midnight, every earlier day lies in the previous month, so only the
    // today band is present.
    QTest::newRow("the 1st, a Monday, just after midnight")
        << QDateTime(QDate(2024, 7, 1), QTime(0, 0, 1)) << QStringList{"Сегодня"};
    QTest::newRow("the 1st, a Sunday") << QDateTime(QDate(2024, 9, 1), QTime(9, 0)) << QStringList{"Сегодня"};
    QTest::newRow("the 2nd, a Tuesday")
        << QDateTime(QDate(2024, 7, 2), QTime(10, 0)) << QStringList{"Сегодня", "Вчера"};
    QTest::newRow("Sunday the 3rd: the week began in the month before")
        << QDateTime(QDate(2024, 3, 3), QTime(10, 0)) << QStringList{"Сегодня", "Вчера", "На этой неделе"};
    QTest::newRow("Monday the 8th: yesterday was last week")
        << QDateTime(QDate(2024, 7, 8), QTime(10, 0)) << QStringList{"Сегодня", "Вчера", "На прошлой неделе"};
    QTest::newRow("Wednesday the 10th: the month began last week")
        << QDateTime(QDate(2024, 1, 10), QTime(10, 0))
        << QStringList{"Сегодня", "Вчера", "На этой неделе", "На прошлой неделе"};
}

// The load over a demo generated on a given day, with the tree's today that day.
void TestDemoLibrary::newBooksFillEveryBandTheCalendarAllows()
{
    QFETCH(QDateTime, now);
    QFETCH(QStringList, bands);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TDemoOptions options;
    options.Books = 30;
    options.Now = now;
    const TDemoLibrary library = WriteDemoLibrary(dir.path().toStdString(), options);

    // No main window here: LoadConfig fills this bare tree, and today is pinned to the row's date.
    TGlobals globals;
    TTreeList tree;
    globals.Host.Tree = &tree;
    globals.Host.TodayDate = now.date();
    dmParams->ConfigFileName = library.Config;
    dmParams->LoadConfig();
    QCOMPARE(ChildCaptions(tree.Root()), AllGroups);
    QCOMPARE(ChildCaptions(Group(tree.Root(), "Новые")), bands);
    // A few books in each band; the others are older. None is from the future.
    QVERIFY(Group(tree.Root(), "Новые")->BookRowsBelow() <= 19);
    for (const std::string& book : library.Books)
        QVERIFY2(QFileInfo(QString::fromStdString(book)).lastModified() <= now, book.c_str());
}

// The books, their names and the configuration depend on the seed only; the file dates follow the
// day.
void TestDemoLibrary::sameSeedSameLibrary()
{
    // a and b use the same options; c differs only in its seed.
    QTemporaryDir first, second, other;
    QVERIFY(first.isValid() && second.isValid() && other.isValid());
    TDemoOptions options;
    options.Books = 8;
    options.Reader = "/usr/bin/reader";
    const TDemoLibrary a = WriteDemoLibrary(first.path().toStdString(), options);
    const TDemoLibrary b = WriteDemoLibrary(second.path().toStdString(), options);
    options.Seed = 2;
    const TDemoLibrary c = WriteDemoLibrary(other.path().toStdString(), options);
    const auto fileNames = [](const TDemoLibrary& library) {
        QStringList names;
        for (const std::string& path : library.Books)
            names << QFileInfo(QString::fromStdString(path)).fileName();
        return names;
    };
    QCOMPARE(fileNames(a), fileNames(b));
    QVERIFY(fileNames(a) != fileNames(c));
    // Each library's root path is replaced by "ROOT", so configurations written to different
    // folders compare equal.
    const auto relative = [](const TDemoLibrary& library) {
        std::string text = ReadTestFile(library.Config);
        for (std::size_t at; (at = text.find(library.Root)) != std::string::npos;)
            text.replace(at, library.Root.size(), "ROOT");
        return text;
    };
    QCOMPARE(relative(a), relative(b));
    QVERIFY(relative(a).find("<ExeReader>/usr/bin/reader</ExeReader>") != std::string::npos);
    for (std::size_t i = 0; i < a.Books.size(); ++i)
        if (!a.Books[i].ends_with(".zip"))
            QVERIFY2(ReadTestFile(a.Books[i]) == ReadTestFile(b.Books[i]), a.Books[i].c_str());

    // A folder that holds a library already is left alone.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, WriteDemoLibrary(first.path().toStdString(), options));
    // The refused run must leave the first library's configuration unchanged.
    QCOMPARE(relative(a), relative(b));
}

QTEST_MAIN(TestDemoLibrary)
#include "test_demo_library.moc"
