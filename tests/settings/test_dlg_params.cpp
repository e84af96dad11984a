/*
 * Checks the parameters dialog against the data module's settings: its fixed layout and captions,
 * how the folder list grows and shrinks, how the reader path is chosen, and what Execute stores on
 * OK or leaves alone on Cancel or Esc. TTestDialog stands in for the user: each chooser takes the
 * next prepared answer, and ShowModal records what the dialog opened with, then runs the test's
 * User callback while the dialog is visible. init creates fresh globals and then a fresh dialog
 * for each test, and cleanup frees them in reverse order, so dmParams values set in one test never
 * reach the next.
 */
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

// The dialog with its choosers and its modal showing replaced: each chooser answers the next
// prepared text (an empty one is a cancelled chooser), and "showing" runs what the user does.
class TTestDialog : public TdlgParams
{
  public:
    // takeFirst consumes the answers in order, so a list of two serves two clicks; once the list
    // is empty, every further choice is a cancel.
    QString ChooseFolder() override { return Folders.isEmpty() ? QString() : Folders.takeFirst(); }
    QString ChooseFile() override { return Files.isEmpty() ? QString() : Files.takeFirst(); }
    // Replaces the modal loop: the result starts as Rejected, so a callback that presses neither
    // OK nor Cancel leaves the showing cancelled; the result is read before hiding.
    bool ShowModal() override
    {
        // Recorded before the callback runs, so Shown holds the values the dialog was loaded with:
        // the reader first, then the folders in stored order.
        Shown << QStringList{ebExeReader->text()} + Lines();
        setResult(QDialog::Rejected);
        show();
        // Without a callback the showing ends at once as Rejected.
        if (User)
            User(this);
        const bool ok = result() == QDialog::Accepted;
        hide();
        return ok;
    }
    // Messages are collected instead of shown, so tests can count them and read them in the order
    // they were refused.
    void ShowRefusal(const QString& message) override { Refusals << message; }

    // The folder list's texts from top to bottom, the form in which tests compare the list and
    // Shown records it.
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < ListBox1->count(); ++i)
            lines << ListBox1->item(i)->text();
        return lines;
    }

    QStringList Folders;
    QStringList Files;
    // Runs inside ShowModal while the dialog is visible; it stays set across Execute calls until a
    // test assigns another one.
    std::function<void(TTestDialog*)> User;
    QList<QStringList> Shown; // what each showing started with: the reader, then the folders
    QStringList Refusals;
};

// A real mouse click, so the button's own handlers and any refusal run as they would for the user.
void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestDlgParams : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void layoutAndCaptions();
    void addFolder_data();
    void addFolder();
    void deleteFolder();
    void chooseReader();
    void cancelKeepsTheSettings();
    void okStoresExactly();
    void unstorablePathsRefused();

  private:
    std::unique_ptr<TGlobals> FGlobals;
    std::unique_ptr<TTestDialog> FDialog;
};

void TestDlgParams::init()
{
    FGlobals = std::make_unique<TGlobals>();
    FDialog = std::make_unique<TTestDialog>();
}

void TestDlgParams::cleanup()
{
    FDialog.reset();
    FGlobals.reset();
}

void TestDlgParams::layoutAndCaptions()
{
    TTestDialog& d = *FDialog;
    QCOMPARE(d.windowTitle(), QString("Настройка параметров"));
    QCOMPARE(d.size(), QSize(466, 455));
    // A dialog border: the window cannot be resized.
    QCOMPARE(d.minimumSize(), QSize(466, 455));
    QCOMPARE(d.maximumSize(), QSize(466, 455));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    QCOMPARE(d.Label2->text(), QString("Папки с книгами"));
    QCOMPARE(d.Label2->pos(), QPoint(12, 12));
    QCOMPARE(d.ListBox1->geometry(), QRect(12, 32, 417, 288));
    QCOMPARE(d.btnAddFolder->geometry(), QRect(433, 32, 23, 22));
    QCOMPARE(d.btnDeleteFolder->geometry(), QRect(433, 60, 23, 22));
    QCOMPARE(d.Label1->text(), QString("Программа чтения:"));
    QCOMPARE(d.Label1->pos(), QPoint(12, 344));
    QCOMPARE(d.ebExeReader->geometry(), QRect(12, 364, 419, 23));
    QCOMPARE(d.ebExeReader->maxLength(), 32767); // no limit of ours
    QCOMPARE(d.ButtonPanel1->geometry(), QRect(6, 420, 454, 29));
    QVERIFY(!d.btnAddFolder->icon().isNull());
    QVERIFY(!d.btnDeleteFolder->icon().isNull());
    QVERIFY(!d.ebExeReaderButton->icon().isNull());

    // The panel shows OK, Cancel and Help, in the captions given, and nothing else.
    QCOMPARE(d.ButtonPanel1->buttons().size(), 3);
    QCOMPARE(d.OKButton->text(), QString("&ОК"));
    QCOMPARE(d.CancelButton->text(), QString("Отмена"));
    QCOMPARE(d.HelpButton->text(), QString("&Справка"));
    // Being the default button is what makes Return in the edit accept the dialog, which
    // okStoresExactly relies on.
    QVERIFY(d.OKButton->isDefault());
    QCOMPARE(d.Label2->buddy(), d.ListBox1);
    QCOMPARE(d.Label1->buddy(), d.ebExeReader);
}

