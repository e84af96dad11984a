/*
 * Tests how stored books from a configuration's book list are merged with the files a scan found,
 * and how the files left over are then read as new books. Helpers fill the global scan list
 * dm_files with items and build a BooksList element from stored-book children. That element goes
 * to dmBooks->MergeStoredBooks, after which the tests read back titles, the remaining scan paths
 * and the progress counter FGlobals->Host.Position. The last tests run the whole load through
 * dmParams->LoadConfig and SaveConfig on a configuration written into a temporary folder, across
 * several starts.
 */
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_xml.h"
#include "util/lirvel_xml_escape.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Default modification time for both scanned items and stored records, so a record matches its
// item unless a test passes another stamp.
const TDateTime Stamp = EncodeDateTime(2011, 5, 13, 14, 30, 0);

// Appends one found file to the scan list with only a path and a stamp; the list keeps insertion
// order, which the tests treat as scan order.
void AddScanned(const std::string& path, TDateTime changed = Stamp)
{
    auto item = std::make_unique<TFilesListItem>();
    item->FileName = path;
    item->Changed = changed;
    dm_files->FilesList->Add(std::move(item));
}

// A stored book whose stamp matches unless told otherwise.
std::string Stored(const std::string& path, const std::string& title, TDateTime changed = Stamp,
                   const std::string& element = "Book")
{
    // Path and title are escaped before concatenation, so quotes or ampersands in them still
    // parse. Each record carries bsRead, so a merged stored book can be told apart from a newly
    // read one, which gets bsNone. The element parameter lets a test give a child a name other
    // than Book.
    return "<" + element + " File=\"" + EscapeXmlAttr(path) + "\" Changed=\"" + DateTimeToText(changed) +
           "\"><BookName>" + EscapeXmlText(title) + "</BookName><BookState>bsRead</BookState></" + element +
           ">";
}

void Merge(const std::string& children)
{
    // Wraps the children in a BooksList root, as in the configuration file, and hands the root to
    // the merge; the parsed document lives until the merge returns.
    const auto doc = TXmlDocument::ParseMemory("<BooksList>" + children + "</BooksList>");
    dmBooks->MergeStoredBooks(doc->DocumentElement());
}

QStringList Titles()
{
    QStringList titles;
    for (int i = 0; i < dmBooks->Count(); ++i)
        titles << QString::fromStdString(dmBooks->Items(i)->BookName);
    return titles;
}

// The lines of the stored book with this path, as they stand in a configuration file written by
// the program; empty when there is none.
std::string BookLines(const std::string& config, const std::string& path)
{
    // The match includes the four-space indent and the closing quote after the path, so a path
    // that is only a prefix of another stored path does not match.
    const std::size_t start = config.find("    <Book File=\"" + path + "\"");
    if (start == std::string::npos)
        return {};
    const std::string end = "    </Book>\n";
    // The block runs from the opening line through the first closing Book line after it, newline
    // included, so it can be searched for verbatim in another saved file.
    return config.substr(start, config.find(end, start) + end.size() - start);
}

// Paths still in the scan list, which after a merge are the files no stored book claimed.
QStringList ScanPaths()
{
    QStringList paths;
    for (int i = 0; i < dm_files->Count(); ++i)
        paths << QString::fromStdString(dm_files->Items(i)->FileName);
    return paths;
}

} // namespace

// Each private slot is one test case; QTest runs init before and cleanup after every one of them.
class TestMerge : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void storedBooksFirstThenNewOnesInScanOrder();
    void storedBookWhoseFileHasGoneIsDropped();
    void twoChildrenWithOnePathGiveOneBook();
    void anyChildNamingAFileCounts();
    void sameNameTakesTheFoundItemsInScanOrder();
    void failedRecordLeavesItsFileForTheNewBooks();
    void retryAfterAFailureTakesTheSameItem();
    void fileWithoutTitleIsNotCatalogued();
    void matchesLikeASearchOfTheList();
    void folderConfiguredTwiceGivesTheBookTwice();
    void booksOfAnAbsentFolderAreKept_data();
    void booksOfAnAbsentFolderAreKept();

  private:
    // Owns the globals for the current test; its Host records the progress values Position, Max
    // and BookCount that the tests compare.
    std::unique_ptr<TGlobals> FGlobals;
};

