/*
 * Tests the book card viewer against a fake main window that records what the card asks of it.
 * Each test gets a fresh temporary folder, globals holding a tree and a grey placeholder cover,
 * the fake host, and a viewer that is already shown. A test writes book files into the folder,
 * adds them through dmBooks and calls ShowBook or clicks the card's tool buttons. It then checks
 * the viewer's labels and buttons, the host's visibility, panels, cursors and requests, and the
 * book and tree groups it changed. The last two tests check the toolbar layout under resizing and
 * how the cover view scales a picture.
 */
#include "books/lirvel_dm_books.h"
#include "books/lirvel_tree_list.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_datetime.h"
#include "util/lirvel_errors.h"
#include "viewer/lirvel_card_host.h"
#include "viewer/lirvel_cover_view.h"
#include "viewer/lirvel_viewer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>

namespace {

// The main window as the card sees it, recording what the card asks of it.
class TFakeCardHost : public TCardHost
{
  public:
    // Visible is what the tests read to tell whether the card is on screen.
    void HideCard() override { Visible = false; }
    void ShowCard() override { Visible = true; }
    void SetPanelText(int panel, const QString& text) override { Panels[panel] = text; }
    // Tests set Selected to false to act as if the book's row has left the tree, after which the
    // viewer is expected to hide the card.
    bool HasSelectedRow() const override { return Selected; }
    QCursor TreeCursor() const override { return Cursor; }
    // Each shape is appended as well as applied, so a test can check the whole sequence, such as
    // the wait cursor followed by the restored one.
    void SetTreeCursor(const QCursor& cursor) override
    {
        Cursor = cursor;
        Cursors.push_back(cursor.shape());
    }
    void OpenInReader(const std::string& path) override { Opened.push_back(path); }
    void ShowHelp(const QString& page) override { Help << page; }
    QIcon Image(int /*index*/) const override { return {}; }

    bool Visible = true;
    bool Selected = true;
    // Keyed by panel index: tests read 1 for the file date and 2 for the path. Reading a key that
    // was never set through operator[] inserts and yields an empty QString.
    std::map<int, QString> Panels;
    // Starts as the I-beam so the cursor put back after the wait cursor can be told apart from it.
    QCursor Cursor{Qt::IBeamCursor};
    std::vector<Qt::CursorShape> Cursors;
    std::vector<std::string> Opened;
    QStringList Help;
};

// A book with every text of the card.
std::string CardBook()
{
    // The file is read again on every call, so each book written from it gets its own copy of the
    // text.
    return ReadTestFile(TestData("viewer/card.fb2"));
}

} // namespace

class TestViewer : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void showsTheBook();
    void noBookHidesTheCard();
    void openButtonFollowsTheReaderPath_data();
    void openButtonFollowsTheReaderPath();
    void unreadableFileKeepsTheCardHidden();
    void stateButtonsChangeTheBook();
    void favouriteInAndOut();
    void openAndHelpButtons();
    void toolBarKeepsItsEnds();
    void coverScaledWithItsAspect();

  private:
    TBookItem* AddBook(const std::string& name, const std::string& content);

    // All five objects are created in init and destroyed in cleanup, so no book, setting or widget
    // carries over between tests.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TGlobals> FGlobals;
    std::unique_ptr<TTreeList> FTree;
    std::unique_ptr<TFakeCardHost> FHost;
    std::unique_ptr<TBookViewer> FViewer;
};

void TestViewer::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FGlobals = std::make_unique<TGlobals>();
    FTree = std::make_unique<TTreeList>();
    // The globals keep a raw pointer to the tree, which is why cleanup resets the globals before
    // the tree.
    FGlobals->Host.Tree = FTree.get();
    // An odd 17 by 25 size; showsTheBook compares cache keys to prove the cover shows this very
    // image.
    FGlobals->Host.Placeholder = QImage(17, 25, QImage::Format_RGB32);
    FGlobals->Host.Placeholder.fill(Qt::gray);
    FHost = std::make_unique<TFakeCardHost>();
    FViewer = std::make_unique<TBookViewer>();
    // The host is attached before the viewer is shown and initialised, so any host calls made then
    // reach the fake.
    FViewer->SetHost(FHost.get());
    // The width 349 is the one toolBarKeepsItsEnds starts its arithmetic from.
    FViewer->resize(349, 700);
    FViewer->show();
    FViewer->InitViewer();
}

