#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_datetime.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_xml.h"
#include "util/lirvel_xml_outline.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

// The configuration files under tests/data/config_reader, each read by the load and compared with
// what the reader before the streaming one made of it: the settings and the catalogue as the save
// writes them, the steps and counts told to the windows, and the failure reported. The expected
// files were written by that reader and are not to be regenerated unless a reading rule changes on
// purpose (LIRVEL_WRITE_EXPECTED=<folder> writes the current results there instead of comparing).

namespace {

constexpr std::time_t BookTime = 1300000000;

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Book(const std::string& title, const std::string& genre)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
           "<genre>" +
           genre +
           "</genre><author><first-name>Иван</first-name><last-name>Файлов</last-name></author>"
           "<book-title>" +
           title +
           "</book-title><sequence name=\"Из файла\" number=\"3\"/></title-info></description>"
           "<body><section><p>Текст.</p></section></body></FictionBook>\n";
}

void WriteBook(const std::string& path, const std::string& content)
{
    WriteTestFile(path, content);
    const utimbuf times{BookTime, BookTime};
    QVERIFY(::utime(path.c_str(), &times) == 0);
}

} // namespace

class TestConfigReader : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueAsBefore_data();
    void catalogueAsBefore();
    void outlineMatchesTheTree_data();
    void outlineMatchesTheTree();
    void malformedFileAppliesNothingAndIsKept();

  private:
    void Cases();
    // The case's file with the test's folder and the books' stamp put in.
    std::string Input(const QString& file, bool crlf) const;
    std::string Dir() const { return FDir->path().toStdString(); }
    std::string Unplaced(const std::string& text) const { return Replaced(text, Dir(), "@DIR@"); }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TGlobals> FGlobals;
};

void TestConfigReader::initTestCase()
{
    // The stamps are written in local time.
    qputenv("TZ", "UTC");
    tzset();
}

void TestConfigReader::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FGlobals = std::make_unique<TGlobals>();
    SetExecutablePathProvider([this] { return FDir->filePath("lirvel").toStdString(); });
    WriteBook(Dir() + "/books/a.fb2", Book("Книга A из файла", "sf"));
    WriteBook(Dir() + "/books/b.fb2", Book("Книга B из файла", "det"));
    WriteBook(Dir() + "/books/notes.txt", "no book");
    WriteBook(Dir() + "/more/c.fb2", Book("Книга C из файла", "love"));
}

void TestConfigReader::cleanup()
{
    SetExecutablePathProvider({});
    FGlobals.reset();
    FDir.reset();
}

void TestConfigReader::Cases()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("crlf");
    for (const char* name :
         {"typical", "books_list_first", "sections_out_of_order", "duplicate_paths", "odd_names", "entities",
          "comments", "carried", "blanks_and_cdata", "broken_at_the_end", "undefined_entity",
          "undefined_entity_with_subset", "mismatched_tag", "failure_after_merge"})
        QTest::newRow(name) << QString(name) << false;
    QTest::newRow("typical, CRLF") << "typical" << true;
    QTest::newRow("comments, CRLF") << "comments" << true;
    QTest::newRow("entities, CRLF") << "entities" << true;
}

std::string TestConfigReader::Input(const QString& file, bool crlf) const
{
    std::string text = ReadTestFile(TestData("config_reader/" + file.toStdString() + ".xml"));
    text = Replaced(text, "@DIR@", Dir());
    text = Replaced(text, "@STAMP@", DateTimeToText(UnixTimeToDateTime(BookTime)));
    return crlf ? Replaced(text, "\n", "\r\n") : text;
}

void TestConfigReader::catalogueAsBefore_data()
{
    Cases();
}

void TestConfigReader::catalogueAsBefore()
{
    QFETCH(QString, file);
    QFETCH(bool, crlf);
    const std::string config = Dir() + "/lirvel.xml";
    WriteTestFile(config, Input(file, crlf));
    dmParams->ConfigFileName = config;
    std::string failure = "none";
    try {
        dmParams->LoadConfig();
    } catch (const std::exception& error) {
        failure = Unplaced(error.what());
    }
    const TRecordingHost& host = FGlobals->Host;
    const std::string result = "failure: " + failure + "\nshown: " + std::to_string(host.BookCount) +
                               ", steps: " + std::to_string(host.Position) + " of " +
                               std::to_string(host.Max) + "\n" + Unplaced(dmParams->ConfigText());

    const std::string name = file.toStdString() + (crlf ? "_crlf" : "") + ".expected";
    if (const char* folder = std::getenv("LIRVEL_WRITE_EXPECTED")) {
        WriteTestFile(std::string(folder) + "/" + name, result);
        return;
    }
    QCOMPARE(QString::fromStdString(result),
             QString::fromStdString(ReadTestFile(TestData("config_reader/" + name))));
}

void TestConfigReader::outlineMatchesTheTree_data()
{
    Cases();
}

void TestConfigReader::outlineMatchesTheTree()
{
    // Every node of the top levels, as the tree holds it, and the same failures.
    QFETCH(QString, file);
    QFETCH(bool, crlf);
    const std::string text = Input(file, crlf);
    std::string treeFailure, streamFailure;
    std::unique_ptr<TXmlDocument> doc;
    TXmlOutline streamed;
    try {
        doc = TXmlDocument::ParseMemory(text, "lirvel.xml");
    } catch (const EXmlError& error) {
        treeFailure = error.what();
    }
    try {
        streamed = TXmlOutline::Parse(text, "lirvel.xml", 3);
    } catch (const EXmlError& error) {
        streamFailure = error.what();
    }
    QCOMPARE(QString::fromStdString(streamFailure), QString::fromStdString(treeFailure));
    if (doc) {
        QVERIFY(streamed.Root());
        QVERIFY(streamed == TXmlOutline::Of(doc->DocumentElement(), 3));
        // Deeper and shallower outlines agree as well.
        QVERIFY(TXmlOutline::Parse(text, "lirvel.xml", 1) == TXmlOutline::Of(doc->DocumentElement(), 1));
        QVERIFY(TXmlOutline::Parse(text, "lirvel.xml", 6) == TXmlOutline::Of(doc->DocumentElement(), 6));
    }
}

void TestConfigReader::malformedFileAppliesNothingAndIsKept()
{
    // The fault is in the last line, after the settings, the folders and every book: none of them
    // counts, and the file is kept before the first save replaces it.
    const std::string config = Dir() + "/lirvel.xml";
    const std::string text = Input("broken_at_the_end", false);
    WriteTestFile(config, text);
    FGlobals->Host.Max = -1;
    QVERIFY_THROWS_EXCEPTION(ELirvelError, dmParams->DataModuleCreate());
    QCOMPARE(dmParams->ExeReader, std::string());
    QCOMPARE(FGlobals->Host.FormValue(TFormValue::Width), 954);
    QVERIFY(dmParams->Folders.empty());
    QCOMPARE(dmBooks->Count(), 0);
    QCOMPARE(dm_files->Count(), 0);
    QCOMPARE(FGlobals->Host.Max, -1); // nothing was scanned
    QCOMPARE(FGlobals->Host.BookCount, -1);
    QCOMPARE(dmParams->KeptCopyName(), config + ".damaged");
    dmParams->SaveConfig();
    QCOMPARE(ReadTestFile(config + ".damaged"), text);
    QVERIFY(ReadTestFile(config).find("<BooksList>\n  </BooksList>") != std::string::npos);
}

QTEST_MAIN(TestConfigReader)
#include "test_config_reader.moc"
