/*
 * Tests the XML configuration handled by dmParams. The checks cover SaveConfig output compared
 * byte for byte with fixed texts, the rules LoadConfig follows when reading, how a failed load
 * leaves the steps it already applied, and the config path derived from the executable path. They
 * also cover the DataModuleCreate, SaveConfig and DataModuleDestroy cycle with damaged,
 * unreadable, read-only and linked files and with leftover temporary files. For each test, init
 * creates a temporary folder and a fresh TGlobals, and points the executable path provider at
 * "lirvel" inside that folder, so the default configuration is lirvel.xml there. The Host in
 * TGlobals records form values, settings dialogs opened, the book count and Max, which the tests
 * read back.
 */
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exact text SaveConfig writes when nothing has been set. Its MainForm numbers are the design
// values that reads fall back to, such as Left 352, Width 954 and Height 657.
const char* const EmptyConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<RoVezuzur comment="Библиотека книг FB2">
  <Parameters>
    <ExeReader></ExeReader>
  </Parameters>
  <MainForm>
    <Left>352</Left>
    <Top>209</Top>
    <Width>954</Width>
    <Height>657</Height>
    <CoverHeight>211</CoverHeight>
    <PanelWidth>349</PanelWidth>
    <NameWidth>100</NameWidth>
    <CountWidth>50</CountWidth>
    <AuthorWidth>50</AuthorWidth>
    <GenreWidth>50</GenreWidth>
    <SerieNameWidth>50</SerieNameWidth>
    <SerieBookWidth>60</SerieBookWidth>
  </MainForm>
  <Folders>
  </Folders>
  <BooksList>
  </BooksList>
</RoVezuzur>
)";

// Element text escapes &, < and >, but leaves a double quote as is. Cyrillic stays plain UTF-8,
// and the folder list keeps its duplicate and its trailing slash. The MainForm values appear in
// the same order as the values array in typicalConfigurationIsWrittenByteForByte.
const char* const TypicalConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<RoVezuzur comment="Библиотека книг FB2">
  <Parameters>
    <ExeReader>/usr/bin/reader &amp; co &lt;x&gt; "q"</ExeReader>
  </Parameters>
  <MainForm>
    <Left>-12</Left>
    <Top>0</Top>
    <Width>1200</Width>
    <Height>800</Height>
    <CoverHeight>250</CoverHeight>
    <PanelWidth>400</PanelWidth>
    <NameWidth>300</NameWidth>
    <CountWidth>51</CountWidth>
    <AuthorWidth>120</AuthorWidth>
    <GenreWidth>110</GenreWidth>
    <SerieNameWidth>90</SerieNameWidth>
    <SerieBookWidth>61</SerieBookWidth>
  </MainForm>
  <Folders>
    <folder>/home/u/Книги</folder>
    <folder>/home/u/a&amp;b/</folder>
    <folder>/home/u/Книги</folder>
  </Folders>
  <BooksList>
  </BooksList>
</RoVezuzur>
)";

// Puts the XML declaration and the root element around the given sections. readingRules expects
// these texts to load, so a root comment attribute different from the saved one does not stop a
// read.
std::string Wrap(const std::string& sections)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur comment=\"x\">\n" + sections +
           "</RoVezuzur>\n";
}

// Every entry of a folder, hidden ones too.
QStringList Entries(const QString& folder)
{
    // Hidden and System let dot-names, FIFOs and dangling links show up too, so a test can prove
    // nothing else was left behind; the list is sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool HasCyrillic(const std::string& text)
{
    // True if the text holds any letter in the ranges а-я or А-Я.
    return QString::fromStdString(text).contains(QRegularExpression("[а-яА-Я]"));
}

} // namespace

// Each slot runs between init and cleanup, so every test starts with an empty temporary folder and
// a fresh TGlobals.
class TestConfigFile : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void emptyConfigurationIsWrittenByteForByte();
    void typicalConfigurationIsWrittenByteForByte();
    void typicalConfigurationReadsBack();
    void configPath_data();
    void configPath();
    void readingRules_data();
    void readingRules();
    void loadFailures_data();
    void loadFailures();
    void sectionsAreHandledInDocumentOrder();
    void saveIsAtomic();
    void saveFailureKeepsThePreviousFile();
    void failedLoadKeepsACopyBeforeTheFirstSave();
    void successfulLoadKeepsNoCopy();
    void noFolderOpensTheSettings();
    void unreadableConfigurationIsLeftAlone_data();
    void unreadableConfigurationIsLeftAlone();
    void readOnlyConfigurationIsNotReplaced_data();
    void readOnlyConfigurationIsNotReplaced();
    void linkedConfigurationIsSavedThroughTheLink();
    void staleTemporaryFilesAreRemovedAtStart_data();
    void staleTemporaryFilesAreRemovedAtStart();
    void staleTemporaryFilesBesideTheLinkTarget();
    void copyComesFirstWhenWritingInPlace_data();
    void copyComesFirstWhenWritingInPlace();

  private:
    // Equals ConfigPathFor applied to the provider path ".../lirvel", which has no extension, so
    // ".xml" is appended. DataModuleCreate therefore finds the same file the tests write.
    std::string ConfigPath() const { return FDir->filePath("lirvel.xml").toStdString(); }
    // Any exception from LoadConfig passes through to the caller, which is how loadFailures checks
    // for it.
    void LoadText(const std::string& text)
    {
        WriteTestFile(ConfigPath(), text);
        dmParams->ConfigFileName = ConfigPath();
        dmParams->LoadConfig();
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TGlobals> FGlobals;
};

void TestConfigFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FGlobals = std::make_unique<TGlobals>();
    // The lambda captures this, so it is valid only until cleanup resets the provider.
    SetExecutablePathProvider([this] { return FDir->filePath("lirvel").toStdString(); });
}

void TestConfigFile::cleanup()
{
    // Both hooks are reset before FDir is destroyed, so no later code calls a lambda that refers
    // to a removed folder or a finished fixture.
    SetExecutablePathProvider({});
    SetTemporaryFileCreator({});
    FGlobals.reset();
    FDir.reset();
}

void TestConfigFile::emptyConfigurationIsWrittenByteForByte()
{
    dmParams->ConfigFileName = ConfigPath();
    // With only the file name set, the Host reports the design form values, and the output must
    // equal EmptyConfig exactly.
    dmParams->SaveConfig();
    QCOMPARE(QByteArray::fromStdString(ReadTestFile(ConfigPath())), QByteArray(EmptyConfig));
}

void TestConfigFile::typicalConfigurationIsWrittenByteForByte()
{
    dmParams->ConfigFileName = ConfigPath();
    dmParams->ExeReader = R"(/usr/bin/reader & co <x> "q")";
    dmParams->Folders = {"/home/u/Книги", "/home/u/a&b/", "/home/u/Книги"};
    // The values go to TFormValue indexes 0 to 11 in the MainForm element order. The loop reads
    // values[i] for every i below FormValueCount, so the array needs one value per form value.
    const int values[] = {-12, 0, 1200, 800, 250, 400, 300, 51, 120, 110, 90, 61};
    for (int i = 0; i < FormValueCount; ++i)
        FGlobals->Host.SetFormValue(static_cast<TFormValue>(i), values[i]);
    dmParams->SaveConfig();
    QCOMPARE(QByteArray::fromStdString(ReadTestFile(ConfigPath())), QByteArray(TypicalConfig));
}

void TestConfigFile::typicalConfigurationReadsBack()
{
    // SetMaxCalls of 1 shows Max is set once per load even though three folders are listed. A
    // BookCount of 0, rather than the -1 seen after failures, shows the load ran to its end.
    LoadText(TypicalConfig);
    QCOMPARE(dmParams->ExeReader, std::string(R"(/usr/bin/reader & co <x> "q")"));
    QCOMPARE(dmParams->Folders, (std::vector<std::string>{"/home/u/Книги", "/home/u/a&b/", "/home/u/Книги"}));
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Left), -12);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::SerieBookWidth), 61);
    QCOMPARE(FGlobals->Host.SetMaxCalls, 1);
    QCOMPARE(FGlobals->Host.Max, 0);
    QCOMPARE(FGlobals->Host.BookCount, 0);
    // Writing what was read gives the same file again.
    dmParams->SaveConfig();
    QCOMPARE(QByteArray::fromStdString(ReadTestFile(ConfigPath())), QByteArray(TypicalConfig));
}

void TestConfigFile::configPath_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("config");
    // The last extension of the file name is replaced by ".xml", or ".xml" is appended when there
    // is none. A dot in a folder name does not count, while a hidden name like ".shelf" is treated
    // wholly as an extension.
    QTest::newRow("no extension") << "/opt/books/shelf"
                                  << "/opt/books/shelf.xml";
    QTest::newRow("extension") << "/opt/books/shelf.bin"
                               << "/opt/books/shelf.xml";
    QTest::newRow("two dots") << "/opt/books/shelf.v2.bin"
                              << "/opt/books/shelf.v2.xml";
    QTest::newRow("dot in a folder only") << "/opt/books.d/shelf"
                                          << "/opt/books.d/shelf.xml";
    QTest::newRow("hidden name") << "/opt/.shelf"
                                 << "/opt/.xml";
}

