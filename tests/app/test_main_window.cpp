/*
 * Drives the whole application through its main window against a temporary books folder and
 * configuration. init points the executable path into a fresh temporary folder, where each test
 * writes lirvel.xml next to it, and collects error reports in FReports. Each test writes books
 * with Fb2, starts the application directly or through StartOn, then clicks and types into
 * MainForm's tree, card, tool bar and status panels, often ending with FinishApplication and
 * reading back the saved file. cleanup finishes an application still running and removes the
 * replacements.
 */
#include "app/lirvelMainUnit.h"
#include "app/lirvel_application.h"
#include "app/lirvel_error_report.h"
#include "app/lirvel_status_panel.h"
#include "books/lirvel_dm_books.h"
#include "settings/lirvel_dm_params.h"
#include "testsupport.h"
#include "util/lirvel_datetime.h"
#include "viewer/lirvel_cover_view.h"
#include "viewer/lirvel_viewer.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <utime.h>

namespace {

// Builds a small FictionBook document; the sequence element appears only for a non-empty serie, as
// serie "Дозоры" with number "1" giving <sequence name="Дозоры" number="1"/>. Values are pasted in
// unescaped, so callers pass text without XML special characters.
std::string Fb2(const std::string& title, const std::string& last, const std::string& first,
                const std::string& genre, const std::string& serie = {}, const std::string& number = {})
{
    std::string sequence;
    if (!serie.empty())
        sequence = "<sequence name=\"" + serie + "\" number=\"" + number + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
           "<description><title-info><genre>" +
           genre + "</genre><author><first-name>" + first + "</first-name><last-name>" + last +
           "</last-name></author><book-title>" + title + "</book-title>" + sequence +
           "</title-info></description><body><section><p>Текст</p></section></body></FictionBook>\n";
}

// The window's sizes in the configuration, none of them the design value.
const char* const MainFormSection = R"(  <MainForm>
    <Left>100</Left>
    <Top>50</Top>
    <Width>1000</Width>
    <Height>700</Height>
    <CoverHeight>200</CoverHeight>
    <PanelWidth>300</PanelWidth>
    <NameWidth>250</NameWidth>
    <CountWidth>55</CountWidth>
    <AuthorWidth>120</AuthorWidth>
    <GenreWidth>110</GenreWidth>
    <SerieNameWidth>90</SerieNameWidth>
    <SerieBookWidth>61</SerieBookWidth>
  </MainForm>
)";

// Column 0 texts of the top-level rows, in display order.
QStringList TopCaptions(const QAbstractItemModel* model)
{
    QStringList captions;
    for (int i = 0; i < model->rowCount(); ++i)
        captions << model->index(i, 0).data().toString();
    return captions;
}

// Types the text into the widget one key at a time, as a keyboard of any layout would.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Key_unknown with a text sends characters without key codes, so Cyrillic input works
        // whatever keyboard layout the machine has.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Looks only among the direct children of parent and returns the first row whose column 0 text
// matches, or an invalid index when none does.
QModelIndex Find(const QAbstractItemModel* model, const QString& caption, const QModelIndex& parent = {})
{
    for (int i = 0; i < model->rowCount(parent); ++i)
        if (model->index(i, 0, parent).data().toString() == caption)
            return model->index(i, 0, parent);
    return {};
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void libraryShownAndSizesSaved();
    void stateButtonsMoveTheBook();
    void doubleClickStartsTheReader();
    void deletedBookFileReportedOnce();
    void searchFieldFiltersTheTree();

  private:
    // The given name inside the test's temporary folder.
    std::string Path(const std::string& name) const
    {
        return FDir->filePath(QString::fromStdString(name)).toStdString();
    }
    void Click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton);
    // Starts the application on a folder of books with the given reader program; the stored list
    // may carry books with their states.
    void StartOn(const std::string& folder, const std::string& reader, const std::string& booksList = {});
    // Walks down the tree one caption at a time, expanding each row found; an invalid index if any
    // step fails.
    QModelIndex FindPath(const QStringList& captions) const;

    std::unique_ptr<QTemporaryDir> FDir;
    // Every message given to the error reporter during one test.
    std::vector<std::string> FReports;
};