void TestMerge::init()
{
    // A new TGlobals for every test, so no scan list, catalogue or progress carries over from the
    // previous case.
    FGlobals = std::make_unique<TGlobals>();
}

void TestMerge::cleanup()
{
    FGlobals.reset();
}

void TestMerge::storedBooksFirstThenNewOnesInScanOrder()
{
    AddScanned(TestData("merge/c.fb2"));
    AddScanned("/nowhere/stored.fb2");
    AddScanned(TestData("merge/a.fb2"));
    AddScanned("/nowhere/second stored.fb2");
    Merge(Stored("/nowhere/second stored.fb2", "Вторая сохранённая") +
          Stored("/nowhere/gone.fb2", "Пропавшая") + Stored("/nowhere/stored.fb2", "Сохранённая"));
    // Books follow the order of the stored children, not the scan order, and the child whose path
    // was never scanned yields no book.
    QCOMPARE(Titles(), (QStringList{"Вторая сохранённая", "Сохранённая"}));
    QCOMPARE(ScanPaths(), (QStringList{QString::fromStdString(TestData("merge/c.fb2")),
                                       QString::fromStdString(TestData("merge/a.fb2"))}));
    // One step for each stored child whose file was found: two of the three.
    QCOMPARE(FGlobals->Host.Position, 2);

    // Reads the two files still listed, c.fb2 and then a.fb2, appends their books after the stored
    // ones and empties the scan list.
    dmBooks->AddNewBooks();
    QCOMPARE(Titles(), (QStringList{"Вторая сохранённая", "Сохранённая", "Вторая новая", "Первая новая"}));
    QCOMPARE(dmBooks->Items(1)->BookState, bsRead);
    QCOMPARE(dmBooks->Items(2)->BookState, bsNone);
    QCOMPARE(dm_files->Count(), 0);
    // One step per file found, the one that no stored book names included.
    QCOMPARE(FGlobals->Host.Position, 4);
}

void TestMerge::storedBookWhoseFileHasGoneIsDropped()
{
    AddScanned(TestData("merge/a.fb2"));
    AddScanned(TestData("merge/c.fb2"));
    // One file of three found, one of them stored.
    Merge(Stored("/nowhere/gone.fb2", "Пропавшая") + Stored(TestData("merge/a.fb2"), "Сохранённая"));
    // Only the child for a.fb2 found an item, so one step; AddNewBooks then adds c.fb2 and takes
    // the count to 2.
    QCOMPARE(FGlobals->Host.Position, 1);
    dmBooks->AddNewBooks();
    QCOMPARE(Titles(), (QStringList{"Сохранённая", "Вторая новая"}));
    QCOMPARE(FGlobals->Host.Position, 2);
}

void TestMerge::twoChildrenWithOnePathGiveOneBook()
{
    AddScanned("/nowhere/x.fb2");
    Merge(Stored("/nowhere/x.fb2", "Первая запись") + Stored("/nowhere/x.fb2", "Вторая запись"));
    // The first child takes the only item with this path, so the second finds none left and is
    // neither catalogued nor counted.
    QCOMPARE(Titles(), QStringList{"Первая запись"});
    QCOMPARE(dm_files->Count(), 0);
    QCOMPARE(FGlobals->Host.Position, 1);
}

void TestMerge::anyChildNamingAFileCounts()
{
    AddScanned("/nowhere/x.fb2");
    AddScanned("/nowhere/y.fb2");
    AddScanned("/nowhere/Y.fb2");
    // Comment and text nodes are skipped, and an element named Other is merged like Book. Children
    // without a File attribute give no book. Paths compare by exact case, so Y.fb2 matches only
    // its own item and y.FB2 matches nothing.
    Merge("<!-- a comment -->text" + Stored("/nowhere/x.fb2", "Не Book", Stamp, "Other") +
          R"(<Book Changed="40676.6041666667"><BookName>Без файла</BookName></Book>)" +
          R"(<Book><BookName>Без атрибутов</BookName></Book>)" + Stored("/nowhere/Y.fb2", "Заглавная Y") +
          Stored("/nowhere/y.FB2", "Другое расширение"));
    QCOMPARE(Titles(), (QStringList{"Не Book", "Заглавная Y"}));
    QCOMPARE(ScanPaths(), QStringList{"/nowhere/y.fb2"});
    QCOMPARE(FGlobals->Host.Position, 2);
}

