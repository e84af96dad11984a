/*
 * Tests the folder scan of dm_files. Before each test, init fills a temporary "books" folder with
 * a mix of names: different letter cases, double extensions, a hidden file, a name with no
 * extension, a file one folder down, and a folder named like an archive. Each test then calls
 * ScanFolder and checks the resulting list through Count, Items, IndexOf, FileName, Changed and
 * AbsentFolders, or checks the Host counters of a fresh TGlobals. The tests compare names after
 * sorting them, so the order the scan returns entries does not matter.
 */
#include "files/lirvel_dm_files.h"
#include "testglobals.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

// QTest runs each private slot as one test, calling init before it and cleanup after it, so no
// test sees another test's files or counters.
class TestScan : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void listsBookFilesByExtension();
    void processesMessagesOncePerEntry();
    void pathsKeepTheFolderTextAsConfigured();
    void folderConfiguredTwiceListsEverythingTwice();
    void missingFolderAddsNothing();
    void foldersWithoutBooksAreNotedAsAbsent_data();
    void foldersWithoutBooksAreNotedAsAbsent();
    void stampIsLocalTimeToTheSecond();
    void linksAreFollowed();
    void linkCarriesItsTargetsStamp();
    void listOperations();

  private:
    // Built on every call from the current FDir, which init replaces before each test; the folder
    // itself only comes into being when WriteTestFile writes into it.
    std::string Folder() const { return FDir->filePath("books").toStdString(); }
    // Collects the FileName of every listed item and sorts the names byte by byte, so the expected
    // lists in the tests can be written in a fixed order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < dm_files->Count(); ++i)
            names.push_back(dm_files->Items(i)->FileName);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TGlobals> FGlobals;
};

void TestScan::init()
{
    // The names holding a slash rely on WriteTestFile creating the folders on the way, so "sub"
    // and "old.zip" end up as folders inside "books".
    FDir = std::make_unique<QTemporaryDir>();
    FGlobals = std::make_unique<TGlobals>();
    // Of these ten names, six end up listed at the top level (see listsBookFilesByExtension); the
    // others cover a wrong last extension, no extension and a nested file.
    for (const char* name : {"Book.FB2", "Book.Zip", "Book.fb2.zip", "Book.fb2.bak", "Book.txt", ".notes.fb2",
                             "plain.fb2", "noextension", "sub/inner.fb2", "old.zip/inside.fb2"})
        WriteTestFile(Folder() + "/" + name, "x");
}

void TestScan::cleanup()
{
    FGlobals.reset();
    FDir.reset();
}

void TestScan::listsBookFilesByExtension()
{
    dm_files->ScanFolder(Folder());
    // The expected names are in std::sort byte order: '.' sorts before upper-case letters, which
    // sort before lower-case ones, matching what Names returns.
    const std::string f = Folder() + "/";
    // Upper-case extensions, a hidden file and a sub-folder named like a book are listed; a file
    // in a sub-folder is not.
    QCOMPARE(Names(), (std::vector<std::string>{f + ".notes.fb2", f + "Book.FB2", f + "Book.Zip",
                                                f + "Book.fb2.zip", f + "old.zip", f + "plain.fb2"}));
}

void TestScan::processesMessagesOncePerEntry()
{
    // The eight entries with a dot are Book.FB2, Book.Zip, Book.fb2.zip, Book.fb2.bak, Book.txt,
    // .notes.fb2, plain.fb2 and the folder old.zip.
    dm_files->ScanFolder(Folder());
    // Once for every entry whose name holds a dot, book or not ("noextension" and "sub" have none).
    QCOMPARE(FGlobals->Host.Messages, 8);
}

void TestScan::pathsKeepTheFolderTextAsConfigured()
{
    // The folder text ends in a slash, and the scan joins it to each name with another slash.
    // IndexOf compares the whole text exactly and is case-sensitive, so only the doubled-slash
    // form is found.
    dm_files->ScanFolder(Folder() + "/");
    QVERIFY(dm_files->IndexOf(Folder() + "//plain.fb2") >= 0);
    QCOMPARE(dm_files->IndexOf(Folder() + "/plain.fb2"), -1);
    QCOMPARE(dm_files->IndexOf(Folder() + "//PLAIN.fb2"), -1);
}

void TestScan::folderConfiguredTwiceListsEverythingTwice()
{
    // Scanning the same folder twice appends both results with no check for duplicates: 6 entries
    // each time gives 12, and each path appears twice.
    dm_files->ScanFolder(Folder());
    dm_files->ScanFolder(Folder());
    QCOMPARE(dm_files->Count(), 12);
    const std::string path = Folder() + "/plain.fb2";
    QCOMPARE(std::count_if(dm_files->FilesList->begin(), dm_files->FilesList->end(),
                           [&](const auto& item) { return item->FileName == path; }),
             2);
}

void TestScan::missingFolderAddsNothing()
{
    // Neither a folder that does not exist nor an empty path adds entries, and neither call
    // throws.
    dm_files->ScanFolder(Folder() + "/nowhere");
    dm_files->ScanFolder("");
    QCOMPARE(dm_files->Count(), 0);
}