void TestConfigFile::configPath()
{
    QFETCH(QString, exe);
    QFETCH(QString, config);
    QCOMPARE(QString::fromStdString(ConfigPathFor(exe.toStdString())), config);
}

void TestConfigFile::readingRules_data()
{
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<int>("width");

    // Every row leaves Height untouched at 657, so only the value under test changes. Without a
    // MainForm section, Width keeps its design value 954.
    QTest::newRow("no MainForm: design values") << ""
                                                << "" << QStringList() << 954;
    QTest::newRow("blank before the number") << "<MainForm><Width> 800</Width></MainForm>"
                                             << "" << QStringList() << 800;
    // A leading '$' reads the number as hex: 0x320 is 3*256 + 2*16 = 800.
    QTest::newRow("hex width") << "<MainForm><Width>$320</Width></MainForm>"
                               << "" << QStringList() << 800;
    // Element names are matched case-sensitively, so "width" is skipped and the design value
    // stays.
    QTest::newRow("lower-case width ignored") << "<MainForm><width>800</width></MainForm>"
                                              << "" << QStringList() << 954;
    // Each element is applied as it is read, so a later duplicate overwrites the earlier value.
    QTest::newRow("later duplicate wins") << "<MainForm><Width>700</Width><Width>701</Width></MainForm>"
                                          << "" << QStringList() << 701;
    // An ExeReader with no text changes nothing, whether it is self-closing or empty.
    QTest::newRow("self-closing ExeReader") << "<Parameters><ExeReader/></Parameters>"
                                            << "" << QStringList() << 954;
    QTest::newRow("second ExeReader wins")
        << "<Parameters><ExeReader>/a</ExeReader><ExeReader>/b</ExeReader></Parameters>"
        << "/b" << QStringList() << 954;
    QTest::newRow("empty ExeReader keeps the earlier one")
        << "<Parameters><ExeReader>/a</ExeReader><ExeReader></ExeReader></Parameters>"
        << "/a" << QStringList() << 954;
    // The reader text is kept whole, blanks at both ends included, after entities are decoded.
    QTest::newRow("reader text taken whole") << "<Parameters><ExeReader> /a b </ExeReader></Parameters>"
                                             << " /a b " << QStringList() << 954;
    QTest::newRow("reader with entity") << "<Parameters><ExeReader>/r &amp; co</ExeReader></Parameters>"
                                        << "/r & co" << QStringList() << 954;
    // Any child element of Folders is taken as a folder, whatever its name, and duplicates are all
    // kept.
    QTest::newRow("folder element of any name") << "<Folders><path>/x</path><folder>/y</folder></Folders>"
                                                << "" << QStringList{"/x", "/y"} << 954;
    QTest::newRow("comment inside Folders is no folder")
        << "<Folders><!-- old --><folder>/y</folder></Folders>"
        << "" << QStringList{"/y"} << 954;
    // A CDATA section holding only blanks and a processing instruction are both skipped, unlike a
    // CDATA section with text in it (see loadFailures).
    QTest::newRow("blank CDATA and instructions inside Folders are no folder")
        << "<Folders><![CDATA[ \n ]]><?note x?><folder>/y</folder></Folders>"
        << "" << QStringList{"/y"} << 954;
    QTest::newRow("folder twice") << "<Folders><folder>/x</folder><folder>/x</folder></Folders>"
                                  << "" << QStringList{"/x", "/x"} << 954;
    // Unknown sections, and a section named with the wrong letter case, are skipped along with
    // everything inside them.
    QTest::newRow("unknown sections ignored")
        << "<Other><Width>1</Width></Other><mainform><Width>2</Width></mainform>"
        << "" << QStringList() << 954;
}

void TestConfigFile::readingRules()
{
    QFETCH(QString, sections);
    QFETCH(QString, reader);
    QFETCH(QStringList, folders);
    QFETCH(int, width);
    LoadText(Wrap(sections.toStdString()));
    QCOMPARE(QString::fromStdString(dmParams->ExeReader), reader);
    QStringList read;
    for (const std::string& f : dmParams->Folders)
        read << QString::fromStdString(f);
    QCOMPARE(read, folders);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Width), width);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Height), 657);
}