void TestMerge::sameNameTakesTheFoundItemsInScanOrder()
{
    const TDateTime later = Stamp + 1;
    AddScanned("/nowhere/x.fb2", Stamp);
    AddScanned("/nowhere/z.fb2", Stamp);
    AddScanned("/nowhere/x.fb2", later);
    // Each child takes the first item with its path still in the list: Первая takes the Stamp
    // item, which leaves the later item for Вторая.
    Merge(Stored("/nowhere/x.fb2", "Первая", Stamp) + Stored("/nowhere/x.fb2", "Вторая", later));
    QCOMPARE(Titles(), (QStringList{"Первая", "Вторая"}));
    QCOMPARE(dmBooks->Items(0)->File.Changed, Stamp);
    QCOMPARE(dmBooks->Items(1)->File.Changed, later);
    QCOMPARE(ScanPaths(), QStringList{"/nowhere/z.fb2"});
}

void TestMerge::failedRecordLeavesItsFileForTheNewBooks()
{
    // Its stamp changed, and reading the file again fails: it cannot be opened.
    const std::string missing = TestData("merge/missing.fb2");
    AddScanned(TestData("merge/a.fb2"));
    AddScanned(missing);
    // The second record's stamp is one day older than its item's, so the merge rereads the file;
    // reading fails, no book is kept and the item stays in the list.
    Merge(Stored(TestData("merge/a.fb2"), "Сохранённая") + Stored(missing, "Изменённая", Stamp - 1));
    QCOMPARE(Titles(), QStringList{"Сохранённая"});
    QCOMPARE(ScanPaths(), QStringList{QString::fromStdString(missing)});
    // Both children found an item, so both count as steps, the failed one included.
    QCOMPARE(FGlobals->Host.Position, 2);

    // Reading the missing file fails again here, giving no book but still one step, which makes
    // three.
    dmBooks->AddNewBooks();
    QCOMPARE(Titles(), QStringList{"Сохранённая"});
    QCOMPARE(dm_files->Count(), 0);
    QCOMPARE(FGlobals->Host.Position, 3);
}

void TestMerge::retryAfterAFailureTakesTheSameItem()
{
    AddScanned("/nowhere/x.fb2", Stamp);
    AddScanned("/nowhere/x.fb2", Stamp + 1);
    // The first fails on the first item, which stays; the second takes that same item.
    Merge(Stored("/nowhere/x.fb2", "Изменённая", Stamp - 1) + Stored("/nowhere/x.fb2", "Сохранённая", Stamp));
    QCOMPARE(Titles(), QStringList{"Сохранённая"});
    QCOMPARE(dmBooks->Items(0)->File.Changed, Stamp);
    QCOMPARE(dm_files->Count(), 1);
    QCOMPARE(dm_files->Items(0)->Changed, Stamp + 1);
    QCOMPARE(FGlobals->Host.Position, 2);
}

void TestMerge::fileWithoutTitleIsNotCatalogued()
{
    AddScanned(TestData("storage/not_a_book.fb2"));
    AddScanned(TestData("merge/a.fb2"));
    // not_a_book.fb2 gives no title and is skipped, yet still counts a step, so Position reaches
    // 2.
    dmBooks->AddNewBooks();
    QCOMPARE(Titles(), QStringList{"Первая новая"});
    QCOMPARE(FGlobals->Host.Position, 2);
}

