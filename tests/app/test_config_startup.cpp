/*
 * Starts and closes the whole application over a configuration that cannot be used as written: a
 * symlink to /dev/zero, text placed directly inside Folders, and a read-only file. Each run must
 * give exactly one error report naming the file and holding the row's text, open no settings
 * dialog, and leave the file as it was, or keep it as a .damaged copy next to a rewritten file. A
 * 10 ms timer counts and rejects any settings dialog so the test cannot block on one.
 */
#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

class TestConfigStartup : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void troubledConfigurationIsReportedOnce_data();
    void troubledConfigurationIsReportedOnce();

  private:
    std::string Path(const char* name) const { return FDir->filePath(name).toStdString(); }

    std::unique_ptr<QTemporaryDir> FDir;
    std::vector<std::string> FReports;
    std::unique_ptr<QObject> FAnswers;
    int FDialogs = 0;
};

void TestConfigStartup::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FReports.clear();
    FDialogs = 0;
    // The executable is placed in the temporary folder, which is where the test writes lirvel.xml.
    SetExecutablePathProvider([this] { return Path("lirvel"); });
    SetErrorReporter([this](const std::string& message) { FReports.push_back(message); });
    // A settings dialog that opens is counted and cancelled, so a test never blocks on it.
    FAnswers = std::make_unique<QObject>();
    auto* timer = new QTimer(FAnswers.get());
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] {
        if (auto* dialog = qobject_cast<TdlgParams*>(QApplication::activeModalWidget())) {
            ++FDialogs;
            dialog->reject();
        }
    });
    timer->start();
}

void TestConfigStartup::cleanup()
{
    FAnswers.reset();
    // Closes an application that a failed check left running, so the next row starts fresh.
    if (MainForm)
        FinishApplication();
    SetErrorReporter({});
    SetExecutablePathProvider({});
    FDir.reset();
}

void TestConfigStartup::troubledConfigurationIsReportedOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reportsAtStart");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("keptCopy");
    // A valid configuration whose folder does not exist.
    const QString books = "<RoVezuzur><Folders><folder>/nowhere</folder></Folders></RoVezuzur>\n";
    QTest::newRow("link to /dev/zero: reported by the load only")
        << "device" << QString() << 1 << "это не обычный файл" << false;
    // Only this row keeps a .damaged copy.
    QTest::newRow("text directly inside Folders: reported, kept, no settings")
        << "file"
        << "<RoVezuzur><Folders>/home/u/books</Folders></RoVezuzur>\n"
        << 1 << "/home/u/books" << true;
    // The load reads a read-only file without trouble; the report comes only when the close tries
    // to save it.
    QTest::newRow("read-only file: reported by the save")
        << "readonly" << books << 0 << "только для чтения" << false;
}

// A whole start and close with a configuration that cannot be used as it is: the user hears of it
// once, in Russian, and the file is not lost.
void TestConfigStartup::troubledConfigurationIsReportedOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, reportsAtStart);
    QFETCH(QString, report);
    QFETCH(bool, keptCopy);
    const std::string config = Path("lirvel.xml");
    if (kind == "device") {
        // The configuration path becomes a symlink to a device file rather than a regular file.
        QCOMPARE(::symlink("/dev/zero", config.c_str()), 0);
    } else {
        WriteTestFile(config, text.toStdString());
        if (kind == "readonly")
            QCOMPARE(::chmod(config.c_str(), 0444), 0);
    }

    StartApplication();
    QCOMPARE(int(FReports.size()), reportsAtStart);
    // No row may open a settings dialog.
    QCOMPARE(FDialogs, 0);
    QVERIFY(!ApplicationTerminated);
    MainForm->close();
    FinishApplication();

    // Exactly one report over the whole run, the start's and the close's together.
    QCOMPARE(FReports.size(), std::size_t(1));
    QVERIFY2(QString::fromStdString(FReports[0]).contains(report), FReports[0].c_str());
    QVERIFY2(FReports[0].find(config) != std::string::npos, FReports[0].c_str());
    if (kind == "device") {
        // The symlink must survive, still pointing at /dev/zero.
        QCOMPARE(QFileInfo(QString::fromStdString(config)).symLinkTarget(), QString("/dev/zero"));
    } else if (keptCopy) {
        QCOMPARE(ReadTestFile(config + ".damaged"), text.toStdString());
        // The rewritten configuration must be complete XML, ending with its closing tag.
        QVERIFY(ReadTestFile(config).find("</RoVezuzur>\n") != std::string::npos);
    } else {
        QCOMPARE(ReadTestFile(config), text.toStdString());
    }
    // The folder holds the configuration alone, or that and its .damaged copy.
    QCOMPARE(QDir(FDir->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             keptCopy ? 2 : 1);
}

QTEST_MAIN(TestConfigStartup)
#include "test_config_startup.moc"