void TestConfigFile::loadFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("folders");

    // The reader is set in the first section, so each row whose failure comes later shows that
    // earlier steps stay applied.
    const QString head = "<Parameters><ExeReader>/r</ExeReader></Parameters>";
    // The unescaped '&' makes the document not well-formed, and the reader stays empty. Syntax
    // errors are found before any section is applied.
    QTest::newRow("not well-formed") << QString::fromStdString(
                                            Wrap("<Parameters><ExeReader>/r & co</ExeReader>"
                                                 "</Parameters>"))
                                     << "" << 352 << 954 << 0;
    QTest::newRow("unescaped less-than")
        << QString::fromStdString(Wrap("<Folders><folder>a<b</folder></Folders>")) << "" << 352 << 954 << 0;
    // The first 400 characters of TypicalConfig include its ExeReader, yet the reader stays empty:
    // a truncated document fails as a whole, before anything is applied.
    QTest::newRow("truncated file") << QString(TypicalConfig).left(400) << "" << 352 << 954 << 0;
    // Left 5 is applied, then "800px" fails. Width keeps 954, Height 10 is never reached, and the
    // Folders section after it is never read.
    QTest::newRow("number with a unit")
        << QString::fromStdString(Wrap(head.toStdString() +
                                       "<MainForm><Left>5</Left><Width>800px</Width>"
                                       "<Height>10</Height></MainForm><Folders><folder>/f"
                                       "</folder></Folders>"))
        << "/r" << 5 << 954 << 0;
    QTest::newRow("empty geometry element")
        << QString::fromStdString(Wrap(head.toStdString() + "<MainForm><Left>5</Left><Width/></MainForm>"))
        << "/r" << 5 << 954 << 0;
    // 9999999999 does not fit in an int, so the read fails before Left is changed from 352.
    QTest::newRow("out of range") << QString::fromStdString(Wrap(
                                         head.toStdString() + "<MainForm><Left>9999999999</Left></MainForm>"))
                                  << "/r" << 352 << 954 << 0;
    QTest::newRow("text directly inside Folders")
        << QString::fromStdString(Wrap(head.toStdString() + "<Folders>/home/u/books</Folders>")) << "/r"
        << 352 << 954 << 0;
    // Blanks between elements are allowed, but the text "/b" fails. By then "/a" has already been
    // added, so one folder remains.
    QTest::newRow("text beside a folder element")
        << QString::fromStdString(Wrap(head.toStdString() + "<Folders><folder>/a</folder>\n  /b\n"
                                                            "<folder>/c</folder></Folders>"))
        << "/r" << 352 << 954 << 1;
    QTest::newRow("CDATA directly inside Folders")
        << QString::fromStdString(Wrap(head.toStdString() + "<Folders><![CDATA[/a]]></Folders>")) << "/r"
        << 352 << 954 << 0;
    // Hundreds of thousands of attributes on one element would cost libxml2 minutes: refused at once.
    std::string attributes;
    // 101 attributes on one element are enough to be refused. The reader stays empty, so this
    // check runs before any section is applied.
    for (int i = 0; i < 101; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    QTest::newRow("an element with too many attributes")
        << QString::fromStdString(
               Wrap(head.toStdString() + "<MainForm" + attributes + "><Left>5</Left></MainForm>"))
        << "" << 352 << 954 << 0;
    // The folder "/a" is kept, and the self-closing folder element fails before "/b" is read.
    QTest::newRow("self-closing folder")
        << QString::fromStdString(Wrap(head.toStdString() + "<Folders><folder>/a</folder><folder/>"
                                                            "<folder>/b</folder></Folders>"))
        << "/r" << 352 << 954 << 1;
}

void TestConfigFile::loadFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, reader);
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, folders);
    QVERIFY_THROWS_EXCEPTION(ELirvelError, LoadText(text.toStdString()));
    // What was applied before the failure stays applied; nothing after it is.
    QCOMPARE(QString::fromStdString(dmParams->ExeReader), reader);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Left), left);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Width), width);
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Height), 657);
    QCOMPARE(int(dmParams->Folders.size()), folders);
    QCOMPARE(FGlobals->Host.BookCount, -1); // the status text is one of the skipped steps
}

void TestConfigFile::sectionsAreHandledInDocumentOrder()
{
    // A later MainForm section overrides an earlier one, and Folders is scanned where it stands.
    const std::string folder = FDir->filePath("books").toStdString();
    WriteTestFile(folder + "/a.fb2", "x");
    // The Folders section between the two MainForm sections scans "books", which holds a.fb2. That
    // one file makes Max 1, and the later MainForm still wins.
    LoadText(Wrap("<MainForm><Width>700</Width></MainForm><Folders><folder>" + folder +
                  "</folder></Folders><MainForm><Width>701</Width></MainForm>"));
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Width), 701);
    QCOMPARE(FGlobals->Host.Max, 1);
    QCOMPARE(dm_files->Count(), 0); // the merge consumed the scan
}