// Random lists with repeated paths, against the search the index replaces: for each stored book,
// the first item with its path still in the list.
void TestMerge::matchesLikeASearchOfTheList()
{
    // A fixed seed draws the same lists on every run, so a failing round repeats.
    QRandomGenerator random(20110513);
    // The last rounds store their books mostly in the order of the scan, as a catalogue saved
    // after a start does, with books left out, added, repeated or changed in between.
    for (int round = 0; round < 450; ++round) {
        // The first 300 rounds draw stored paths freely; the last 150 mostly follow the scan.
        const bool followsScan = round >= 300;
        dm_files->Clear();
        dmBooks->Clear();
        FGlobals->Host.Position = 0;
        struct TItem
        {
            std::string Path;
            TDateTime Changed;
        };
        std::vector<TItem> list;
        // Few paths repeat often; many give the index collisions to walk past.
        const int paths = round % 2 == 0 ? 4 : 60;
        const int found = round % 2 == 0 ? random.bounded(12) : random.bounded(80);
        for (int i = 0; i < found; ++i) {
            list.push_back(
                {"/nowhere/p" + std::to_string(random.bounded(paths)) + ".fb2", Stamp + random.bounded(3)});
            AddScanned(list.back().Path, list.back().Changed);
        }
        std::string children;
        QStringList expected;
        int steps = 0;
        const int stored = round % 2 == 0 ? random.bounded(12) : random.bounded(80);
        // A copy, because the model erases matched items from list while following rounds walk the
        // scan in its original order.
        const std::vector<TItem> scanned = list;
        std::size_t next = 0;
        for (int i = 0; i < stored; ++i) {
            // bounded(paths + 1) can give a path that no item has, standing for a stored book
            // whose file has gone.
            std::string path = "/nowhere/p" + std::to_string(random.bounded(paths + 1)) + ".fb2";
            TDateTime changed = Stamp + random.bounded(3);
            // In following rounds, five stored books in six take the next scanned item's path, and
            // seven in eight of those take its stamp too. The rest stay random, so books are left
            // out, repeated or changed.
            if (followsScan && next < scanned.size() && random.bounded(6) != 0) {
                const TItem& item = scanned[next++];
                path = item.Path;
                if (random.bounded(8) != 0)
                    changed = item.Changed;
            }
            const std::string title = "t" + std::to_string(i);
            children += Stored(path, title, changed);
            // The model: if no item with this path is left, nothing happens. Otherwise there is
            // one step, and only an equal stamp gives an expected book and removes the item.
            const auto it =
                std::find_if(list.begin(), list.end(), [&](const TItem& item) { return item.Path == path; });
            if (it == list.end())
                continue;
            ++steps;
            // A changed stamp sends the record to its file, which does not exist: it fails.
            if (it->Changed == changed) {
                expected << QString::fromStdString(path + " " + title + " " + DateTimeToText(changed));
                list.erase(it);
            }
        }
        // One merge with all the children, then the books, the remaining scan list in order and
        // the step count are compared with the model.
        Merge(children);

        QStringList books;
        for (int i = 0; i < dmBooks->Count(); ++i) {
            const TBookItem* book = dmBooks->Items(i);
            books << QString::fromStdString(book->File.FileName + " " + book->BookName + " " +
                                            DateTimeToText(book->File.Changed));
        }
        QCOMPARE(books, expected);
        QStringList remaining;
        for (const TItem& item : list)
            remaining << QString::fromStdString(item.Path + " " + DateTimeToText(item.Changed));
        QStringList scan;
        for (int i = 0; i < dm_files->Count(); ++i)
            scan << QString::fromStdString(dm_files->Items(i)->FileName + " " +
                                           DateTimeToText(dm_files->Items(i)->Changed));
        QCOMPARE(scan, remaining);
        QCOMPARE(FGlobals->Host.Position, steps);
    }
}

// The whole load: each stored book takes one of the two items the folder gives; the other item is
// read as a new book.
void TestMerge::folderConfiguredTwiceGivesTheBookTwice()
{
    // The temporary folder and everything written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.filePath("Книги").toStdString();
    const std::string path = folder + "/a.fb2";
    WriteTestFile(path, ReadTestFile(TestData("merge/a.fb2")));
    struct stat st
    {
    };
    // The stored record takes the file's own modification time, so it matches the scanned item
    // instead of being reread.
    QCOMPARE(::stat(path.c_str(), &st), 0);
    const std::string config = dir.filePath("lirvel.xml").toStdString();
    // The same folder is listed twice, so the scan finds a.fb2 twice.
    WriteTestFile(config, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur>\n<Folders>\n<folder>" +
                              EscapeXmlText(folder) + "</folder>\n<folder>" + EscapeXmlText(folder) +
                              "</folder>\n</Folders>\n<BooksList>\n" +
                              Stored(path, "Сохранённая", UnixTimeToDateTime(st.st_mtime)) +
                              "\n</BooksList>\n</RoVezuzur>\n");
    dmParams->ConfigFileName = config;
    dmParams->LoadConfig();
    // One item is claimed by the stored book and the other is read as new, so both books name the
    // same path.
    QCOMPARE(Titles(), (QStringList{"Сохранённая", "Первая новая"}));
    QCOMPARE(dmBooks->Items(0)->BookState, bsRead);
    QCOMPARE(dmBooks->Items(1)->BookState, bsNone);
    QCOMPARE(dmBooks->Items(1)->File.FileName, path);
    // Two found items give a maximum of two steps, and both are taken.
    QCOMPARE(FGlobals->Host.Max, 2);
    QCOMPARE(FGlobals->Host.Position, 2);
}

