/*
 * Tests finding and opening the help pages. init builds a temporary folder with "install", where a
 * fake executable path points, and "elsewhere", made the working folder, and replaces the URL
 * opener with a lambda that records each URL and answers with FBrowserAnswers. The tests check the
 * lookup order, the errors for a missing page or a browser that does not open, the help keys and
 * buttons of the window and the parameters dialog, and that the shipped pages link only to local
 * files and anchors that exist. cleanup undoes every replacement before the folder is removed.
 */
#include "app/lirvelMainUnit.h"
#include "app/lirvel_error_report.h"
#include "app/lirvel_help.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_errors.h"
#include "viewer/lirvel_viewer.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The pages that the application opens, as the repository ships them.
QString ShippedHelp()
{
    // cleanPath folds the ".." steps, so a failing check names a plain path to the help folder two
    // levels above the test data.
    return QDir::cleanPath(QString(LIRVEL_TEST_DATA) + "/../../help");
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty string, so the later startsWith check fails
    // naming the page instead of the run stopping.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void pageFound_data();
    void pageFound();
    void missingPageOrBrowserReported();
    void everyHelpButtonOpensItsPage();
    void shippedPagesLinkEachOther();

  private:
    // A fresh temporary folder for each test, deleted in cleanup.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FWorking;
    QList<QUrl> FOpened;
    // What the recording opener returns; set to false to act as a browser that did not open the
    // page.
    bool FBrowserAnswers = true;
};

void TestHelp::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FWorking = QDir::currentPath();
    FOpened.clear();
    FBrowserAnswers = true;
    // The executable lives in "install", the application is started from "elsewhere".
    QVERIFY(QDir(FDir->path()).mkpath("install"));
    QVERIFY(QDir(FDir->path()).mkpath("elsewhere"));
    QVERIFY(QDir::setCurrent(FDir->filePath("elsewhere")));
    // The reported executable file is never created; only its folder counts when pages are looked
    // up beside it.
    SetExecutablePathProvider([this] { return FDir->filePath("install/lirvel").toStdString(); });
    SetUrlOpener([this](const QUrl& url) {
        FOpened << url;
        return FBrowserAnswers;
    });
}

void TestHelp::cleanup()
{
    SetUrlOpener({});
    SetExecutablePathProvider({});
    // The working folder lies inside the temporary one, so it is restored before that folder is
    // deleted.
    QDir::setCurrent(FWorking);
    FDir.reset();
}

void TestHelp::pageFound_data()
{
    QTest::addColumn<QStringList>("pages"); // where help/params.html is written
    QTest::addColumn<QString>("expected");  // where it is found; empty for nowhere

    QTest::newRow("under the working folder") << QStringList{"elsewhere"} << "elsewhere";
    QTest::newRow("beside the executable") << QStringList{"install"} << "install";
    QTest::newRow("both: the working folder first") << QStringList{"install", "elsewhere"} << "elsewhere";
    QTest::newRow("nowhere") << QStringList{} << QString();
}

void TestHelp::pageFound()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, expected);
    for (const QString& folder : pages)
        WriteTestFile(FDir->filePath(folder + "/help/params.html").toStdString(), "<!DOCTYPE html>");
    // Only a file is a page: a folder of that name is not.
    QVERIFY(QDir(FDir->path()).mkpath("elsewhere/help/index.html"));

    // For the "nowhere" row the lookup must give an empty string.
    const QString want = expected.isEmpty() ? QString() : FDir->filePath(expected + "/help/params.html");
    QCOMPARE(HelpPagePath("help/params.html"), want);
    // "elsewhere/help/index.html" exists only as a folder, so this lookup must find nothing in
    // either place.
    QCOMPARE(HelpPagePath("help/index.html"), QString());
    if (!expected.isEmpty()) {
        // Opening is tried only when a page exists; the opener must get the local file URL of
        // exactly the path found.
        ShowHelpPage("help/params.html");
        QCOMPARE(FOpened, QList<QUrl>{QUrl::fromLocalFile(want)});
    }
}