void TestConfigFile::saveIsAtomic()
{
    dmParams->ConfigFileName = ConfigPath();
    // A file already at the path is replaced, and the test checks that the new text is in it.
    WriteTestFile(ConfigPath(), "old content");
    dmParams->Folders = {"/x"};
    dmParams->SaveConfig();
    QVERIFY(ReadTestFile(ConfigPath()).find("<folder>/x</folder>") != std::string::npos);
    // Only the configuration file is left in the folder: no temporary file stays behind.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lirvel.xml"});
}

void TestConfigFile::saveFailureKeepsThePreviousFile()
{
    // A folder that does not exist: nothing can be created.
    dmParams->ConfigFileName = FDir->filePath("missing/lirvel.xml").toStdString();
    // The parent folder does not exist, so no temporary file can be made and SaveConfig throws
    // EFileError.
    QVERIFY_THROWS_EXCEPTION(EFileError, dmParams->SaveConfig());

    // The rename fails (the target is a folder that holds a file): the target stays as it was and
    // the temporary file is removed.
    const QString target = FDir->filePath("lirvel.xml");
    // The config path is made a folder that holds a file. The final rename onto it fails, and the
    // test checks that the folder's content is unchanged.
    QVERIFY(QDir().mkpath(target));
    WriteTestFile((target + "/inside").toStdString(), "previous");
    dmParams->ConfigFileName = target.toStdString();
    QVERIFY_THROWS_EXCEPTION(EFileError, dmParams->SaveConfig());
    QCOMPARE(ReadTestFile((target + "/inside").toStdString()), std::string("previous"));
    QCOMPARE(QDir(FDir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"lirvel.xml"});

    // Folder permissions do not restrict root, so this part runs only as another user.
    if (::geteuid() != 0) {
        // A folder the user may not write into.
        const QString sub = FDir->filePath("ro");
        QVERIFY(QDir().mkpath(sub));
        const std::string path = (sub + "/lirvel.xml").toStdString();
        WriteTestFile(path, "previous");
        QVERIFY(::chmod(sub.toLocal8Bit().constData(), 0555) == 0);
        dmParams->ConfigFileName = path;
        QVERIFY_THROWS_EXCEPTION(EFileError, dmParams->SaveConfig());
        ::chmod(sub.toLocal8Bit().constData(), 0755);
        QCOMPARE(ReadTestFile(path), std::string("previous"));
    }
}

void TestConfigFile::failedLoadKeepsACopyBeforeTheFirstSave()
{
    // The text ends inside an attribute of BooksList, after a complete Parameters section.
    const std::string broken =
        Wrap("<Parameters><ExeReader>/r</ExeReader></Parameters><BooksList><Book File=");
    WriteTestFile(ConfigPath(), broken);
    const std::string copy = ConfigPath() + ".damaged";
    try {
        // DataModuleCreate reads ConfigPath through the executable path provider set in init.
        dmParams->DataModuleCreate();
        QFAIL("the load did not fail");
    } catch (const ELirvelError& error) {
        // The report tells the user where the file will be kept.
        QVERIFY(std::string(error.what()).find(copy) != std::string::npos);
    }
    QCOMPARE(dmParams->KeptCopyName(), copy);
    QCOMPARE(FGlobals->Host.ConfigDialogs, 0); // the check for folders is skipped after a failure
    // The load only chooses the copy's name; the copy itself is written on the first save.
    QVERIFY(!PathExists(copy));

    dmParams->SaveConfig();
    QCOMPARE(ReadTestFile(copy), broken);
    QVERIFY(ReadTestFile(ConfigPath()) != broken);
    // A second save of the same run does not copy the new file over the kept one.
    dmParams->SaveConfig();
    QCOMPARE(ReadTestFile(copy), broken);

    // A later failed run keeps its file under a new name, leaving the first copy alone.
    const std::string broken2 = "<not xml";
    WriteTestFile(ConfigPath(), broken2);
    // A separate TdmParams finds ".damaged" already taken, so it picks the name with ".2"
    // appended.
    TdmParams second;
    QVERIFY_THROWS_EXCEPTION(ELirvelError, second.DataModuleCreate());
    QCOMPARE(second.KeptCopyName(), copy + ".2");
    second.SaveConfig();
    QCOMPARE(ReadTestFile(copy), broken);
    QCOMPARE(ReadTestFile(copy + ".2"), broken2);
}

void TestConfigFile::successfulLoadKeepsNoCopy()
{
    // A file that loads without errors gets no kept copy, and the save leaves only the
    // configuration file in the folder.
    WriteTestFile(ConfigPath(), TypicalConfig);
    dmParams->DataModuleCreate();
    QVERIFY(dmParams->KeptCopyName().empty());
    dmParams->SaveConfig();
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lirvel.xml"});
}