void TestMerge::booksOfAnAbsentFolderAreKept_data()
{
    QTest::addColumn<QString>("change");     // what becomes of the second folder for one start
    QTest::addColumn<QStringList>("shown");  // its books in the catalogue of that start
    QTest::addColumn<QStringList>("kept");   // its books written at the end of that start as they were
    QTest::addColumn<QStringList>("marked"); // its books with their marks once the folder is back
    // In most rows both books of the second folder are written back and regain their marks; delete
    // keeps only a.fb2, and unconfigure keeps neither.
    const QStringList both{"a.fb2", "c.fb2"};
    QTest::newRow("renamed away") << "rename" << QStringList{} << both << both;
    QTest::newRow("emptied of its books") << "empty" << QStringList{} << both << both;
    QTest::newRow("left with other files") << "others" << QStringList{} << both << both;
    QTest::newRow("one book deleted")
        << "delete" << QStringList{"a.fb2"} << QStringList{"a.fb2"} << QStringList{"a.fb2"};
    QTest::newRow("taken out of the settings while away")
        << "unconfigure" << QStringList{} << QStringList{} << QStringList{};
}

// Two folders, favourites and reading states in both; the second one is not as it was for one
// start. A folder that is not there (or holds no book) keeps its books for the start when it is back.
void TestMerge::booksOfAnAbsentFolderAreKept()
{
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, marked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("Книги");
    const QString second = dir.filePath("Флешка");
    const QString away = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(away));
    // Both folders get their own copies of a.fb2 and c.fb2.
    for (const QString& folder : {first, second})
        for (const char* name : {"a.fb2", "c.fb2"})
            WriteTestFile((folder + "/" + name).toStdString(), ReadTestFile(TestData("merge/") + name));
    const std::string config = dir.filePath("lirvel.xml").toStdString();
    // No BooksList yet, so the first start reads all four files as new books.
    WriteTestFile(config, "<RoVezuzur><Folders><folder>" + first.toStdString() + "</folder><folder>" +
                              second.toStdString() + "</folder></Folders></RoVezuzur>");
    // Stands for one program start: globals are rebuilt before the configuration is loaded, so
    // nothing from the previous start survives in memory.
    const auto start = [&] {
        FGlobals.reset();
        FGlobals = std::make_unique<TGlobals>();
        dmParams->ConfigFileName = config;
        dmParams->LoadConfig();
    };
    // Looks a book up by its exact path; returns nullptr when the catalogue has none.
    const auto book = [](const QString& path) -> TBookItem* {
        for (int i = 0; i < dmBooks->Count(); ++i)
            if (dmBooks->Items(i)->File.FileName == path.toStdString())
                return dmBooks->Items(i);
        return nullptr;
    };
    // Names of the catalogued books under the second folder, sorted so the comparison does not
    // depend on catalogue order.
    const auto inSecond = [&] {
        QStringList names;
        for (int i = 0; i < dmBooks->Count(); ++i) {
            const QString path = QString::fromStdString(dmBooks->Items(i)->File.FileName);
            if (path.startsWith(second + "/"))
                names << path.mid(second.size() + 1);
        }
        names.sort();
        return names;
    };
    struct TMarks
    {
        QString Path;
        bool Favorite;
        TBookState State;
    };
    // Each book gets its own combination of favourite and state, so marks carried to the wrong
    // book would show.
    const TMarks marks[] = {{first + "/a.fb2", true, bsRead},
                            {first + "/c.fb2", false, bsDone},
                            {second + "/a.fb2", true, bsEdit},
                            {second + "/c.fb2", true, bsRead}};

    // The first start reads every book as new; the user marks them.
    start();
    QCOMPARE(dmBooks->Count(), 4);
    for (const TMarks& m : marks) {
        book(m.Path)->IsFavorite = m.Favorite;
        book(m.Path)->BookState = m.State;
    }
    dmParams->SaveConfig();
    // The save with all marks, kept as the reference that later saves are searched against and
    // compared to.
    const std::string before = ReadTestFile(config);

    // One start with the second folder changed.
    const auto move = [](const QString& from, const QString& to) { QVERIFY(QDir().rename(from, to)); };
    // rename and unconfigure move the whole folder away, delete moves only c.fb2, and the other
    // rows move both books out, leaving the folder empty or, for others, holding a non-book file.
    if (change == "rename" || change == "unconfigure") {
        move(second, away + "/folder");
    } else if (change == "delete") {
        move(second + "/c.fb2", away + "/c.fb2");
    } else {
        move(second + "/a.fb2", away + "/a.fb2");
        move(second + "/c.fb2", away + "/c.fb2");
        if (change == "others")
            WriteTestFile((second + "/notes.txt").toStdString(), "not a book");
    }
    start();
    QCOMPARE(inSecond(), shown);
    // The first folder's two books plus whatever of the second folder is shown.
    QCOMPARE(dmBooks->Count(), 2 + int(shown.size()));
    QCOMPARE(FGlobals->Host.BookCount, dmBooks->Count());
    // Progress has run to its end, with Max matching the number of steps taken.
    QCOMPARE(FGlobals->Host.Position, FGlobals->Host.Max);
    // Books still shown keep the marks they were saved with.
    for (const TMarks& m : marks) {
        if (const TBookItem* b = book(m.Path)) {
            QCOMPARE(b->IsFavorite, m.Favorite);
            QCOMPARE(b->BookState, m.State);
        }
    }
    if (change == "unconfigure")
        dmParams->Folders = {first.toStdString()}; // as the settings dialog leaves them
    dmParams->SaveConfig();
    const std::string during = ReadTestFile(config);
    // Where the first folder's c.fb2 block lies in the new save; it marks the end of the shown
    // books.
    const std::size_t lastShown = during.find(BookLines(before, first.toStdString() + "/c.fb2"));
    QVERIFY(lastShown != std::string::npos);
    for (const char* name : {"a.fb2", "c.fb2"}) {
        const std::string lines = BookLines(before, second.toStdString() + "/" + name);
        QVERIFY(!lines.empty());
        const std::size_t at = during.find(lines);
        // A second-folder block appears unchanged in the new save exactly when kept lists that
        // book.
        QCOMPARE(at != std::string::npos, kept.contains(name));
        // Carried books come after the shown ones.
        if (kept.contains(name) && !shown.contains(name))
            QVERIFY(at > lastShown && at > during.find(BookLines(before, first.toStdString() + "/a.fb2")));
    }

    // The folder is back as it was.
    if (change == "rename" || change == "unconfigure") {
        // The folder and its books are put back where they were before.
        move(away + "/folder", second);
    } else if (change == "delete") {
        move(away + "/c.fb2", second + "/c.fb2");
    } else {
        move(away + "/a.fb2", second + "/a.fb2");
        move(away + "/c.fb2", second + "/c.fb2");
    }
    start();
    for (const char* name : {"a.fb2", "c.fb2"}) {
        const TBookItem* b = book(second + "/" + name);
        // After unconfigure the settings list only the first folder, so the restored folder's
        // books are not catalogued.
        QCOMPARE(b != nullptr, change != "unconfigure");
        if (b == nullptr)
            continue;
        const TMarks& m = marks[name == std::string("a.fb2") ? 2 : 3];
        // Marks return only for books that were kept; others come back as new, with no favourite
        // and bsNone.
        QCOMPARE(b->IsFavorite, marked.contains(name) && m.Favorite);
        QCOMPARE(b->BookState, marked.contains(name) ? m.State : bsNone);
    }
    // When both books came back with their marks, a new save has to match the first save byte for
    // byte.
    if (marked.size() == 2) {
        dmParams->SaveConfig();
        QCOMPARE(QByteArray::fromStdString(ReadTestFile(config)), QByteArray::fromStdString(before));
    }
}

// Runs the tests with a console application object and no GUI; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