void TestMainWindow::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FReports.clear();
    // The executable seems to be in the temporary folder, so lirvel.xml written there is the
    // configuration the application reads and writes.
    SetExecutablePathProvider([this] { return Path("lirvel"); });
    SetErrorReporter([this](const std::string& message) { FReports.push_back(message); });
}

void TestMainWindow::cleanup()
{
    // A test stopped by a failed check may leave the application running; it is finished here
    // before the folder is deleted.
    if (MainForm)
        FinishApplication();
    SetErrorReporter({});
    SetExecutablePathProvider({});
    FDir.reset();
}

void TestMainWindow::Click(const QModelIndex& index, Qt::MouseButton button)
{
    QTreeView* view = MainForm->TLV;
    // Scrolling first puts the row inside the viewport, so the click at its rectangle's centre
    // lands on it.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), button, {}, view->visualRect(index).center());
}

void TestMainWindow::libraryShownAndSizesSaved()
{
    const std::string books = Path("books");
    WriteTestFile(books + "/night.fb2", Fb2("Ночной дозор", "Лукьяненко", "Сергей", "sf", "Дозоры", "1"));
    WriteTestFile(books + "/day.fb2", Fb2("Дневной дозор", "Лукьяненко", "Сергей", "sf", "Дозоры", "2"));
    WriteTestFile(books + "/verse.fb2", Fb2("Verses", "Smith", "John", "poetry"));
    // A stored book whose stamp matches is restored from the list without reading the file.
    const std::string stored = books + "/stored.fb2";
    WriteTestFile(stored, Fb2("Title in the file", "Other", "Author", "sf"));
    const std::time_t stamp = 1577880000; // 1 January 2020, noon (UTC)
    const utimbuf times{stamp, stamp};
    // Access and modification time both set to the stamp, so the file matches the Changed value
    // stored for it.
    QCOMPARE(::utime(stored.c_str(), &times), 0);
    // Empty reader, the window section above, one books folder and one stored book whose texts
    // differ from those inside its file.
    WriteTestFile(
        Path("lirvel.xml"),
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur>\n  <Parameters>\n"
                    "    <ExeReader></ExeReader>\n  </Parameters>\n") +
            MainFormSection + "  <Folders>\n    <folder>" + books +
            "</folder>\n  </Folders>\n  <BooksList>\n    <Book File=\"" + stored + "\" Changed=\"" +
            DateTimeToText(UnixTimeToDateTime(stamp)) +
            "\">\n      <BookName>Из списка</BookName>\n      <genre>sf</genre>\n"
            "      <AuthorShort>Иванов Иван</AuthorShort>\n      <AuthorLong>Иванов Иван "
            "Иванович</AuthorLong>\n"
            "      <SerieName></SerieName>\n      <SerieBook></SerieBook>\n"
            "      <IsFavorite>True</IsFavorite>\n      <BookState>bsRead</BookState>\n    </Book>\n"
            "  </BooksList>\n</RoVezuzur>\n");

    StartApplication();
    QVERIFY(!ApplicationTerminated);
    QCOMPARE(FReports, std::vector<std::string>());
    // Four books: three read from their files plus the stored one.
    QCOMPARE(MainForm->PanelText(0), QString("К-во: 4"));
    QTreeView* view = MainForm->TLV;
    QAbstractItemModel* model = view->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList top = TopCaptions(model);
    QCOMPARE(top.first(), QString("Избранные"));
    QVERIFY2(top.contains("Новые"), qPrintable(top.join(",")));
    QCOMPARE(top.mid(top.indexOf("Читаемые")), QStringList({"Читаемые", "Авторы", "Жанры", "Серии"}));
    const QModelIndex favourites = Find(model, "Избранные");
    // The stored name, not "Title in the file", proves the entry came from the list without
    // reading the file.
    QCOMPARE(model->index(0, 0, favourites).data().toString(), QString("Из списка"));
    const QModelIndex authors = Find(model, "Авторы");
    // The three authors found (Лукьяненко Сергей, Smith John, Иванов Иван) over the four books.
    QCOMPARE(authors.siblingAtColumn(1).data().toString(), QString("3 (4)"));
    QVERIFY(Find(model, "Smith John", authors).isValid());

    MainForm->show();
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QCOMPARE(MainForm->windowTitle(), QString("Лирвель 1.0.1"));
    // Nothing is selected yet, so Panel1 stays hidden.
    QVERIFY(!MainForm->Panel1->isVisible());
    // The widths from the file survive the tree's first build.
    const int widths[] = {250, 55, 120, 110, 90, 61};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(view->header()->sectionSize(i), widths[i]);
    QCOMPARE(model->headerData(5, Qt::Horizontal).toString(), QString("Книга №"));

    // A group row, selected with the right mouse button: no book on the card.
    Click(authors, Qt::RightButton);
    // The right button selects the row as well.
    QCOMPARE(MainForm->TLV->SelectedRow()->Caption(), std::string("Авторы"));
    QCOMPARE(MainForm->BookViewer1->CurrentBook, nullptr);
    QVERIFY(!MainForm->Panel1->isVisible());
    // Its double click opens nothing and keeps the window.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(authors).center());
    QVERIFY(!ApplicationTerminated);

    // A book row: its book on the card.
    view->expand(authors);
    const QModelIndex author = Find(model, "Лукьяненко Сергей", authors);
    view->expand(author);
    QCOMPARE(model->rowCount(author), 2);
    const QModelIndex first = model->index(0, 0, author);
    QCOMPARE(first.data().toString(), QString("Ночной дозор"));
    // Column 5 carries the number from the sequence element, and column 3 shows the genre "sf"
    // under its Russian name.
    QCOMPARE(first.siblingAtColumn(5).data().toString(), QString("1"));
    QCOMPARE(first.siblingAtColumn(3).data().toString(), QString("Научная Фантастика"));
    Click(first);
    TBookItem* book = MainForm->BookViewer1->CurrentBook;
    QVERIFY(book);
    QCOMPARE(book->BookName, std::string("Ночной дозор"));
    QVERIFY(MainForm->Panel1->isVisible());

    // The cells and the status bar's panels are there for screen readers, with the column captions.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    QVERIFY(tree && tree->tableInterface());
    QAccessibleInterface* cell = tree->tableInterface()->cellAt(0, 0);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(cell->text(QAccessible::Name), QString("Избранные"));
    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    // The toolkit hands the header cells over unregistered; registered, its cache frees them.
    for (QAccessibleInterface* header : headers)
        QAccessible::registerAccessibleInterface(header);
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->text(QAccessible::Name), QString("Наименование"));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(MainForm->StatusPanels[0]);
    QCOMPARE(panel->text(QAccessible::Name), QString("К-во: 4"));
    // The panel must have a description too, not only its visible text.
    QVERIFY(!panel->text(QAccessible::Description).isEmpty());

    // A picture of the window for a person to look at, when asked for: the second book hovered.
    if (const QByteArray shot = qgetenv("LIRVEL_SCREENSHOT"); !shot.isEmpty()) {
        QTest::mouseMove(view->viewport(), view->visualRect(model->index(1, 0, author)).center());
        QTest::qWait(50);
        QVERIFY(MainForm->grab().save(QString::fromLocal8Bit(shot)));
    }

    // Esc: nothing selected, no card, and selecting again shows it again.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!view->selectionModel()->hasSelection());
    QCOMPARE(MainForm->BookViewer1->CurrentBook, nullptr);
    QVERIFY(!MainForm->Panel1->isVisible());
    Click(first);
    // The card gets the very same book item back, not a new one.
    QCOMPARE(MainForm->BookViewer1->CurrentBook, book);

    // Alt+F4 closes and saves, the window's sizes included.
    MainForm->SetFormValue(TFormValue::NameWidth, 260);
    QTest::keyClick(MainForm, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(ApplicationTerminated);
    FinishApplication();
    QCOMPARE(FReports, std::vector<std::string>());
    const std::string saved = ReadTestFile(Path("lirvel.xml"));
    for (const char* element :
         {"    <Width>1000</Width>\n", "    <Height>700</Height>\n", "    <PanelWidth>300</PanelWidth>\n",
          "    <CoverHeight>200</CoverHeight>\n", "    <NameWidth>260</NameWidth>\n",
          "    <CountWidth>55</CountWidth>\n", "    <AuthorWidth>120</AuthorWidth>\n",
          "    <GenreWidth>110</GenreWidth>\n", "    <SerieNameWidth>90</SerieNameWidth>\n",
          "    <SerieBookWidth>61</SerieBookWidth>\n"})
        QVERIFY2(saved.find(element) != std::string::npos, element);
    // The stored book and one read from its file both reach the saved list.
    QVERIFY(saved.find("<BookName>Из списка</BookName>") != std::string::npos);
    QVERIFY(saved.find("<BookName>Verses</BookName>") != std::string::npos);
}