void TestConfigFile::noFolderOpensTheSettings()
{
    // No file at all: nothing is loaded and the settings open.
    dmParams->DataModuleCreate();
    // ConfigDialogs counts how often the settings were opened. BookCount stays -1 because nothing
    // was loaded.
    QCOMPARE(FGlobals->Host.ConfigDialogs, 1);
    QCOMPARE(FGlobals->Host.BookCount, -1);
    QCOMPARE(dmParams->ConfigFileName, ConfigPath());
    // An empty Folders section: the load runs, then the settings open.
    WriteTestFile(ConfigPath(), Wrap("<Folders></Folders>"));
    // The same dmParams runs DataModuleCreate a second time, now with a file whose Folders section
    // is empty.
    dmParams->DataModuleCreate();
    QCOMPARE(FGlobals->Host.ConfigDialogs, 2);
    QCOMPARE(FGlobals->Host.BookCount, 0);
    // Max 0: with no folders listed, nothing was scanned.
    QCOMPARE(FGlobals->Host.Max, 0);
}

void TestConfigFile::unreadableConfigurationIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // In each row, reason is the text that the error message must contain for that kind of file.
    QTest::newRow("link to /dev/zero") << "device"
                                       << "это не обычный файл";
    QTest::newRow("FIFO") << "fifo"
                          << "это не обычный файл";
    QTest::newRow("folder") << "folder"
                            << "это не обычный файл";
    // A sparse file: large on paper, no room on disk.
    QTest::newRow("larger than any catalogue") << "huge"
                                               << "слишком велик";
}

// A file that cannot be read at all is reported once, by the load: no copy can be kept of what
// was never read, so the file is not replaced either, and the end of the run says nothing more.
void TestConfigFile::unreadableConfigurationIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const std::string path = ConfigPath();
    // For "huge", the file first gets real text and is then extended by truncate to one byte past
    // MaxConfigSize, without writing data.
    if (kind == "huge")
        WriteTestFile(path, EmptyConfig);
    if (kind == "device")
        QCOMPARE(::symlink("/dev/zero", path.c_str()), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
    else
        QCOMPARE(::truncate(path.c_str(), off_t(TdmParams::MaxConfigSize) + 1), 0);
    // lstat describes the link itself in the "device" row, so the later comparison shows the link
    // stayed a link and was not replaced.
    struct stat before
    {
    };
    QCOMPARE(::lstat(path.c_str(), &before), 0);

    std::string message;
    try {
        dmParams->DataModuleCreate();
    } catch (const ELirvelError& error) {
        message = error.what();
    }
    // The load must report both the path and the reason, and must choose no kept copy and open no
    // settings dialog.
    QVERIFY2(message.find(path) != std::string::npos, message.c_str());
    QVERIFY2(message.find(reason.toStdString()) != std::string::npos, message.c_str());
    QVERIFY(dmParams->KeptCopyName().empty());
    QCOMPARE(FGlobals->Host.ConfigDialogs, 0);

    // The end of the run: silent, and nothing is written.
    dmParams->DataModuleDestroy();
    // A save the user asked for (OK in the settings) says why nothing was written.
    try {
        // Unlike DataModuleDestroy, an explicit SaveConfig throws EFileError, naming the path in
        // Cyrillic text.
        dmParams->SaveConfig();
        QFAIL("a file that could not be read was replaced");
    } catch (const EFileError& error) {
        QVERIFY2(std::string(error.what()).find(path) != std::string::npos, error.what());
        QVERIFY2(HasCyrillic(error.what()), error.what());
    }
    struct stat after
    {
    };
    QCOMPARE(::lstat(path.c_str(), &after), 0);
    // The same inode, mode and size show the entry was neither replaced nor changed. Entries shows
    // that no copy or temporary file was left.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(Entries(FDir->path()), QStringList{"lirvel.xml"});
}

void TestConfigFile::readOnlyConfigurationIsNotReplaced_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("loaded file") << TypicalConfig;
    // The Folders section is never closed, so this file fails to load.
    QTest::newRow("file that failed to load") << QString::fromStdString(Wrap("<Folders><folder>/a</folder>"));
}

