#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "app/lirvel_splash.h"
#include "app/lirvel_status_panel.h"
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testsupport.h"
#include "util/lirvel_process.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {

// What the settings dialog showed when it opened: the reader path, then the folders.
QStringList DialogContents(const TdlgParams* dialog)
{
    QStringList contents{dialog->ebExeReader->text()};
    for (int i = 0; i < dialog->ListBox1->count(); ++i)
        contents << dialog->ListBox1->item(i)->text();
    return contents;
}

// Answers the settings dialog as soon as it is shown modally: OK after filling it, or Cancel.
// What the dialog showed is added to `seen`, so a test knows that it opened at all. The waiting
// ends with its owner, so a dialog that never opened leaves nothing behind for the next test.
void AnswerNextDialog(QObject* owner, QList<QStringList>* seen, bool ok, const QString& folder = {},
                      const QString& reader = {})
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<TdlgParams*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        *seen << DialogContents(dialog);
        if (!ok) {
            dialog->reject();
            return;
        }
        dialog->ListBox1->addItem(folder);
        dialog->ebExeReader->setText(reader);
        dialog->accept();
    });
    timer->start();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void firstStartOpensTheSettingsAndSavesOnExit();
    void confirmedSettingsAreSavedAndTheProgramRestarts();
    void damagedConfigurationIsReportedAndKept();
    void closingReleasesTheSplashBeforeSaving();
    void settingsFromTheRunningWindow();
    void exitStatusTellsWhetherTheSaveSucceeded_data();
    void exitStatusTellsWhetherTheSaveSucceeded();

  private:
    std::string Path(const char* name) const { return FDir->filePath(name).toStdString(); }

    std::unique_ptr<QTemporaryDir> FDir;
    std::vector<std::string> FReports;
    std::unique_ptr<QObject> FAnswers;
};

void TestStartup::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FAnswers = std::make_unique<QObject>();
    FReports.clear();
    SetExecutablePathProvider([this] { return Path("lirvel"); });
    SetErrorReporter([this](const std::string& message) { FReports.push_back(message); });
}

void TestStartup::cleanup()
{
    FAnswers.reset();
    if (MainForm)
        FinishApplication();
    SetProgramStarter({});
    SetErrorReporter({});
    SetExecutablePathProvider({});
    FDir.reset();
}

void TestStartup::firstStartOpensTheSettingsAndSavesOnExit()
{
    QList<QStringList> seen;
    AnswerNextDialog(FAnswers.get(), &seen, false);
    StartApplication();
    // The dialog opened by itself, with an empty list and an empty reader path.
    QCOMPARE(seen, QList<QStringList>{QStringList{QString()}});
    QVERIFY(!ApplicationTerminated);
    QCOMPARE(MainForm->windowTitle(), QString("Лирвель 1.0.1"));
    QVERIFY(SplashForm);
    QCOMPARE(MainForm->PanelText(0), QString());
    QVERIFY(!MainForm->isVisible());
    MainForm->show();
    MainForm->close();
    QVERIFY(ApplicationTerminated);
    FinishApplication();
    QVERIFY(FReports.empty());
    const std::string saved = ReadTestFile(Path("lirvel.xml"));
    QVERIFY(saved.find("  <Folders>\n  </Folders>\n  <BooksList>\n  </BooksList>\n</RoVezuzur>\n") !=
            std::string::npos);
    QVERIFY(saved.find("    <ExeReader></ExeReader>\n") != std::string::npos);
    QVERIFY2(saved.find("    <Width>954</Width>\n") != std::string::npos, saved.c_str());
}

void TestStartup::confirmedSettingsAreSavedAndTheProgramRestarts()
{
    // The new instance is a stand-in that leaves a mark and ends.
    const std::string mark = Path("started");
    WriteTestFile(Path("lirvel"), "#!/bin/sh\ntouch '" + mark + "'\n");
    QCOMPARE(::chmod(Path("lirvel").c_str(), 0755), 0);
    const QString folder = FDir->filePath("books");

    QList<QStringList> seen;
    AnswerNextDialog(FAnswers.get(), &seen, true, folder, "/usr/bin/reader");
    StartApplication();
    QCOMPARE(seen.size(), 1);
    // OK closed the main window before it was ever shown: the event loop must not run.
    QVERIFY(ApplicationTerminated);
    QVERIFY(!SplashForm);
    const std::string afterOk = ReadTestFile(Path("lirvel.xml"));
    QVERIFY(afterOk.find("<folder>" + folder.toStdString() + "</folder>") != std::string::npos);
    FinishApplication();
    QVERIFY(FReports.empty());
    QCOMPARE(ReadTestFile(Path("lirvel.xml")), afterOk);
    QTRY_VERIFY(QFileInfo::exists(QString::fromStdString(mark)));
}

void TestStartup::damagedConfigurationIsReportedAndKept()
{
    const std::string damaged = "<?xml version=\"1.0\"?>\n<RoVezuzur><Folders><folder>/x</folder>";
    WriteTestFile(Path("lirvel.xml"), damaged);
    StartApplication(); // no settings dialog: the check for folders is skipped after a failure
    QVERIFY(!ApplicationTerminated);
    QCOMPARE(FReports.size(), std::size_t(1));
    QVERIFY(FReports[0].find(Path("lirvel.xml.damaged")) != std::string::npos);
    QCOMPARE(MainForm->PanelText(0), QString());
    MainForm->close();
    FinishApplication();
    QCOMPARE(ReadTestFile(Path("lirvel.xml.damaged")), damaged);
    QVERIFY(ReadTestFile(Path("lirvel.xml")).find("</RoVezuzur>\n") != std::string::npos);
}