void TestMainWindow::StartOn(const std::string& folder, const std::string& reader,
                             const std::string& booksList)
{
    // Without a MainForm section the window keeps its design sizes.
    WriteTestFile(Path("lirvel.xml"),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur>\n  <Parameters>\n"
                  "    <ExeReader>" +
                      reader + "</ExeReader>\n  </Parameters>\n  <Folders>\n    <folder>" + folder +
                      "</folder>\n  </Folders>\n  <BooksList>\n" + booksList +
                      "  </BooksList>\n</RoVezuzur>\n");
    StartApplication();
    QVERIFY(!ApplicationTerminated);
    MainForm->show();
    // Exposure is enough here; the tests that need the keyboard focus send events straight to the
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

QModelIndex TestMainWindow::FindPath(const QStringList& captions) const
{
    QTreeView* view = MainForm->TLV;
    QModelIndex index;
    for (const QString& caption : captions) {
        index = Find(view->model(), caption, index);
        if (!index.isValid())
            return {};
        // Expanding lays the children out, so the next step and the final click find real
        // rectangles; an empty list gives an invalid index.
        view->expand(index);
    }
    return index;
}

void TestMainWindow::stateButtonsMoveTheBook()
{
    const std::string books = Path("books");
    const std::string night = books + "/night.fb2";
    WriteTestFile(night, Fb2("Ночной дозор", "Лукьяненко", "Сергей", "sf"));
    WriteTestFile(books + "/day.fb2", Fb2("Дневной дозор", "Лукьяненко", "Сергей", "sf"));
    // The night one is being read: stored so, with the file's stamp, its texts taken from the list.
    const std::string stamp = DateTimeToText(
        UnixTimeToDateTime(QFileInfo(QString::fromStdString(night)).lastModified().toSecsSinceEpoch()));
    StartOn(books, "",
            "    <Book File=\"" + night + "\" Changed=\"" + stamp +
                "\">\n      <BookName>Ночной дозор</BookName>\n      <genre>sf</genre>\n"
                "      <AuthorShort>Лукьяненко Сергей</AuthorShort>\n      <AuthorLong>Лукьяненко Сергей "
                "</AuthorLong>\n      <SerieName></SerieName>\n      <SerieBook></SerieBook>\n"
                "      <IsFavorite>False</IsFavorite>\n      <BookState>bsRead</BookState>\n    </Book>\n");
    TBookViewer* card = MainForm->BookViewer1;

    // Marked read from "Читаемые": its row there goes, nothing stays selected, the card hides.
    const QModelIndex reading = FindPath({"Читаемые", "Ночной дозор"});
    QVERIFY(reading.isValid());
    Click(reading);
    QVERIFY(MainForm->Panel1->isVisible());
    QVERIFY(card->tbReading->isChecked());
    QTest::mouseClick(card->tbReaded, Qt::LeftButton);
    // Items(0) is checked by its name below, so the test holds the right book whatever the order.
    TBookItem* book = dmBooks->Items(0);
    QCOMPARE(book->BookName, std::string("Ночной дозор"));
    QCOMPARE(book->BookState, bsDone);
    // With no book left being read, the "Читаемые" group disappears altogether.
    QVERIFY(!Find(MainForm->TLV->model(), "Читаемые").isValid());
    QCOMPARE(MainForm->TLV->SelectedRow(), nullptr);
    QVERIFY(!MainForm->Panel1->isVisible());
    // No selection also clears the path panel.
    QCOMPARE(MainForm->PanelText(2), QString());

    // Back to reading from its author's row, which stays selected with the card.
    const QModelIndex byAuthor = FindPath({"Авторы", "Лукьяненко Сергей", "Ночной дозор"});
    Click(byAuthor);
    QTest::mouseClick(card->tbReading, Qt::LeftButton);
    QCOMPARE(book->BookState, bsRead);
    QVERIFY(FindPath({"Читаемые", "Ночной дозор"}).isValid());
    QCOMPARE(MainForm->TLV->SelectedRow()->Data(), book);
    QVERIFY(MainForm->Panel1->isVisible());
    // Its row shows the new state's image.
    QCOMPARE(MainForm->TLV->SelectedRow()->ImageIndex(), 4);
    // Marked read from there: it leaves "Читаемые" again while its row and the card stay.
    QTest::mouseClick(card->tbReaded, Qt::LeftButton);
    QCOMPARE(book->BookState, bsDone);
    QVERIFY(!Find(MainForm->TLV->model(), "Читаемые").isValid());
    QCOMPARE(MainForm->TLV->SelectedRow()->Data(), book);
    QCOMPARE(MainForm->TLV->SelectedRow()->ImageIndex(), 5);
    QVERIFY(MainForm->Panel1->isVisible());
    // With a book selected, panel 2 shows its file path.
    QCOMPARE(MainForm->PanelText(2), QString::fromStdString(night));

    // Favourite in and out.
    QTest::mouseClick(card->tbFavorite, Qt::LeftButton);
    QVERIFY(book->IsFavorite);
    QVERIFY(FindPath({"Избранные", "Ночной дозор"}).isValid());
    QTest::mouseClick(card->tbFavorite, Qt::LeftButton);
    QVERIFY(!book->IsFavorite);
    // Like "Читаемые", "Избранные" exists only while it holds a book.
    QVERIFY(!Find(MainForm->TLV->model(), "Избранные").isValid());
    QVERIFY(MainForm->Panel1->isVisible());
    QCOMPARE(FReports, std::vector<std::string>());

    // What the user set is what the file keeps.
    MainForm->close();
    FinishApplication();
    const std::string saved = ReadTestFile(Path("lirvel.xml"));
    QVERIFY(saved.find("<BookState>bsDone</BookState>") != std::string::npos);
}

void TestMainWindow::doubleClickStartsTheReader()
{
    // A stand-in reader that writes each argument it receives on a line of its own.
    const std::string reader = Path("my reader/читалка");
    WriteTestFile(reader, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.part\"; done\n"
                          "mv \"$0.part\" \"$0.args\"\n");
    // Owner read and execute only; execute is taken away later to make the start fail.
    QVERIFY(QFile::setPermissions(QString::fromStdString(reader),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Spaces, Cyrillic and parentheses in the paths check that the book reaches the reader as one
    // argument: the args file must hold exactly one line.
    const std::string books = Path("мои книги");
    const std::string book = books + "/Ночной дозор (1998).fb2";
    WriteTestFile(book, Fb2("Ночной дозор", "Лукьяненко", "Сергей", "sf"));
    StartOn(books, reader);
    const QString args = QString::fromStdString(reader + ".args");

    const QModelIndex row = FindPath({"Авторы", "Лукьяненко Сергей", "Ночной дозор"});
    QVERIFY(row.isValid());
    Click(row);
    QVERIFY(MainForm->BookViewer1->tbOpenToRead->isEnabled());
    QTest::mouseDClick(MainForm->TLV->viewport(), Qt::LeftButton, {},
                       MainForm->TLV->visualRect(row).center());
    QTRY_VERIFY(QFile::exists(args));
    QCOMPARE(ReadTestFile(args.toStdString()), book + "\n");
    // Removed so the next check waits for a file written by the next start.
    QVERIFY(QFile::remove(args));

    // The card's open button does the same.
    QTest::mouseClick(MainForm->BookViewer1->tbOpenToRead, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(args));
    QCOMPARE(ReadTestFile(args.toStdString()), book + "\n");

    // A reader that is there but cannot be started is reported with the reason.
    QVERIFY(QFile::setPermissions(QString::fromStdString(reader), QFileDevice::ReadOwner));
    QTest::mouseClick(MainForm->BookViewer1->tbOpenToRead, Qt::LeftButton);
    QCOMPARE(FReports.size(), std::size_t(1));
    // The report must name the reader's path.
    QVERIFY2(FReports[0].find(reader) != std::string::npos, FReports[0].c_str());
}

void TestMainWindow::deletedBookFileReportedOnce()
{
    const std::string books = Path("books");
    WriteTestFile(books + "/gone.fb2", Fb2("Пропавшая", "Автор", "Первый", "sf"));
    WriteTestFile(books + "/there.fb2", Fb2("На месте", "Автор", "Первый", "sf"));
    StartOn(books, "");
    // Removed after start, so the tree still lists the book while its file is gone.
    QVERIFY(QFile::remove(QString::fromStdString(books + "/gone.fb2")));

    Click(FindPath({"Авторы", "Автор Первый", "Пропавшая"}));
    QCOMPARE(FReports.size(), std::size_t(1));
    QVERIFY2(FReports[0].find("gone.fb2") != std::string::npos, FReports[0].c_str());
    QVERIFY(!MainForm->Panel1->isVisible());
    // The tree's cursor must be back to the arrow after the failed read.
    QCOMPARE(MainForm->TLV->cursor().shape(), Qt::ArrowCursor);

    Click(FindPath({"Авторы", "Автор Первый", "На месте"}));
    // Still one report: the book that is there adds none.
    QCOMPARE(FReports.size(), std::size_t(1));
    QVERIFY(MainForm->Panel1->isVisible());
    QCOMPARE(MainForm->BookViewer1->LabelTitle->text(), QString("На месте"));
    // Without a cover: the window's placeholder, shared by every such book.
    const QImage& shownCover = MainForm->BookViewer1->Cover->Picture();
    QCOMPARE(shownCover.size(), QSize(174, 250));
    // Equal cache keys mean the shown picture shares the window's placeholder image rather than a
    // separately drawn one.
    QCOMPARE(shownCover.cacheKey(), MainForm->PlaceholderCover().cacheKey());
    QCOMPARE(MainForm->PanelText(2), QString::fromStdString(books + "/there.fb2"));
    QVERIFY(!MainForm->PanelText(1).isEmpty());

    // A group row: no card, and the book's date and path leave the status bar.
    Click(FindPath({"Авторы"}));
    QVERIFY(!MainForm->Panel1->isVisible());
    QCOMPARE(MainForm->PanelText(1), QString());
    QCOMPARE(MainForm->PanelText(2), QString());
    QCOMPARE(MainForm->StatusPanels[1]->PanelWidth(), 8);
}

void TestMainWindow::searchFieldFiltersTheTree()
{
    const std::string books = Path("books");
    WriteTestFile(books + "/night.fb2", Fb2("Ночной дозор", "Лукьяненко", "Сергей", "sf"));
    WriteTestFile(books + "/day.fb2", Fb2("Дневной дозор", "Лукьяненко", "Сергей", "sf"));
    WriteTestFile(books + "/tree.fb2", Fb2("Ёлка у Ивановых", "Введенский", "Александр", "dramaturgy"));
    StartOn(books, "");
    QLineEdit* field = MainForm->edSearch;
    TTreeListView* tree = MainForm->TLV;
    TBookViewer* card = MainForm->BookViewer1;
    QCOMPARE(field->placeholderText(), QString("Поиск"));
    QVERIFY(field->isClearButtonEnabled());
    // At the right end of the tool bar, after its buttons.
    QVERIFY(field->isVisible());
    // The field's right edge is within 20 pixels of the tool bar's end.
    QVERIFY(MainForm->ToolBar1->width() - field->geometry().right() < 20);

    // The tree as the user left it: an author open, one of his books on the card.
    Click(FindPath({"Авторы", "Лукьяненко Сергей", "Дневной дозор"}));
    QCOMPARE(card->LabelTitle->text(), QString("Дневной дозор"));
    const QStringList whole = TopCaptions(tree->model());

    // Ctrl+F moves the focus into the field.
    QTest::keyClick(MainForm, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(field->hasFocus());
    // Upper-case "НОЧН" matches "Ночной", and the filtered tree keeps only groups holding a match;
    // this book has no serie and no state, so no "Серии", "Читаемые" or "Избранные".
    Type(field, "НОЧН");
    // The files are new today.
    QCOMPARE(TopCaptions(tree->model()), (QStringList{"Новые", "Авторы", "Жанры"}));
    // The selection moves to the matching book and its card is shown while typing stays in the
    // field.
    QCOMPARE(tree->SelectedRow()->Data()->BookName, std::string("Ночной дозор"));
    QVERIFY(MainForm->Panel1->isVisible());
    QCOMPARE(card->LabelTitle->text(), QString("Ночной дозор"));
    QVERIFY(field->hasFocus());

    // The card's marks work under the filter: the book comes under "Избранные" within it, and
    // leaves again, while its row stays selected.
    QTest::mouseClick(card->tbFavorite, Qt::LeftButton);
    const QModelIndex favourites = Find(tree->model(), "Избранные");
    QVERIFY(favourites.isValid());
    QCOMPARE(tree->model()->rowCount(favourites), 1);
    // The group's count column shows the one book it holds under the filter.
    QCOMPARE(favourites.siblingAtColumn(1).data().toString(), QString("1"));
    QCOMPARE(tree->SelectedRow()->Data()->BookName, std::string("Ночной дозор"));
    QTest::mouseClick(card->tbFavorite, Qt::LeftButton);
    QVERIFY(!Find(tree->model(), "Избранные").isValid());
    QCOMPARE(tree->SelectedRow()->Data()->BookName, std::string("Ночной дозор"));
    QVERIFY(MainForm->Panel1->isVisible());

    // "е" finds "Ё".
    field->selectAll();
    Type(field, "елка");
    QCOMPARE(tree->SelectedRow()->Data()->BookName, std::string("Ёлка у Ивановых"));
    QCOMPARE(card->LabelTitle->text(), QString("Ёлка у Ивановых"));

    // Nothing found: no rows and no card.
    Type(field, "ы");
    QCOMPARE(tree->model()->rowCount(), 0);
    QVERIFY(!MainForm->Panel1->isVisible());

    // Esc: the whole tree again, as it was, with the focus in it.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QVERIFY(tree->hasFocus());
    QCOMPARE(TopCaptions(tree->model()), whole);
    const QModelIndex authors = Find(tree->model(), "Авторы");
    QVERIFY(tree->isExpanded(authors));
    QVERIFY(tree->isExpanded(Find(tree->model(), "Лукьяненко Сергей", authors)));
    QVERIFY(!tree->isExpanded(Find(tree->model(), "Жанры")));
    QCOMPARE(tree->SelectedRow()->Data()->BookName, std::string("Дневной дозор"));
    QVERIFY(MainForm->Panel1->isVisible());
    QCOMPARE(card->LabelTitle->text(), QString("Дневной дозор"));

    // A filter set at exit is no setting, and hides no book from the file.
    Type(field, "ыыы");
    MainForm->close();
    FinishApplication();
    const std::string saved = ReadTestFile(Path("lirvel.xml"));
    QVERIFY(saved.find("ыыы") == std::string::npos);
    std::size_t stored = 0;
    // Counts each "<Book " occurrence, starting the next search one character further; all three
    // books must be saved.
    for (std::size_t at = saved.find("<Book "); at != std::string::npos; at = saved.find("<Book ", at + 1))
        ++stored;
    QCOMPARE(stored, std::size_t(3));
    QCOMPARE(FReports, std::vector<std::string>());
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