void TestHelp::missingPageOrBrowserReported()
{
    try {
        // Nothing is written yet, so the error must name the page asked for and the opener must
        // never be called.
        ShowHelpPage("help/index.html");
        QFAIL("a missing page is no success");
    } catch (const ELirvelError& error) {
        QVERIFY2(QString(error.what()).contains("help/index.html"), error.what());
    }
    QVERIFY(FOpened.isEmpty());

    WriteTestFile(FDir->filePath("install/help/index.html").toStdString(), "<!DOCTYPE html>");
    // The page is now beside the executable, but the browser refuses it; the error must name the
    // full path that was found.
    FBrowserAnswers = false;
    try {
        ShowHelpPage("help/index.html");
        QFAIL("a page no browser opened is no success");
    } catch (const ELirvelError& error) {
        QVERIFY2(QString(error.what()).contains(FDir->filePath("install/help/index.html")), error.what());
    }
}

void TestHelp::everyHelpButtonOpensItsPage()
{
    for (const char* page : {"index.html", "params.html", "readbook.html"})
        WriteTestFile(FDir->filePath(QString("install/help/") + page).toStdString(), "<!DOCTYPE html>");
    const auto url = [this](const char* page) {
        return QUrl::fromLocalFile(FDir->filePath(QString("install/help/") + page));
    };
    TGlobals globals;
    std::vector<std::string> reports;
    // Collects reports in a local vector; the reporter is cleared at the end before that vector
    // goes.
    SetErrorReporter([&reports](const std::string& message) { reports.push_back(message); });

    TMainForm window;
    window.FormCreate();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(FOpened, QList<QUrl>{url("index.html")});

    // The card's button goes through the window.
    window.ShowHelp("help/readbook.html");
    QCOMPARE(FOpened.last(), url("readbook.html"));

    TdlgParams dialog(&window);
    dialog.show();
    QTest::mouseClick(dialog.HelpButton, Qt::LeftButton);
    QCOMPARE(FOpened.last(), url("params.html"));
    // Help does not close the dialog.
    QVERIFY(dialog.isVisible());
    // Three openings in all: F1, the card's request and the dialog's button, each opening its page
    // once.
    QCOMPARE(FOpened.size(), 3);

    // A failing page is reported, not thrown through the event loop.
    QFile::remove(FDir->filePath("install/help/index.html"));
    // With index.html gone, F1 must end in a single report; an exception thrown out of the key
    // handler would fail the test instead.
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(reports.size(), std::size_t(1));
    SetErrorReporter({});
}

void TestHelp::shippedPagesLinkEachOther()
{
    const QDir help(ShippedHelp());
    // Captures the double-quoted value of every href and src; the id pattern below collects the
    // anchors a link may point to.
    const QRegularExpression link("(?:href|src)=\"([^\"]*)\"");
    const QRegularExpression id("id=\"([^\"]*)\"");
    for (const char* page : {"index.html", "params.html", "readbook.html"}) {
        const QString text = ReadText(help.filePath(page));
        QVERIFY2(text.startsWith("<!DOCTYPE html>"), page);
        QVERIFY2(text.contains("<html lang=\"ru\">"), page);
        QVERIFY2(text.contains("<meta charset=\"utf-8\">"), page);
        QVERIFY2(text.contains("href=\"style.css\""), page);
        for (const QRegularExpressionMatch& match : link.globalMatch(text)) {
            const QString target = match.captured(1);
            QVERIFY2(!target.contains("://") && !target.startsWith('/'), qPrintable(page + (": " + target)));
            // "params.html#usage" splits into file "params.html" and anchor "usage"; "#usage"
            // gives an empty file, meaning the page itself.
            const QString file = target.section('#', 0, 0);
            const QString anchor = target.section('#', 1);
            const QString targetText = file.isEmpty() ? text : ReadText(help.filePath(file));
            QVERIFY2(help.exists(file.isEmpty() ? QString(page) : file), qPrintable(page + (": " + target)));
            if (anchor.isEmpty())
                continue;
            bool found = false;
            // found is kept across all ids of the target, so any one matching id is enough.
            for (const QRegularExpressionMatch& m : id.globalMatch(targetText))
                found = found || m.captured(1) == anchor;
            QVERIFY2(found, qPrintable(page + (": no anchor " + target)));
        }
    }
}

QTEST_MAIN(TestHelp)
#include "test_help.moc"