void TestViewer::cleanup()
{
    // The viewer goes first because it points at the host. The temporary folder goes last, and
    // QTemporaryDir deletes it with the book files.
    FViewer.reset();
    FHost.reset();
    FGlobals.reset();
    FTree.reset();
    FDir.reset();
}

TBookItem* TestViewer::AddBook(const std::string& name, const std::string& content)
{
    TFilesListItem file;
    file.FileName = FDir->filePath(QString::fromStdString(name)).toStdString();
    // A fixed time with hour 14 and minute 30, which showsTheBook looks for in the date panel.
    file.Changed = EncodeDateTime(2026, 12, 1, 14, 30, 5);
    WriteTestFile(file.FileName, content);
    dmBooks->Books->Add(TBookItem::CreateFromFile(file));
    // The book just added is the last item, and dmBooks keeps ownership of it.
    return dmBooks->Items(dmBooks->Count() - 1);
}

void TestViewer::showsTheBook()
{
    // The fake starts with Visible true, so false here means setting up the viewer hid the card.
    QVERIFY(!FHost->Visible); // hidden from the start
    TBookItem* book = AddBook("ночной дозор.fb2", CardBook());
    book->BookState = bsRead;
    book->IsFavorite = true;

    FViewer->ShowBook(book);
    QVERIFY(FHost->Visible);
    QCOMPARE(FViewer->CurrentBook, book);
    // The angle brackets from the book's title appear literally in the label.
    QCOMPARE(FViewer->LabelTitle->text(), QString("Ночной <дозор>"));
    QCOMPARE(FViewer->LabelSerie->text(), QString("«Дозоры», № 1"));
    QCOMPARE(FViewer->LabelAuthor->text(), QString("Лукьяненко Сергей В."));
    QCOMPARE(FViewer->LabelGenre->text(), QString("Классический детектив, Научная Фантастика"));
    QCOMPARE(FViewer->LabelPublish->text(), QString("АСТ, Москва 2005"));
    QCOMPARE(FViewer->Memo1->toPlainText(), QString("Первый абзац.\nВторой абзац."));
    QCOMPARE(FViewer->Memo1->document()->blockCount(), 2);
    QCOMPARE(FViewer->Cover->Picture(), book->CoverPicture);
    // The book has no cover: the placeholder, its pixels shared rather than copied.
    QCOMPARE(FViewer->Cover->Picture().cacheKey(), FGlobals->Host.Placeholder.cacheKey());
    // The date and the path of the book file, in the user's own terms.
    QCOMPARE(FHost->Panels[1], DateTimeDisplayText(book->File.Changed));
    QVERIFY2(FHost->Panels[1].contains("14") && FHost->Panels[1].contains("30"),
             qPrintable(FHost->Panels[1]));
    QCOMPARE(FHost->Panels[2], FDir->filePath("ночной дозор.fb2"));
    // The hourglass while the file is read, then the tree's own cursor again.
    QCOMPARE(FHost->Cursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::IBeamCursor}));
    // The buttons show the book's state and flag.
    QVERIFY(!FViewer->tbUnread->isChecked());
    // With bsRead set, the reading button is the one expected to be down.
    QVERIFY(FViewer->tbReading->isChecked());
    QVERIFY(!FViewer->tbReaded->isChecked());
    QVERIFY(!FViewer->tbEditing->isChecked());
    QVERIFY(FViewer->tbFavorite->isChecked());
    // Showing the book did not change it.
    QCOMPARE(book->BookState, bsRead);
    QVERIFY(book->IsFavorite);
}

void TestViewer::noBookHidesTheCard()
{
    TBookItem* book = AddBook("a.fb2", CardBook());
    FViewer->ShowBook(book);
    QVERIFY(FHost->Visible);
    FViewer->ShowBook(nullptr);
    QVERIFY(!FHost->Visible);
    QCOMPARE(FViewer->CurrentBook, nullptr);
    QCOMPARE(FHost->Panels[1], QString());
    QCOMPARE(FHost->Panels[2], QString());
}

void TestViewer::openButtonFollowsTheReaderPath_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("enabled");
    // An empty reader path is left empty instead of being joined to the folder. "no such reader"
    // is joined but never created, while "reader" and "folder" are made below.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing") << QString("no such reader") << false;
    QTest::newRow("file") << QString("reader") << true;
    QTest::newRow("folder") << QString("folder") << true;
}