// A read-only configuration keeps its content, and the save says so; no copy is made of a file
// that is not going to be replaced.
void TestConfigFile::readOnlyConfigurationIsNotReplaced()
{
    QFETCH(QString, text);
    WriteTestFile(ConfigPath(), text.toStdString());
    QCOMPARE(::chmod(ConfigPath().c_str(), 0444), 0);
    // The second row's load failure is expected and ignored here; only the saves are checked.
    try {
        dmParams->DataModuleCreate();
    } catch (const ELirvelError&) {
    }
    // Two saves in a row both report the read-only file, so the first refusal changes nothing the
    // second relies on.
    for (int save = 0; save < 2; ++save) {
        try {
            dmParams->SaveConfig();
            QFAIL("a read-only configuration was replaced");
        } catch (const EFileError& error) {
            QVERIFY2(std::string(error.what()).find(ConfigPath()) != std::string::npos, error.what());
            QVERIFY2(std::string(error.what()).find("только для чтения") != std::string::npos, error.what());
        }
    }
    QCOMPARE(ReadTestFile(ConfigPath()), text.toStdString());
    QCOMPARE(Entries(FDir->path()), QStringList{"lirvel.xml"});
}

// The configuration kept as a link elsewhere: the save goes to the link's target and the link stays;
// a file that failed to load is kept beside the configuration's own path.
void TestConfigFile::linkedConfigurationIsSavedThroughTheLink()
{
    const QString real = FDir->filePath("synced");
    const std::string broken = Wrap("<Folders><folder>/a</folder>");
    WriteTestFile((real + "/shelf.xml").toStdString(), broken);
    // The link target is relative, so it resolves from the link's own folder to synced/shelf.xml.
    QCOMPARE(::symlink("synced/shelf.xml", ConfigPath().c_str()), 0);
    QVERIFY_THROWS_EXCEPTION(ELirvelError, dmParams->DataModuleCreate());
    // The kept copy is named after the link's path, not after the target.
    QCOMPARE(dmParams->KeptCopyName(), ConfigPath() + ".damaged");
    dmParams->Folders = {"/x"};
    dmParams->SaveConfig();
    // The path is still a link after the save, so the new text went into the target and the link
    // itself was not replaced.
    QVERIFY(QFileInfo(QString::fromStdString(ConfigPath())).isSymLink());
    QCOMPARE(ReadTestFile(ConfigPath() + ".damaged"), broken);
    QVERIFY(ReadTestFile((real + "/shelf.xml").toStdString()).find("<folder>/x</folder>") !=
            std::string::npos);
    QCOMPARE(Entries(FDir->path()), (QStringList{"lirvel.xml", "lirvel.xml.damaged", "synced"}));
    // Only shelf.xml is in the target's folder, so the save left no temporary file beside it.
    QCOMPARE(Entries(real), QStringList{"shelf.xml"});
}

void TestConfigFile::staleTemporaryFilesAreRemovedAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    // Only names made of the configuration name or a kept-copy name, a dot and six letters and
    // digits count as temporary. The rows show that "backup", "201901" and "123456" are kept,
    // along with other lengths, other characters, other files' names, folders and links.
    QTest::newRow("left by a killed save") << "lirvel.xml.Ab3dE9"
                                           << "file" << true;
    QTest::newRow("of a save running now") << "lirvel.xml.Qw7Rty"
                                           << "locked" << false;
    QTest::newRow("of a kept copy") << "lirvel.xml.damaged.Xy12aB"
                                    << "file" << true;
    QTest::newRow("of a numbered kept copy") << "lirvel.xml.damaged.2.Qq0aaZ"
                                             << "file" << true;
    QTest::newRow("kept copy") << "lirvel.xml.damaged"
                               << "file" << false;
    QTest::newRow("numbered kept copy") << "lirvel.xml.damaged.2"
                                        << "file" << false;
    QTest::newRow("kept copy with a six-digit number") << "lirvel.xml.damaged.123456"
                                                       << "file" << false;
    QTest::newRow("a word the user chose") << "lirvel.xml.backup"
                                           << "file" << false;
    QTest::newRow("a date the user chose") << "lirvel.xml.201901"
                                           << "file" << false;
    QTest::newRow("five characters") << "lirvel.xml.Ab3dE"
                                     << "file" << false;
    QTest::newRow("seven characters") << "lirvel.xml.Ab3dE9x"
                                      << "file" << false;
    QTest::newRow("not of the alphabet") << "lirvel.xml.Ab-dE9"
                                         << "file" << false;
    QTest::newRow("another file's") << "shelf.xml.Ab3dE9"
                                    << "file" << false;
    QTest::newRow("a folder") << "lirvel.xml.F0lder"
                              << "folder" << false;
    QTest::newRow("a link") << "lirvel.xml.L1nkKk"
                            << "link" << false;
}