void TestScan::foldersWithoutBooksAreNotedAsAbsent_data()
{
    QTest::addColumn<QStringList>("entries"); // made in the folder; a name ending in "/" is a sub-folder
    QTest::addColumn<bool>("absent");
    // No entries means the folder is never created at all.
    QTest::newRow("missing") << QStringList{} << true;
    QTest::newRow("empty") << QStringList{""} << true;
    QTest::newRow("other files only") << QStringList{"notes.txt", "Book.fb2.bak", "noextension"} << true;
    QTest::newRow("a book in a sub-folder only") << QStringList{"sub/inner.fb2"} << true;
    QTest::newRow("one book") << QStringList{"notes.txt", "plain.fb2"} << false;
    QTest::newRow("one hidden archive") << QStringList{".hidden.zip"} << false;
}

void TestScan::foldersWithoutBooksAreNotedAsAbsent()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, absent);
    // The folder "other" sits beside "books", so scanning "books" first shows that a folder with
    // books adds nothing to AbsentFolders.
    const std::string folder = FDir->filePath("other").toStdString();
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        else
            WriteTestFile(folder + "/" + entry.toStdString(), "x");
    }
    dm_files->ScanFolder(Folder());
    dm_files->ScanFolder(folder);
    // When the folder counts as absent, AbsentFolders holds exactly the folder text as it was
    // passed, once.
    QCOMPARE(dm_files->AbsentFolders, absent ? std::vector<std::string>{folder} : std::vector<std::string>{});
    // Clear empties AbsentFolders as well as the file list.
    dm_files->Clear();
    QVERIFY(dm_files->AbsentFolders.empty());
}

void TestScan::stampIsLocalTimeToTheSecond()
{
    const std::string path = Folder() + "/plain.fb2";
    // A local wall-clock time with zero seconds. toSecsSinceEpoch converts it through the local
    // zone, so Changed only matches EncodeDateTime of the same fields if the scan converts the
    // file time back to local time.
    const QDateTime when(QDate(2011, 5, 13), QTime(14, 30, 0));
    utimbuf times{};
    // Both the access time and the modification time are set, so the check holds whichever of the
    // two the scan reads.
    times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
    QCOMPARE(::utime(path.c_str(), &times), 0);
    dm_files->ScanFolder(Folder());
    const int index = dm_files->IndexOf(path);
    QVERIFY(index >= 0);
    QCOMPARE(dm_files->Items(index)->Changed, EncodeDateTime(2011, 5, 13, 14, 30, 0));
}

void TestScan::linksAreFollowed()
{
    const std::string f = Folder() + "/";
    QCOMPARE(::symlink((f + "plain.fb2").c_str(), (f + "link.fb2").c_str()), 0);
    // The dangling link's name ends in .fb2, but its target does not exist, so reading its status
    // fails.
    QCOMPARE(::symlink((f + "gone.txt").c_str(), (f + "dangling.fb2").c_str()), 0);
    dm_files->ScanFolder(Folder());
    QVERIFY(dm_files->IndexOf(f + "link.fb2") >= 0);
    QCOMPARE(dm_files->IndexOf(f + "dangling.fb2"), -1); // its status cannot be read
}

// A link to a book is listed under its own name with the stamp of the file it points to, not that
// of the link itself.
void TestScan::linkCarriesItsTargetsStamp()
{
    const std::string f = Folder() + "/";
    QCOMPARE(::symlink((f + "plain.fb2").c_str(), (f + "link.fb2").c_str()), 0);
    // utimensat with flags 0 follows a link to its target; with AT_SYMLINK_NOFOLLOW it stamps the
    // link itself.
    const auto setStamp = [](const std::string& path, const QDateTime& when, int flags) {
        timespec times[2]{};
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
        return ::utimensat(AT_FDCWD, path.c_str(), times, flags);
    };
    // The target and the link get different times, so Changed shows which of the two the scan
    // read.
    QCOMPARE(setStamp(f + "plain.fb2", QDateTime(QDate(2011, 5, 13), QTime(14, 30, 0)), 0), 0);
    QCOMPARE(setStamp(f + "link.fb2", QDateTime(QDate(2019, 2, 3), QTime(4, 5, 6)), AT_SYMLINK_NOFOLLOW), 0);
    dm_files->ScanFolder(Folder());
    const int index = dm_files->IndexOf(f + "link.fb2");
    QVERIFY(index >= 0);
    QCOMPARE(dm_files->Items(index)->Changed, EncodeDateTime(2011, 5, 13, 14, 30, 0));
}

void TestScan::listOperations()
{
    dm_files->ScanFolder(Folder());
    const int count = dm_files->Count();
    // Items(1) needs at least two entries; the scan of the fixture folder gives six.
    const std::string second = dm_files->Items(1)->FileName;
    // Deleting the first item moves every later item down one place, so the old second item is now
    // at index 0.
    dm_files->Delete(0);
    QCOMPARE(dm_files->Count(), count - 1);
    QCOMPARE(dm_files->Items(0)->FileName, second);
    dm_files->Clear();
    QCOMPARE(dm_files->Count(), 0);
    // A second Clear on an already empty list still leaves Count at 0.
    dm_files->Clear();
    QCOMPARE(dm_files->Count(), 0);
}

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