void TestViewer::openButtonFollowsTheReaderPath()
{
    QFETCH(QString, reader);
    QFETCH(bool, enabled);
    WriteTestFile(FDir->filePath("reader").toStdString(), "#!/bin/sh\n");
    QDir(FDir->path()).mkdir("folder");
    dmParams->ExeReader = reader.isEmpty() ? std::string() : FDir->filePath(reader).toStdString();
    FViewer->ShowBook(AddBook("a.fb2", CardBook()));
    QCOMPARE(FViewer->tbOpenToRead->isEnabled(), enabled);
}

void TestViewer::unreadableFileKeepsTheCardHidden()
{
    TBookItem* shown = AddBook("shown.fb2", CardBook());
    TBookItem* gone = AddBook("gone.fb2", CardBook());
    TBookItem* next = AddBook("next.fb2", CardBook());
    FViewer->ShowBook(shown);
    // A snapshot of the panels, to show that the failed ShowBook leaves them untouched.
    const auto panels = FHost->Panels;
    QVERIFY(QFile::remove(QString::fromStdString(gone->File.FileName)));

    // Cleared so that only the cursors of the failing call are compared. The wait cursor is still
    // undone when ShowBook throws.
    FHost->Cursors.clear();
    QVERIFY_THROWS_EXCEPTION(EFileError, FViewer->ShowBook(gone));
    QVERIFY(!FHost->Visible);
    QCOMPARE(FViewer->CurrentBook, gone);
    QCOMPARE(FHost->Panels, panels);
    QCOMPARE(FHost->Cursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::IBeamCursor}));
    // The description stays unloaded, so the later ShowBook of this book reads the file again and
    // succeeds once it is rewritten.
    QVERIFY(!gone->DescriptionLoaded);

    FViewer->ShowBook(next);
    QVERIFY(FHost->Visible);
    QCOMPARE(FHost->Panels[2], QString::fromStdString(next->File.FileName));

    // Once the file is back, the book shows normally.
    WriteTestFile(gone->File.FileName, CardBook());
    FViewer->ShowBook(gone);
    QVERIFY(FHost->Visible);
    QCOMPARE(FViewer->LabelPublish->text(), QString("АСТ, Москва 2005"));
}

void TestViewer::stateButtonsChangeTheBook()
{
    TBookItem* book = AddBook("a.fb2", CardBook());
    book->BookState = bsRead;
    // BuildTree creates the groups. The lambda counts the books under the root child captioned
    // "Читаемые" and gives 0 if there is no such child.
    dmBooks->BuildTree();
    const auto reading = [this] {
        for (int i = 0; i < FTree->Root()->ChildCount(); ++i)
            if (FTree->Root()->Child(i)->Caption() == "Читаемые")
                return FTree->Root()->Child(i)->ChildCount();
        return 0;
    };
    QCOMPARE(reading(), 1);
    FViewer->ShowBook(book);

    // Marked read while its row stays selected: the book leaves "Читаемые", the card stays.
    QTest::mouseClick(FViewer->tbReaded, Qt::LeftButton);
    QCOMPARE(book->BookState, bsDone);
    QCOMPARE(reading(), 0);
    QVERIFY(FHost->Visible);
    QCOMPARE(FViewer->CurrentBook, book);
    QVERIFY(FViewer->tbReaded->isChecked() && !FViewer->tbReading->isChecked());

    // Pressing the button that is down keeps it down and the state as it is.
    QTest::mouseClick(FViewer->tbReaded, Qt::LeftButton);
    QVERIFY(FViewer->tbReaded->isChecked());
    QCOMPARE(book->BookState, bsDone);

    // Back to reading, and then in work, with the selected row gone: the card hides.
    QTest::mouseClick(FViewer->tbReading, Qt::LeftButton);
    QCOMPARE(book->BookState, bsRead);
    QCOMPARE(reading(), 1);
    // From here the row counts as gone, so the next state change must hide the card and clear the
    // current book and the path panel.
    FHost->Selected = false;
    QTest::mouseClick(FViewer->tbEditing, Qt::LeftButton);
    QCOMPARE(book->BookState, bsEdit);
    QCOMPARE(reading(), 0);
    QVERIFY(!FHost->Visible);
    QCOMPARE(FViewer->CurrentBook, nullptr);
    QCOMPARE(FHost->Panels[2], QString());
}