void TestDlgParams::addFolder_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("expected");

    const QStringList books{"/home/u/books"};
    QTest::newRow("new folder appended")
        << books << "/srv/Книги" << QStringList{"/home/u/books", "/srv/Книги"};
    QTest::newRow("first folder") << QStringList{} << "/home/u/books" << books;
    // These rows pin the duplicate rule: comparison ignores letter case, Cyrillic included, but
    // not a trailing slash, so "/home/u/books/" is added as a second line.
    QTest::newRow("same folder") << books << "/home/u/books" << books;
    QTest::newRow("other letter case") << books << "/home/u/Books" << books;
    QTest::newRow("other Cyrillic case") << QStringList{"/книги"} << "/КНИГИ" << QStringList{"/книги"};
    QTest::newRow("trailing slash is another line")
        << books << "/home/u/books/" << QStringList{"/home/u/books", "/home/u/books/"};
    // An empty QString is a cancelled chooser: the list stays as it was and nothing is refused.
    QTest::newRow("chooser cancelled") << books << QString() << books;
}

void TestDlgParams::addFolder()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);
    QFETCH(QStringList, expected);
    FDialog->ListBox1->addItems(listed);
    FDialog->Folders = {chosen};
    FDialog->show();
    Click(FDialog->btnAddFolder);
    QCOMPARE(FDialog->Lines(), expected);
    // Refusals stay empty in every row, so a duplicate is dropped silently rather than reported.
    QCOMPARE(FDialog->Refusals, QStringList());
}

void TestDlgParams::deleteFolder()
{
    TTestDialog& d = *FDialog;
    d.ListBox1->addItems({"/a", "/b", "/c"});
    d.show();
    // Nothing selected: nothing deleted, even with a current row.
    d.ListBox1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    Click(d.btnDeleteFolder);
    QCOMPARE(d.Lines(), (QStringList{"/a", "/b", "/c"}));
    // With the default flags setCurrentRow also selects the row, so this click deletes "/b".
    d.ListBox1->setCurrentRow(1);
    Click(d.btnDeleteFolder);
    QCOMPARE(d.Lines(), (QStringList{"/a", "/c"}));
    d.ListBox1->clearSelection();
    Click(d.btnDeleteFolder);
    QCOMPARE(d.Lines(), (QStringList{"/a", "/c"}));
    // The list is now "/a", "/c": row 1 is "/c", then row 0 is "/a", which leaves the list empty.
    d.ListBox1->setCurrentRow(1);
    Click(d.btnDeleteFolder);
    d.ListBox1->setCurrentRow(0);
    Click(d.btnDeleteFolder);
    QCOMPARE(d.Lines(), QStringList());
    // Deleting from an empty list must leave it empty and not fail.
    Click(d.btnDeleteFolder);
    QCOMPARE(d.Lines(), QStringList());
}

void TestDlgParams::chooseReader()
{
    TTestDialog& d = *FDialog;
    d.ebExeReader->setText("/usr/bin/old");
    // The first trigger takes the empty answer and must keep the old text; the second takes a path
    // containing a space, which is stored unchanged.
    d.Files = {QString(), "/opt/My Reader/run"};
    d.ebExeReaderButton->trigger();
    QCOMPARE(d.ebExeReader->text(), QString("/usr/bin/old"));
    d.ebExeReaderButton->trigger();
    QCOMPARE(d.ebExeReader->text(), QString("/opt/My Reader/run"));
}