// A save killed part-way leaves its temporary file; the next start removes it, but never one that
// a running instance is writing now (it holds a lock on it) and never a file of the user's.
void TestConfigFile::staleTemporaryFilesAreRemovedAtStart()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    WriteTestFile(ConfigPath(), EmptyConfig);
    const std::string path = FDir->filePath(name).toStdString();
    int lock = -1;
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
    } else if (kind == "link") {
        WriteTestFile(FDir->filePath("victim").toStdString(), "x");
        QCOMPARE(::symlink("victim", path.c_str()), 0);
    } else {
        // A cut-off configuration text, as a save killed part-way through would leave.
        WriteTestFile(path, "<?xml version=\"1.0\"?>\n<RoVezuzur");
    }
    if (kind == "locked") {
        // flock locks belong to each open file description. The lock taken through this descriptor
        // is held during DataModuleCreate, which stands in for another instance writing the file.
        lock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
    }
    dmParams->DataModuleCreate();
    if (lock >= 0)
        ::close(lock);
    // exists() follows links, so a dangling or kept link is caught by isSymLink; "removed" means
    // neither check finds anything.
    QCOMPARE(!QFileInfo(QString::fromStdString(path)).exists() &&
                 !QFileInfo(QString::fromStdString(path)).isSymLink(),
             removed);
    QVERIFY(QFileInfo::exists(QString::fromStdString(ConfigPath())));
    // The victim is unchanged, so the link was not followed when deciding what to remove.
    if (kind == "link")
        QCOMPARE(ReadTestFile(FDir->filePath("victim").toStdString()), std::string("x"));
}

// The temporary files of a configuration kept as a link lie beside the link's target.
void TestConfigFile::staleTemporaryFilesBesideTheLinkTarget()
{
    const QString real = FDir->filePath("synced");
    WriteTestFile((real + "/shelf.xml").toStdString(), EmptyConfig);
    // The temporary file of shelf.xml beside the link target goes; the one of other.xml stays,
    // since it belongs to another name.
    WriteTestFile((real + "/shelf.xml.Ab3dE9").toStdString(), "<?xml");
    WriteTestFile((real + "/other.xml.Ab3dE9").toStdString(), "<?xml");
    QCOMPARE(::symlink("synced/shelf.xml", ConfigPath().c_str()), 0);
    dmParams->DataModuleCreate();
    QCOMPARE(Entries(real), (QStringList{"other.xml.Ab3dE9", "shelf.xml"}));
}

void TestConfigFile::copyComesFirstWhenWritingInPlace_data()
{
    QTest::addColumn<bool>("copyCanBeMade");
    QTest::newRow("the copy can be made") << true;
    QTest::newRow("nothing can be made in the folder") << false;
}

// A folder that takes no new file: the configuration is written in place, but a file that failed
// to load is only replaced once its copy has been kept.
void TestConfigFile::copyComesFirstWhenWritingInPlace()
{
    QFETCH(bool, copyCanBeMade);
    const std::string broken = Wrap("<Folders><folder>/a</folder>");
    WriteTestFile(ConfigPath(), broken);
    QVERIFY_THROWS_EXCEPTION(ELirvelError, dmParams->DataModuleCreate());
    const std::string copy = ConfigPath() + ".damaged";
    // Only names starting with the copy's name and a dot get a real mkostemp, which fills in the
    // template held in name. Every other request fails with EACCES, so the configuration cannot go
    // through a new temporary file and must be written in place.
    SetTemporaryFileCreator([copy, copyCanBeMade](std::string& name) {
        if (copyCanBeMade && name.rfind(copy + ".", 0) == 0)
            return ::mkostemp(name.data(), O_CLOEXEC);
        errno = EACCES;
        return -1;
    });
    dmParams->Folders = {"/x"};
    if (copyCanBeMade) {
        // The copy of the broken file is made first, then the configuration is rewritten in place,
        // and no other file is left in the folder.
        dmParams->SaveConfig();
        QCOMPARE(ReadTestFile(copy), broken);
        QVERIFY(ReadTestFile(ConfigPath()).find("<folder>/x</folder>") != std::string::npos);
        QCOMPARE(Entries(FDir->path()), (QStringList{"lirvel.xml", "lirvel.xml.damaged"}));
    } else {
        try {
            dmParams->SaveConfig();
            QFAIL("a file that failed to load was replaced without a copy");
        } catch (const EFileError& error) {
            // The message must start with the fixed text followed by the configuration path and a
            // colon.
            QVERIFY2(std::string(error.what()).rfind("Не удалось записать файл " + ConfigPath() + ":", 0) ==
                         0,
                     error.what());
        }
        // Without a copy, the broken file is kept unchanged and nothing else is created.
        QCOMPARE(ReadTestFile(ConfigPath()), broken);
        QCOMPARE(Entries(FDir->path()), QStringList{"lirvel.xml"});
    }
}

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "test_config_file.moc"