void TestViewer::favouriteInAndOut()
{
    TBookItem* book = AddBook("a.fb2", CardBook());
    dmBooks->BuildTree();
    const auto favourites = [this] {
        for (int i = 0; i < FTree->Root()->ChildCount(); ++i)
            if (FTree->Root()->Child(i)->Caption() == "Избранные")
                return FTree->Root()->Child(i)->ChildCount();
        return 0;
    };
    FViewer->ShowBook(book);
    // A freshly added book has state bsNone, shown by the unread button, and toggling the
    // favourite flag leaves that state as it is.
    QVERIFY(FViewer->tbUnread->isChecked());
    QTest::mouseClick(FViewer->tbFavorite, Qt::LeftButton);
    QVERIFY(book->IsFavorite);
    QCOMPARE(favourites(), 1);
    QCOMPARE(book->BookState, bsNone);
    QTest::mouseClick(FViewer->tbFavorite, Qt::LeftButton);
    QVERIFY(!book->IsFavorite);
    QCOMPARE(favourites(), 0);
}

void TestViewer::openAndHelpButtons()
{
    // The space in the name checks that the path reaches OpenInReader whole.
    TBookItem* book = AddBook("a book.fb2", CardBook());
    WriteTestFile(FDir->filePath("reader").toStdString(), "#!/bin/sh\n");
    dmParams->ExeReader = FDir->filePath("reader").toStdString();
    FViewer->ShowBook(book);
    QTest::mouseClick(FViewer->tbOpenToRead, Qt::LeftButton);
    QCOMPARE(FHost->Opened, std::vector<std::string>{book->File.FileName});
    QTest::mouseClick(FViewer->tbHelp, Qt::LeftButton);
    QCOMPARE(FHost->Help, QStringList{"help/readbook.html"});
}

void TestViewer::toolBarKeepsItsEnds()
{
    // 32-pixel buttons and 8-pixel separators take 240 pixels, and 10 more are kept free.
    QCOMPARE(FViewer->ToolBar1->width(), 349);
    // 349 - 240 - 10 = 99, the room left between the two button groups.
    QCOMPARE(FViewer->Panel1->width(), 99);
    QCOMPARE(FViewer->tbHelp->geometry().right(), 349 - 10 - 1);
    // Four 32-pixel buttons and one 8-pixel separator come before the favourite button: 136.
    QCOMPARE(FViewer->tbFavorite->geometry().left(), 4 * 32 + 8);

    FViewer->resize(500, 700);
    // 500 - 240 - 10 = 250.
    QCOMPARE(FViewer->Panel1->width(), 250);
    // QTRY_COMPARE waits for the layout, which may only settle after the resize events are
    // processed.
    QTRY_COMPARE(FViewer->tbHelp->geometry().right(), 500 - 10 - 1);

    FViewer->resize(200, 700);
    // 200 - 250 is negative, so the gap shrinks to 0 and the buttons start at the left edge.
    QCOMPARE(FViewer->Panel1->width(), 0);
    QTRY_COMPARE(FViewer->tbUnread->geometry().left(), 0);
}

void TestViewer::coverScaledWithItsAspect()
{
    // A tall red picture in a wide box: scaled up to the box's height, centred, the sides left bare.
    TCoverView cover;
    cover.resize(300, 200);
    QImage picture(20, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    cover.SetPicture(picture);
    // The scale is min(300/20, 200/40) = 5, giving 100 by 200, centred at x = (300 - 100) / 2 =
    // 100.
    QCOMPARE(cover.PictureRect(), QRect(100, 0, 100, 200));
    cover.show();
    const QImage shown = cover.grab().toImage();
    QCOMPARE(shown.pixelColor(150, 100), QColor(Qt::red));
    // Just inside the picture's top-left corner; the next check is in the bare strip to the left.
    QCOMPARE(shown.pixelColor(101, 1), QColor(Qt::red));
    QVERIFY(shown.pixelColor(50, 100) != QColor(Qt::red));
    // Smaller now, and another picture: both drawn anew.
    cover.resize(100, 100);
    QCOMPARE(cover.grab().toImage().pixelColor(50, 50), QColor(Qt::red));
    picture.fill(Qt::blue);
    cover.SetPicture(picture);
    QCOMPARE(cover.grab().toImage().pixelColor(50, 50), QColor(Qt::blue));
}

// QTEST_MAIN and not the GUI-less variant, because these tests show widgets and grab them.
QTEST_MAIN(TestViewer)
#include "test_viewer.moc"