void TestDlgParams::cancelKeepsTheSettings()
{
    dmParams->ExeReader = "/usr/bin/reader";
    dmParams->Folders = {"/b", "/a"};
    TTestDialog& d = *FDialog;
    d.Folders = {"/c"};
    // Every kind of edit is made before Cancel, so the check below covers all of them.
    d.User = [](TTestDialog* dialog) {
        Click(dialog->btnAddFolder);
        dialog->ListBox1->setCurrentRow(0);
        Click(dialog->btnDeleteFolder);
        dialog->ebExeReader->setText("/usr/bin/other");
        Click(dialog->CancelButton);
    };
    QVERIFY(!d.Execute());
    QCOMPARE(dmParams->ExeReader, std::string("/usr/bin/reader"));
    QCOMPARE(dmParams->Folders, (std::vector<std::string>{"/b", "/a"}));

    // Closing with Esc is a cancel too; each showing starts from the stored values.
    d.User = [](TTestDialog* dialog) {
        dialog->ebExeReader->setText("/x");
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    QVERIFY(!d.Execute());
    QCOMPARE(dmParams->ExeReader, std::string("/usr/bin/reader"));
    const QStringList stored{"/usr/bin/reader", "/b", "/a"};
    // Both showings began from the stored reader and folders, so the first showing's edits were
    // discarded and not kept in the dialog.
    QCOMPARE(d.Shown, (QList<QStringList>{stored, stored}));
}

void TestDlgParams::okStoresExactly()
{
    dmParams->ExeReader = "/usr/bin/reader";
    dmParams->Folders = {"/b"};
    TTestDialog& d = *FDialog;
    d.Folders = {"/книги/Новые"};
    d.User = [](TTestDialog* dialog) {
        Click(dialog->btnAddFolder);
        // The surrounding spaces survive into dmParams, so OK stores the text without trimming it.
        dialog->ebExeReader->setText("  /opt/My Reader/run  ");
        Click(dialog->OKButton);
    };
    QVERIFY(d.Execute());
    QCOMPARE(dmParams->ExeReader, std::string("  /opt/My Reader/run  "));
    QCOMPARE(dmParams->Folders, (std::vector<std::string>{"/b", "/книги/Новые"}));

    // A folder read from the file is kept as it is, even one that the dialog would not let the user
    // add: only the added ones are checked.
    dmParams->Folders = {"/a\tb"};
    // Only OK is pressed, so the folder read from the settings passes through unchecked.
    d.User = [](TTestDialog* dialog) { Click(dialog->OKButton); };
    QVERIFY(d.Execute());
    QCOMPARE(dmParams->Folders, std::vector<std::string>{"/a\tb"});
    QVERIFY(d.Refusals.isEmpty());

    // An empty reader and no folders are accepted as they are; Enter is OK.
    d.User = [](TTestDialog* dialog) {
        dialog->ListBox1->clear();
        dialog->ebExeReader->clear();
        dialog->ebExeReader->setFocus();
        // Return in the line edit activates the default OK button.
        QTest::keyClick(dialog->ebExeReader, Qt::Key_Return);
    };
    QVERIFY(d.Execute());
    QCOMPARE(dmParams->ExeReader, std::string());
    QVERIFY(dmParams->Folders.empty());
}

void TestDlgParams::unstorablePathsRefused()
{
    dmParams->ExeReader = "/usr/bin/reader";
    dmParams->Folders = {"/b"};
    TTestDialog& d = *FDialog;
    // U+FFFD stands for text that did not decode; the test expects this folder to be refused with
    // a message naming UTF-8.
    const QString badFolder = QString("/книги") + QChar(QChar::ReplacementCharacter) + "/nowhere";
    d.Folders = {"/new\tfolder", badFolder};
    // The newline is a control character, so the reader chooser's answer is refused and the old
    // text stays.
    d.Files = {"/usr/bin/read\ner"};
    d.User = [](TTestDialog* dialog) {
        Click(dialog->btnAddFolder);
        Click(dialog->btnAddFolder);
        dialog->ebExeReaderButton->trigger();
        QCOMPARE(dialog->Lines(), QStringList{"/b"});
        QCOMPARE(dialog->ebExeReader->text(), QString("/usr/bin/reader"));
        // A typed control character keeps the dialog open on OK.
        dialog->ebExeReader->setText(QString("/usr/bin/reader") + QChar(0x1B));
        Click(dialog->OKButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // After the refusal, focus is back on the edit so the user can correct the path.
        QCOMPARE(dialog->focusWidget(), dialog->ebExeReader);
        dialog->ebExeReader->setText("/usr/bin/reader2");
        Click(dialog->OKButton);
    };
    QVERIFY(d.Execute());
    QCOMPARE(dmParams->ExeReader, std::string("/usr/bin/reader2"));
    QCOMPARE(dmParams->Folders, std::vector<std::string>{"/b"});
    // Four refusals, in order: the tab folder, the U+FFFD folder, the chosen reader with a
    // newline, and the reader typed with ESC.
    QCOMPARE(d.Refusals.size(), 4);
    QVERIFY2(d.Refusals[0].contains("управляющий символ") && d.Refusals[0].contains("/new\\tfolder"),
             qPrintable(d.Refusals[0]));
    QVERIFY2(d.Refusals[1].contains("UTF-8"), qPrintable(d.Refusals[1]));
    QVERIFY2(d.Refusals[2].contains("программе чтения"), qPrintable(d.Refusals[2]));
    // Control characters appear escaped in the messages, a tab as \t and ESC as \x1B.
    QVERIFY2(d.Refusals[3].endsWith("/usr/bin/reader\\x1B"), qPrintable(d.Refusals[3]));
}

QTEST_MAIN(TestDlgParams)
#include "test_dlg_params.moc"
