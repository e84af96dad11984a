/*
 * Runs the whole application and checks that SIGTERM, SIGINT or SIGHUP end it as a close of the
 * main window does: everything loaded is saved and the exit status is 0, or 1 when the save fails.
 * The first test raises SIGTERM inside this process at a chosen moment, found by a 10 ms timer
 * that looks at the modal widget and the main window, with the program starter and error reporter
 * replaced by recorders. The second test starts a copy of the real executable, waits through /proc
 * until it idles in its event loop, and sends it signals with kill.
 */
#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testsupport.h"
#include "util/lirvel_process.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

// An XML document cut off before its closing tags, so loading it fails.
const std::string Damaged = "<?xml version=\"1.0\"?>\n<RoVezuzur><Folders><folder>/x</folder>";

// Notes whether the main window was ever shown.
class TShowWatch : public QObject
{
  public:
    // Returns false so that every event still reaches its object; only a Show for the main window
    // is noted.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TMainForm*>(object))
            Shown = true;
        return false;
    }
    bool Shown = false;
};

// The search restarts one character past each match, so overlapping matches count: "aaa" holds
// "aa" twice.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Reads /proc/<pid>/<name> whole; returns an empty string if the file cannot be opened.
std::string ProcFile(qint64 pid, const char* name)
{
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Whether the process waits for events, in its event loop or a dialog's: the kernel names where it
// sleeps. Where the kernel does not tell, a second of running is taken for the same.
bool Waiting(qint64 pid, const QElapsedTimer& running)
{
    const std::string where = ProcFile(pid, "wchan");
    // An empty wchan or "0" names no sleeping place, so the time since start decides instead.
    if (where.empty() || where == "0")
        return running.elapsed() > 1000;
    // A process blocked in a poll call is taken to be waiting for events.
    return where.find("poll") != std::string::npos;
}

// Waits until the process has been waiting for events for a while: its load is over.
bool WaitUntilIdle(qint64 pid, const QElapsedTimer& running)
{
    // Needs five waiting samples in a row, 20 ms apart, about 100 ms of calm; any busy sample
    // resets the count. Gives up after 30 seconds.
    QDeadlineTimer deadline(30000);
    int calm = 0;
    while (!deadline.hasExpired()) {
        calm = Waiting(pid, running) ? calm + 1 : 0;
        if (calm == 5)
            return true;
        QTest::qSleep(20);
    }
    return false;
}

} // namespace

class TestCloseSignals : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void signalAtAnyTimeEndsTheRunWithTheSave_data();
    void signalAtAnyTimeEndsTheRunWithTheSave();
    void programEndsWithTheSave_data();
    void programEndsWithTheSave();

  private:
    std::string Path(const char* name) const { return FDir->filePath(name).toStdString(); }

    std::unique_ptr<QTemporaryDir> FDir;
    std::vector<std::string> FReports;
    // The parent of the test's timers; deleting it in cleanup stops them before the next row runs.
    std::unique_ptr<QObject> FTimers;
};

void TestCloseSignals::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FTimers = std::make_unique<QObject>();
    FReports.clear();
    SetErrorReporter([this](const std::string& message) { FReports.push_back(message); });
    // Three book files in all, the count the rows that load the library expect in the saved file.
    for (const char* name : {"a.fb2", "c.fb2"})
        WriteTestFile(Path("books/") + name, ReadTestFile(TestData("merge/") + name));
    WriteTestFile(Path("books/title_info.fb2"), ReadTestFile(TestData("books/title_info.fb2")));
}

void TestCloseSignals::cleanup()
{
    // Timers go first, so none fires against reset hooks or a removed folder.
    FTimers.reset();
    SetProgramStarter({});
    SetErrorReporter({});
    SetExecutablePathProvider({});
    FDir.reset();
}

