#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "app/lirvel_splash.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A private X server for this run. The offscreen platform only echoes the title it was given;
// the text the window system shows is what the xcb platform writes into _NET_WM_NAME, and that
// is where a suffix added by the toolkit would appear.
class TXServer
{
  public:
    TXServer();
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    QString Xprop;
    QString Missing; // a tool is not installed: nothing to check on this machine
    QString Failure; // the tools are there but the server did not come up

  private:
    pid_t FPid = -1;
};

TXServer::TXServer()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    Xprop = QStandardPaths::findExecutable("xprop");
    if (xvfb.isEmpty())
        Missing = "Xvfb is not installed: window titles under a real X server are not checked";
    else if (Xprop.isEmpty())
        Missing = "xprop is not installed: window titles under a real X server are not checked";
    int fds[2];
    if (Missing.isEmpty() && ::pipe2(fds, O_CLOEXEC) != 0)
        Failure = "no pipe for the display number of Xvfb";
    if (!Missing.isEmpty() || !Failure.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    // Everything the child needs is prepared here: after fork only plain system calls are safe.
    const QByteArray program = QFile::encodeName(xvfb);
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* args[] = {program.constData(), "-displayfd", fd.constData(), "-nolisten", "tcp",
                          "-screen",           "0",          "1280x800x24",  nullptr};
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
        // The server must not outlive a test that crashes; SIGTERM lets it remove its lock file.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::fcntl(fds[1], F_SETFD, 0);
        ::execv(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number of the display it took once it accepts connections; if it fails,
    // it exits and the pipe ends empty.
    QByteArray display;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (FPid > 0 && ::poll(&ready, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(fds[0]);
    if (display.isEmpty()) {
        Failure = "Xvfb did not report a display";
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
}

TXServer::~TXServer()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(FPid, nullptr, WNOHANG) != 0)
            return;
        ::usleep(100000);
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
}

enum class TWindow
{
    Main,
    Splash,
    Settings,
    ErrorReport
};

struct TTitles
{
    QString Qt; // what the widget was given
    QString X;  // what the window system holds
    bool Found = false;
    QString Output; // the last answer of xprop, for the failure message
};

// xprop prints: _NET_WM_NAME = "text", escaping " and \ with a backslash.
bool ParseXprop(const QByteArray& output, QString& title)
{
    const QByteArray head = "_NET_WM_NAME = \"";
    if (!output.startsWith(head))
        return false;
    QByteArray text;
    for (qsizetype i = head.size(); i < output.size(); ++i) {
        if (output[i] == '"') {
            title = QString::fromUtf8(text);
            return true;
        }
        if (output[i] == '\\' && i + 1 < output.size())
            ++i;
        text += output[i];
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(TWindow)

class TestWindowTitles : public QObject
{
    Q_OBJECT
  public:
    explicit TestWindowTitles(const TXServer& server) : FServer(server) {}

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titleIsExactUnderTheWindowSystem_data();
    void titleIsExactUnderTheWindowSystem();

  private:
    std::string Path(const char* name) const { return FDir->filePath(name).toStdString(); }
    TTitles ReadTitles(QWidget* window) const;

    const TXServer& FServer;
    std::unique_ptr<QTemporaryDir> FDir;
    std::vector<std::string> FReports;
};

TTitles TestWindowTitles::ReadTitles(QWidget* window) const
{
    TTitles titles;
    titles.Qt = window->windowTitle();
    if (!QTest::qWaitForWindowExposed(window)) {
        titles.Output = "the window was never exposed";
        return titles;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8"); // xprop prints the text as UTF-8 only in a UTF-8 locale
    const QString id = "0x" + QString::number(window->winId(), 16);
    // The property is written when the native window is created, but reaches the server only
    // when the connection is flushed: ask again for a while.
    const QDeadlineTimer deadline(5000);
    do {
        QProcess xprop;
        xprop.setProcessEnvironment(environment);
        xprop.start(FServer.Xprop, {"-id", id, "-notype", "_NET_WM_NAME"});
        xprop.waitForFinished(5000);
        titles.Output = QString::fromUtf8(xprop.readAllStandardOutput() + xprop.readAllStandardError());
        titles.Found = ParseXprop(titles.Output.toUtf8(), titles.X);
        if (titles.Found)
            break;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return titles;
}

void TestWindowTitles::initTestCase()
{
    if (!FServer.Missing.isEmpty())
        QSKIP(qPrintable(FServer.Missing));
    QVERIFY2(FServer.Failure.isEmpty(), qPrintable(FServer.Failure));
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
}

void TestWindowTitles::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FReports.clear();
    // A configured folder, so that the start does not stop in the settings dialog.
    const QString folder = FDir->filePath("books");
    QVERIFY(QDir().mkpath(folder));
    WriteTestFile(Path("lirvel.xml"),
                  "<RoVezuzur><Folders><folder>" + folder.toStdString() + "</folder></Folders></RoVezuzur>");
    SetExecutablePathProvider([this] { return Path("lirvel"); });
    SetErrorReporter([this](const std::string& message) { FReports.push_back(message); });
    StartApplication();
    QVERIFY(!ApplicationTerminated);
    QVERIFY2(FReports.empty(), FReports.empty() ? "" : FReports[0].c_str());
}

void TestWindowTitles::cleanup()
{
    if (MainForm) {
        MainForm->close();
        FinishApplication();
    }
    SetErrorReporter({});
    SetExecutablePathProvider({});
    FDir.reset();
}

void TestWindowTitles::titleIsExactUnderTheWindowSystem_data()
{
    QTest::addColumn<TWindow>("window");
    QTest::addColumn<QString>("expected");
    QTest::newRow("main window") << TWindow::Main << "Лирвель 1.0.1";
    QTest::newRow("splash window") << TWindow::Splash << "Лирвель";
    QTest::newRow("settings dialog") << TWindow::Settings << "Настройка параметров";
    QTest::newRow("error report") << TWindow::ErrorReport << "Ошибка — Лирвель";
}

void TestWindowTitles::titleIsExactUnderTheWindowSystem()
{
    QFETCH(TWindow, window);
    QFETCH(QString, expected);
    TTitles seen;
    // A modal window blocks the call that shows it: its title is read from a timer while it is
    // up, then it is dismissed so that the call returns.
    QTimer whileModal;
    whileModal.setInterval(10);
    connect(&whileModal, &QTimer::timeout, this, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        whileModal.stop();
        seen = ReadTitles(modal);
        modal->reject();
    });
    switch (window) {
    case TWindow::Main:
        MainForm->show();
        seen = ReadTitles(MainForm);
        break;
    case TWindow::Splash:
        QVERIFY(SplashForm);
        seen = ReadTitles(SplashForm);
        break;
    case TWindow::Settings:
        whileModal.start();
        QVERIFY(!dlgParams->Execute());
        break;
    case TWindow::ErrorReport:
        SetErrorReporter({}); // the toolkit's message box, not the collector of init()
        whileModal.start();
        ShowErrorReport("Проверка заголовка");
        break;
    }
    QVERIFY2(seen.Found, qPrintable("no _NET_WM_NAME; xprop answered: " + seen.Output));
    QCOMPARE(seen.Qt, expected);
    QVERIFY2(seen.X == expected,
             qPrintable(QString("the window system shows \"%1\" where the window was given "
                                "\"%2\"; expected \"%3\"")
                            .arg(seen.X, seen.Qt, expected)));
}

int main(int argc, char* argv[])
{
    // Started before the application connects to it, stopped after the application has let go.
    TXServer server;
    QApplication application(argc, argv);
    TestWindowTitles test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_titles.moc"