void TestStartup::closingReleasesTheSplashBeforeSaving()
{
    const QString folder = FDir->filePath("books");
    QVERIFY(QDir().mkpath(folder));
    WriteTestFile(Path("lirvel.xml"),
                  "<RoVezuzur><Folders><folder>" + folder.toStdString() +
                      "</folder></Folders><MainForm><Width>801</Width></MainForm></RoVezuzur>");
    StartApplication();
    QCOMPARE(MainForm->PanelText(0), QString("К-во: 0"));
    const TStatusPanel* panel = MainForm->StatusPanels[0];
    QCOMPARE(panel->PanelWidth(), panel->fontMetrics().horizontalAdvance("К-во: 0") + 8);
    QPointer<TSplashForm> splash = SplashForm;
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QTest::keyClick(MainForm, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(ApplicationTerminated);
    QVERIFY(!splash);
    QVERIFY(!SplashForm);
    // The main window still exists when the file is written: its sizes are in it.
    FinishApplication();
    QVERIFY(ReadTestFile(Path("lirvel.xml")).find("    <Width>801</Width>\n") != std::string::npos);
    QVERIFY(!MainForm && !dmParams && !dmBooks && !dm_files && !dlgParams);
    QVERIFY(FReports.empty());
}

void TestStartup::settingsFromTheRunningWindow()
{
    const QString books = FDir->filePath("books");
    QVERIFY(QDir().mkpath(books));
    const std::string config = "<RoVezuzur><Parameters><ExeReader>/usr/bin/reader</ExeReader></Parameters>"
                               "<Folders><folder>" +
                               books.toStdString() + "</folder></Folders></RoVezuzur>";
    WriteTestFile(Path("lirvel.xml"), config);
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    SetProgramStarter([&started](const std::string& program, const std::vector<std::string>& arguments) {
        started.emplace_back(program, arguments);
    });
    QList<QStringList> seen;
    StartApplication();
    QVERIFY(seen.isEmpty());
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));

    // Cancel: nothing written, nothing started, the window stays.
    AnswerNextDialog(FAnswers.get(), &seen, false);
    MainForm->actConfig->trigger();
    QCOMPARE(seen, QList<QStringList>{(QStringList{"/usr/bin/reader", books})});
    QCOMPARE(ReadTestFile(Path("lirvel.xml")), config);
    QVERIFY(started.empty());
    QVERIFY(MainForm->isVisible() && !ApplicationTerminated);

    // OK: the file is written with the new settings, this executable is started by its path with no
    // arguments, and the window closes.
    AnswerNextDialog(FAnswers.get(), &seen, true, FDir->filePath("more"), " /opt/My Reader/run ");
    MainForm->actConfig->trigger();
    QCOMPARE(seen.size(), 2);
    const std::string written = ReadTestFile(Path("lirvel.xml"));
    QVERIFY2(written.find("<ExeReader> /opt/My Reader/run </ExeReader>") != std::string::npos,
             written.c_str());
    QVERIFY(written.find("<folder>" + Path("more") + "</folder>") != std::string::npos);
    QCOMPARE(started.size(), std::size_t(1));
    QCOMPARE(started[0].first, Path("lirvel"));
    QVERIFY(started[0].second.empty());
    QVERIFY(ApplicationTerminated);
    QVERIFY(!MainForm->isVisible());
    FinishApplication();
    QVERIFY(FReports.empty());
}

void TestStartup::exitStatusTellsWhetherTheSaveSucceeded_data()
{
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<int>("status");
    QTest::newRow("saved") << false << 0;
    QTest::newRow("the file cannot be written") << true << 1;
}

// The whole run, event loop included: the window is closed once it is shown.
void TestStartup::exitStatusTellsWhetherTheSaveSucceeded()
{
    QFETCH(bool, saveFails);
    QFETCH(int, status);
    // The program in a folder of its own, which the test takes away while it runs.
    SetExecutablePathProvider([this] { return Path("run/lirvel"); });
    const QString books = FDir->filePath("books");
    QVERIFY(QDir().mkpath(books));
    WriteTestFile(Path("run/lirvel.xml"),
                  "<RoVezuzur><Folders><folder>" + books.toStdString() + "</folder></Folders></RoVezuzur>");
    auto* closer = new QTimer(FAnswers.get());
    closer->setInterval(10);
    QObject::connect(closer, &QTimer::timeout, [this, closer, saveFails] {
        if (!MainForm || !MainForm->isVisible())
            return;
        closer->stop();
        if (saveFails)
            QVERIFY(QDir(FDir->filePath("run")).removeRecursively());
        MainForm->close();
    });
    closer->start();
    QCOMPARE(RunApplication(), status);
    QCOMPARE(FReports.size(), std::size_t(saveFails ? 1 : 0));
    QCOMPARE(QFileInfo::exists(FDir->filePath("run/lirvel.xml")), !saveFails);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