void TestCloseSignals::signalAtAnyTimeEndsTheRunWithTheSave_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("shown"); // whether the main window is shown at all
    QTest::addColumn<int>("books");  // in the file saved
    // The rows where the signal comes at the first-start settings or at the damaged-file report
    // save no books; the others save all three.
    QTest::newRow("during the start-up load") << "load" << false << 3;
    QTest::newRow("in the settings of the first start") << "first start" << false << 0;
    QTest::newRow("in the report of a damaged file") << "damaged" << false << 0;
    QTest::newRow("in the running window") << "running" << true << 3;
    QTest::newRow("in the settings opened from the window") << "settings" << true << 3;
}

// The whole run in this process, the signal raised at one moment of it: the run ends as after a
// close of the main window, with everything loaded saved, and never the settings' restart.
void TestCloseSignals::signalAtAnyTimeEndsTheRunWithTheSave()
{
    QFETCH(QString, when);
    QFETCH(bool, shown);
    QFETCH(int, books);
    const std::string config = "<RoVezuzur><Parameters><ExeReader>/usr/bin/reader</ExeReader></Parameters>"
                               "<Folders><folder>" +
                               Path("books") + "</folder></Folders></RoVezuzur>";
    // "first start" writes no configuration at all, "damaged" writes the broken one, and every
    // other row the valid one.
    if (when == "damaged") {
        WriteTestFile(Path("lirvel.xml"), Damaged);
        SetErrorReporter({}); // the real report: a modal message box
    } else if (when != "first start") {
        WriteTestFile(Path("lirvel.xml"), config);
    }
    std::vector<std::string> started;
    // Records programs instead of starting them; the list must stay empty, so no run starts the
    // program again.
    SetProgramStarter([&started](const std::string& program, const std::vector<std::string>&) {
        started.push_back(program);
    });

    QElapsedTimer sinceSignal;
    // sinceSignal doubles as the once-only flag: once it is started, later calls return at once.
    // The signal is raised synchronously in this process.
    const auto raiseOnce = [&sinceSignal] {
        if (sinceSignal.isValid())
            return;
        sinceSignal.start();
        std::raise(SIGTERM);
    };
    // Asked for the configuration's path just before the load.
    SetExecutablePathProvider([&] {
        if (when == "load")
            raiseOnce();
        return Path("lirvel");
    });
    bool settingsAsked = false;
    bool leftOpen = false;
    auto* timer = new QTimer(FTimers.get());
    timer->setInterval(10);
    // Every 10 ms: raises the signal when the row's moment has come, and watches for a run that
    // outlives the signal.
    QObject::connect(timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool windowShown = MainForm && MainForm->isVisible();
        if ((when == "first start" && qobject_cast<TdlgParams*>(modal)) ||
            (when == "damaged" && qobject_cast<QMessageBox*>(modal)) || (when == "running" && windowShown) ||
            (when == "settings" && qobject_cast<TdlgParams*>(modal)))
            raiseOnce();
        if (when == "settings" && windowShown && !settingsAsked) {
            settingsAsked = true;
            // Deferred with a zero timer so the settings dialog's modal loop starts from the event
            // loop, not inside this slot.
            QTimer::singleShot(0, MainForm->actConfig, &QAction::trigger);
        }
        // A run that the signal did not end must not hang the test.
        if (sinceSignal.isValid() && sinceSignal.elapsed() > 10000 && (modal || windowShown)) {
            leftOpen = true;
            if (modal)
                modal->close();
            else
                MainForm->close();
        }
    });
    timer->start();

    TShowWatch watch;
    qApp->installEventFilter(&watch);
    // Runs start-up, event loop and close in this process; the signal has to end it from within.
    const int status = RunApplication();
    qApp->removeEventFilter(&watch);
    QVERIFY(sinceSignal.isValid());
    QVERIFY(!leftOpen);
    QCOMPARE(status, 0);
    // Only the "running" and "settings" rows ever show the main window.
    QCOMPARE(watch.Shown, shown);
    // After the run the main form pointer must be null again.
    QVERIFY(!MainForm);
    QVERIFY(started.empty());
    const std::string saved = ReadTestFile(Path("lirvel.xml"));
    QCOMPARE(CountOf(saved, "<Book File="), books);
    if (when == "damaged") {
        // The damaged file is kept byte for byte under the .damaged suffix.
        QCOMPARE(ReadTestFile(Path("lirvel.xml.damaged")), Damaged);
    } else if (when != "first start") {
        QVERIFY(saved.find("<ExeReader>/usr/bin/reader</ExeReader>") != std::string::npos);
        QVERIFY(saved.find("<folder>" + Path("books") + "</folder>") != std::string::npos);
    }
}

void TestCloseSignals::programEndsWithTheSave_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("hangupIgnored"); // started as under nohup
    QTest::addColumn<int>("status");
    // The signal is sent once the program idles; the exit code is 1 only when the save fails.
    QTest::newRow("SIGTERM") << SIGTERM << false << false << 0;
    QTest::newRow("SIGINT") << SIGINT << false << false << 0;
    QTest::newRow("SIGHUP") << SIGHUP << false << false << 0;
    QTest::newRow("SIGTERM, and the save fails") << SIGTERM << true << false << 1;
    QTest::newRow("SIGHUP ignored from the start, then SIGTERM") << SIGTERM << false << true << 0;
}

// The program itself, from a folder of its own with its configuration and a book beside it.
void TestCloseSignals::programEndsWithTheSave()
{
    QFETCH(int, signal);
    QFETCH(bool, saveFails);
    QFETCH(bool, hangupIgnored);
    QFETCH(int, status);
    const QString run = FDir->filePath("run");
    QVERIFY(QDir().mkpath(run));
    // The executable is copied so that it finds the configuration written beside it in the run
    // folder.
    QVERIFY(QFile::copy(LIRVEL_EXECUTABLE, run + "/lirvel"));
    const std::string config =
        "<RoVezuzur><Folders><folder>" + Path("books") + "</folder></Folders></RoVezuzur>";
    WriteTestFile(Path("run/lirvel.xml"), config);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer running;
    running.start();
    if (hangupIgnored)
        process.start("/bin/sh", {"-c", "trap '' HUP; exec \"$0\"", run + "/lirvel"});
    else
        process.start(run + "/lirvel", {});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    // Signals are sent only after the load is over and the program idles in its event loop.
    QVERIFY2(WaitUntilIdle(pid, running), "the program never came to wait for events");
    if (hangupIgnored) {
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGHUP), 0);
        // The ignored SIGHUP must leave the program running a second later; the output is shown if
        // it ended.
        QVERIFY2(!process.waitForFinished(1000), process.readAll().constData());
    }
    // Now the folder goes, and with it the place of the file.
    if (saveFails)
        QVERIFY(QDir().rename(run, FDir->filePath("moved")));
    QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    // The report of a failed save waits for an answer; a further signal gives it.
    QDeadlineTimer deadline(60000);
    // Polls every 200 ms for up to 60 seconds; while a failed save's report waits, each further
    // signal answers it.
    while (!process.waitForFinished(200) && !deadline.hasExpired())
        if (saveFails && Waiting(pid, running))
            ::kill(static_cast<pid_t>(pid), signal);
    const QByteArray output = process.readAll();
    QVERIFY2(process.state() == QProcess::NotRunning, output.constData());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(process.exitCode(), status);
    if (saveFails) {
        // The failed save must leave the moved configuration exactly as written.
        QCOMPARE(ReadTestFile(Path("moved/lirvel.xml")), config);
    } else {
        const std::string saved = ReadTestFile(Path("run/lirvel.xml"));
        QVERIFY2(saved.find("<Book File=\"" + Path("books/a.fb2") + "\"") != std::string::npos,
                 saved.c_str());
        // A book title that only reading a book file supplies, so the saved file holds loaded
        // data.
        QVERIFY(saved.find("<BookName>Первая новая</BookName>") != std::string::npos);
        QCOMPARE(CountOf(saved, "<Book File="), 3);
    }
}

QTEST_MAIN(TestCloseSignals)
#include "test_close_signals.moc"
