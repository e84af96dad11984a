/*
 * Tests the tree model and its view over the books list: each test adds books with AddBook, then
 * calls dmBooks->BuildTree, with null for a whole build or a book for a refresh of that book
 * alone. It then reads rows, captions, counts, expansion, selection and scrolling through
 * TTreeModel and TTreeListView. init gives every test a fresh TGlobals whose Host points at a new
 * TTreeList, a model over that list, a QAbstractItemModelTester that checks every signal the model
 * sends, and a shown view. The filter tests compare whole trees as the indented lines that Shown
 * prints.
 */
#include "app/lirvel_tree_model.h"
#include "books/lirvel_dm_books.h"
#include "testglobals.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a book with one short author, a long author made by appending " Long", the genre "sf", a
// file path made from the title and a fixed change date. Ownership passes to dmBooks->Books, and
// the pointer it returns lets a test change the marks before a refresh. Example: "Книга", "Автор"
// gives the long author "Автор Long" and the file "/books/Книга.fb2".
TBookItem* AddBook(const std::string& title, const std::string& author, bool favorite,
                   TBookState state = bsNone)
{
    auto book = std::make_unique<TBookItem>();
    book->BookName = title;
    book->AuthorShort = {author};
    book->AuthorLong = {author + " Long"};
    book->Genres = {"sf"};
    book->File.FileName = "/books/" + title + ".fb2";
    book->File.Changed = EncodeDateTime(2020, 1, 1);
    book->IsFavorite = favorite;
    book->BookState = state;
    return dmBooks->Books->Add(std::move(book));
}

} // namespace

class TestTreeModel : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void modelOverBuiltTree();
    void selectedRowDeletedLeavesNoSelection();
    void expandedRowsStayExpanded();
    void largeUpdateIsOneLayoutChange();
    void columnWidthsSurviveTheFirstBuild();
    void accessibleTexts();
    void filterShowsMatchesAndRestoresTheTree();
    void filteredTreeFollowsMarkedBooks();
    void keptRowFreedUnderFilter();
    void scrolledPositionComesBack();

  private:
    // Its Host is pointed at FTree, with a fixed today date, before any book is added.
    std::unique_ptr<TGlobals> FGlobals;
    std::unique_ptr<TTreeList> FTree;
    QList<QIcon> FImages;
    std::unique_ptr<TTreeModel> FModel;
    std::unique_ptr<TTreeListView> FView;
    std::unique_ptr<QAbstractItemModelTester> FTester;
};

void TestTreeModel::init()
{
    FGlobals = std::make_unique<TGlobals>();
    FTree = std::make_unique<TTreeList>();
    FGlobals->Host.Tree = FTree.get();
    FGlobals->Host.TodayDate = QDate(2023, 11, 15);
    // The icon list is filled before the model is built, since the model is given its address.
    for (int i = 0; i < 21; ++i)
        FImages << QIcon();
    FModel = std::make_unique<TTreeModel>(FTree.get(), &FImages);
    // Made right after the model and before any build, so even the first BuildTree's signals are
    // checked.
    FTester = std::make_unique<QAbstractItemModelTester>(
        FModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    FView = std::make_unique<TTreeListView>();
    FView->SetTreeModel(FModel.get());
    FView->resize(600, 400);
    FView->show();
}

void TestTreeModel::cleanup()
{
    // Torn down in the reverse order of their creation, so the view and the tester go before the
    // model they watch, and the model before the tree it reads.
    FView.reset();
    FTester.reset();
    FModel.reset();
    FTree.reset();
    FGlobals.reset();
}

void TestTreeModel::modelOverBuiltTree()
{
    AddBook("Книга", "Автор", true, bsRead);
    AddBook("Другая", "Автор", false);
    dmBooks->BuildTree(nullptr);
    QCOMPARE(FModel->rowCount(), 4); // Избранные, Читаемые, Авторы, Жанры
    QCOMPARE(FModel->columnCount(), 6);
    const QModelIndex authors = FModel->index(2, 0);
    QCOMPARE(authors.data().toString(), QString("Авторы"));
    // Column 1 of a group reads "1 (2)" here: one author row under it and two books in all.
    QCOMPARE(FModel->index(2, 1).data().toString(), QString("1 (2)"));
    const QModelIndex author = FModel->index(0, 0, authors);
    const QModelIndex book = FModel->index(0, 0, author); // being read (tag 1) before unread (2)
    QCOMPARE(book.data().toString(), QString("Книга"));
    QCOMPARE(book.siblingAtColumn(2).data().toString(), QString("Автор Long"));
    // The genre code "sf" is shown by its name.
    QCOMPARE(book.siblingAtColumn(3).data().toString(), QString("Научная Фантастика"));
    QCOMPARE(book.siblingAtColumn(2).data(Qt::ToolTipRole).toString(), QString("Автор Long"));
    QCOMPARE(FModel->parent(book), author);
    QCOMPARE(FModel->parent(author), authors);
    QCOMPARE(FModel->RowOf(book)->Data(), dmBooks->Items(0));
    QCOMPARE(FModel->headerData(5, Qt::Horizontal).toString(), QString("Книга №"));

    // A single-book refresh that moves and removes rows keeps the model consistent (the tester
    // checks every signal).
    dmBooks->Items(0)->IsFavorite = false;
    dmBooks->Items(0)->BookState = bsEdit;
    // With the book neither favourite nor being read, the "Избранные" and "Читаемые" groups go
    // empty and disappear, and a "В работе" group comes first, so four top rows become three.
    dmBooks->BuildTree(dmBooks->Items(0));
    QCOMPARE(FModel->rowCount(), 3);
    QCOMPARE(FModel->index(0, 0).data().toString(), QString("В работе"));
}

// Selection must never point at a row that a refresh removed, and a refresh must never pick a new
// row on its own.
void TestTreeModel::selectedRowDeletedLeavesNoSelection()
{
    TBookItem* book = AddBook("Книга", "Автор", true);
    AddBook("Вторая", "Автор", true);
    dmBooks->BuildTree(nullptr);
    const QModelIndex favorites = FModel->index(0, 0);
    FView->expand(favorites);
    const QModelIndex row = FModel->index(1, 0, favorites);
    QCOMPARE(FModel->RowOf(row)->Data(), book);
    FView->selectionModel()->setCurrentIndex(row,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(FView->SelectedRow(), FModel->RowOf(row));

    QSignalSpy selections(FView->selectionModel(), &QItemSelectionModel::selectionChanged);
    book->IsFavorite = false;
    // The book leaves "Избранные", so its selected row is removed while the group stays open with
    // one row.
    dmBooks->BuildTree(book);
    QCOMPARE(FView->SelectedRow(), nullptr);
    QVERIFY(!FView->selectionModel()->hasSelection());
    // Nothing new became selected.
    for (const QList<QVariant>& args : selections)
        QVERIFY(args.at(0).value<QItemSelection>().isEmpty());
    QVERIFY(FView->isExpanded(FModel->index(0, 0)));
    QCOMPARE(FModel->rowCount(FModel->index(0, 0)), 1);

    // A selected row that stays keeps its selection, also when its level is sorted again.
    const QModelIndex other = FModel->index(0, 0, FModel->index(0, 0));
    FView->selectionModel()->setCurrentIndex(other,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TTreeRow* selected = FModel->RowOf(other);
    book->IsFavorite = true;
    // The book comes back into the same open group, which is sorted again; the kept row still
    // sorts first.
    dmBooks->BuildTree(book);
    QCOMPARE(FView->SelectedRow(), selected);
    QCOMPARE(FView->selectionModel()->currentIndex(), FModel->IndexOf(selected));
    QCOMPARE(selected->Index(), 0);
}

// Expansion belongs to the rows, not to row numbers, so it follows rows that a refresh moves.
void TestTreeModel::expandedRowsStayExpanded()
{
    TBookItem* book = AddBook("Книга", "Бета", false);
    AddBook("Другая", "Гамма", false);
    dmBooks->BuildTree(nullptr);
    const QModelIndex authors = FModel->index(0, 0);
    FView->expand(authors);
    FView->expand(FModel->index(1, 0, authors));
    TTreeRow* gamma = FModel->RowOf(FModel->index(1, 0, authors));
    QVERIFY(gamma->Expanded());

    // A new author before both and a new top-level group before "Авторы" move the expanded rows.
    book->AuthorShort.push_back("Альфа");
    book->IsFavorite = true;
    // The favourite mark adds "Избранные" at the top, pushing "Авторы" to row 1; the new author
    // "Альфа" sorts first, pushing "Гамма" to row 2.
    dmBooks->BuildTree(book);
    const QModelIndex movedAuthors = FModel->index(1, 0);
    QCOMPARE(movedAuthors.data().toString(), QString("Авторы"));
    QVERIFY(FView->isExpanded(movedAuthors));
    QCOMPARE(FModel->IndexOf(gamma).row(), 2);
    QVERIFY(FView->isExpanded(FModel->IndexOf(gamma)));
    QVERIFY(!FView->isExpanded(FModel->index(0, 0, movedAuthors)));
    QVERIFY(!FView->isExpanded(FModel->index(0, 0)));

    // The view's own collapsing is kept in the rows; the list's collapsing reaches the view.
    FView->collapse(FModel->IndexOf(gamma));
    QVERIFY(!gamma->Expanded());
    FTree->Expand(gamma);
    QVERIFY(FView->isExpanded(FModel->IndexOf(gamma)));
}

// Changes made inside one TTreeList::TUpdate scope must reach the model as a single layoutChanged
// when the scope ends, not as 200 row insertions, with selection and expansion settled in the same
// pass.
void TestTreeModel::largeUpdateIsOneLayoutChange()
{
    TBookItem* book = AddBook("Книга", "Автор", true);
    AddBook("Вторая", "Автор", true);
    dmBooks->BuildTree(nullptr);
    const QModelIndex favorites = FModel->index(0, 0);
    FView->expand(favorites);
    FView->expand(FModel->index(1, 0));
    TTreeRow* selected = FModel->RowOf(FModel->index(1, 0, favorites));
    QCOMPARE(selected->Data(), book);
    FView->selectionModel()->setCurrentIndex(FModel->IndexOf(selected),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    QSignalSpy layouts(FModel.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(FModel.get(), &QAbstractItemModel::rowsInserted);
    {
        TTreeList::TUpdate update(*FTree);
        // Child 1 of the root is "Авторы", since the favourites take row 0.
        TTreeRow* authors = FTree->Root()->Child(1);
        // Added in reverse name order ("Автор 199" first), so the row checks below show that the
        // level was sorted when the update ended.
        for (int i = 0; i < 200; ++i)
            FTree->AppendRow(authors, "Автор " + std::to_string(199 - i));
        // The selected row is deleted inside the batch, so the single layout change must also
        // clear the selection.
        FTree->DeleteRow(selected->Parent(), selected->Index());
    }
    QCOMPARE(layouts.count(), 1);
    QVERIFY(inserts.count() < 200);
    QVERIFY(!FView->selectionModel()->hasSelection());
    QVERIFY(FView->isExpanded(FModel->index(0, 0)));
    QVERIFY(FView->isExpanded(FModel->index(1, 0)));
    QCOMPARE(FModel->rowCount(FModel->index(1, 0)), 201);
    QCOMPARE(FModel->index(0, 0, FModel->index(1, 0)).data().toString(), QString("Автор"));
    // Sorted order is "Автор", "Автор 0", "Автор 1", …, so row 2 is "Автор 1".
    QCOMPARE(FModel->index(2, 0, FModel->index(1, 0)).data().toString(), QString("Автор 1"));
}

void TestTreeModel::columnWidthsSurviveTheFirstBuild()
{
    constexpr int widths[] = {234, 51, 120, 110, 90, 61};
    for (int i = 0; i < 6; ++i)
        FView->header()->resizeSection(i, widths[i]);
    AddBook("Книга", "Автор", true);
    dmBooks->BuildTree(nullptr);
    // Gives the view a moment to apply any layout it has deferred before the widths are read.
    QTest::qWait(10);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(FView->header()->sectionSize(i), widths[i]);
}

void TestTreeModel::accessibleTexts()
{
    AddBook("Книга", "Автор", false);
    dmBooks->BuildTree(nullptr);
    // The view offers the cells' texts and the header captions to accessibility tools.
    QCOMPARE(FModel->index(0, 0).data(Qt::DisplayRole).toString(), QString("Авторы"));
    QCOMPARE(FModel->headerData(0, Qt::Horizontal).toString(), QString("Наименование"));
    QCOMPARE(FModel->headerData(1, Qt::Horizontal).toString(), QString("Кол-во"));
}

namespace {

// Walks the model depth first and prints each row's caption, indented two spaces per level, with
// column 1 in brackets when it is not empty, e.g. "  Бета [2]".
QStringList Shown(const QAbstractItemModel& model, const QModelIndex& parent = {}, int level = 0)
{
    QStringList lines;
    for (int i = 0; i < model.rowCount(parent); ++i) {
        const QModelIndex index = model.index(i, 0, parent);
        QString line = QString(level * 2, ' ') + index.data().toString();
        const QString count = index.siblingAtColumn(1).data().toString();
        if (!count.isEmpty())
            line += " [" + count + "]";
        lines << line;
        lines << Shown(model, index, level + 1);
    }
    return lines;
}

} // namespace

// The filter is matched without regard to case: the whole tree is kept, and clearing the filter
// must bring back the user's expansion, selection and column widths.
void TestTreeModel::filterShowsMatchesAndRestoresTheTree()
{
    AddBook("Книга", "Бета", true, bsRead);
    AddBook("Другая", "Гамма", false);
    AddBook("Третья", "Бета", false);
    dmBooks->BuildTree(nullptr);
    // As the user left it: "Авторы" and "Гамма" open, the book of "Гамма" selected.
    const QModelIndex authors = FModel->index(2, 0);
    QCOMPARE(authors.data().toString(), QString("Авторы"));
    FView->expand(authors);
    const QModelIndex gamma = FModel->index(1, 0, authors);
    FView->expand(gamma);
    TTreeRow* selected = FModel->RowOf(FModel->index(0, 0, gamma));
    FView->selectionModel()->setCurrentIndex(FModel->IndexOf(selected),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QStringList whole = Shown(*FModel);

    constexpr int widths[] = {234, 51, 120, 110, 90, 61};
    for (int i = 0; i < 6; ++i)
        FView->header()->resizeSection(i, widths[i]);

    // SetFilterText returns true only when the shown tree changes; here the tree is narrowed to
    // the books of "Бета" in every group.
    QVERIFY(FView->SetFilterText("БЕТА", *dmBooks));
    QVERIFY(FModel->Filtered());
    const QStringList filtered = {
        "Избранные [1]", "  Книга",   "Читаемые [1]", "  Книга",       "Авторы [1 (2)]",
        "  Бета [2]",    "    Книга", "    Третья",   "Жанры [1 (2)]", "  Научная Фантастика [2]",
        "    Книга",     "    Третья"};
    QCOMPARE(Shown(*FModel), filtered);
    // Every group is open, and the first match is selected.
    for (const QModelIndex& group :
         {FModel->index(0, 0), FModel->index(1, 0), FModel->index(2, 0), FModel->index(3, 0),
          FModel->index(0, 0, FModel->index(2, 0)), FModel->index(0, 0, FModel->index(3, 0))})
        QVERIFY2(FView->isExpanded(group), qPrintable(group.data().toString()));
    // The first match in display order is "Книга" under "Избранные".
    QCOMPARE(FView->SelectedRow(), FModel->RowOf(FModel->index(0, 0, FModel->index(0, 0))));
    // What the filter opened is not what the rows keep.
    QVERIFY(!FModel->RowOf(FModel->index(0, 0))->Expanded());
    // The same words again change nothing.
    QVERIFY(!FView->SetFilterText(" бета ", *dmBooks));

    // No match leaves an empty model and no selection, yet still counts as a change.
    QVERIFY(FView->SetFilterText("нет такой", *dmBooks));
    QCOMPARE(FModel->rowCount(), 0);
    QCOMPARE(FView->SelectedRow(), nullptr);

    QVERIFY(FView->SetFilterText("", *dmBooks));
    QVERIFY(!FModel->Filtered());
    // Clearing the filter restores exactly the tree recorded before it, with "Авторы" and "Гамма"
    // open again and "Другая" selected.
    QCOMPARE(Shown(*FModel), whole);
    QVERIFY(FView->isExpanded(FModel->index(2, 0)));
    QVERIFY(FView->isExpanded(FModel->index(1, 0, FModel->index(2, 0))));
    QVERIFY(!FView->isExpanded(FModel->index(0, 0, FModel->index(2, 0))));
    QVERIFY(!FView->isExpanded(FModel->index(0, 0)));
    QVERIFY(!FView->isExpanded(FModel->index(3, 0)));
    QCOMPARE(FView->SelectedRow(), selected);
    // The columns kept their widths throughout.
    QTest::qWait(10);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(FView->header()->sectionSize(i), widths[i]);
}

// A refresh while filtered must keep to the filter and must keep the selection and the open rows.
void TestTreeModel::filteredTreeFollowsMarkedBooks()
{
    TBookItem* first = AddBook("Книга", "Бета", true, bsRead);
    TBookItem* third = AddBook("Третья", "Бета", false);
    TBookItem* other = AddBook("Другая", "Гамма", false);
    dmBooks->BuildTree(nullptr);
    QVERIFY(FView->SetFilterText("бета", *dmBooks));
    TTreeRow* selected = FView->SelectedRow();
    QCOMPARE(selected->Data(), first);
    QCOMPARE(selected->Parent()->Caption(), std::string("Избранные"));

    // Marked while filtered: the book's row comes under "Читаемые", within the filter; the
    // selection and the open rows stay.
    third->BookState = bsRead;
    // "Третья" now also counts as being read, so "Читаемые" shows two books and stays open.
    dmBooks->BuildTree(third);
    const QModelIndex reading = FModel->index(1, 0);
    QCOMPARE(reading.data().toString(), QString("Читаемые"));
    QCOMPARE(reading.siblingAtColumn(1).data().toString(), QString("2"));
    QVERIFY(FView->isExpanded(reading));
    QCOMPARE(FView->SelectedRow(), selected);
    QCOMPARE(FView->selectionModel()->currentIndex(), FModel->IndexOf(selected));

    // A book the filter does not show changes nothing shown.
    const QStringList before = Shown(*FModel);
    other->IsFavorite = true;
    // "Другая" is by "Гамма", whom the filter hides, so its new favourite mark adds nothing shown.
    dmBooks->BuildTree(other);
    QCOMPARE(Shown(*FModel), before);

    // The selected favourite is cleared: its group goes and nothing stays selected.
    first->IsFavorite = false;
    // The selected row's book leaves "Избранные"; the group empties and goes, so "Читаемые"
    // becomes row 0 and nothing stays selected.
    dmBooks->BuildTree(first);
    QCOMPARE(FModel->index(0, 0).data().toString(), QString("Читаемые"));
    QCOMPARE(FView->SelectedRow(), nullptr);

    // Without the filter the tree is the one the marks made.
    QVERIFY(FView->SetFilterText("", *dmBooks));
    QCOMPARE(FModel->index(0, 0).data().toString(), QString("Избранные"));
    // Back unfiltered, "Избранные" holds only "Другая" and "Читаемые" holds "Книга" and "Третья".
    QCOMPARE(FModel->index(0, 0).siblingAtColumn(1).data().toString(), QString("1"));
    QCOMPARE(FModel->index(1, 0).siblingAtColumn(1).data().toString(), QString("2"));
}

// The selection kept from before the filter must not outlive its row.
void TestTreeModel::keptRowFreedUnderFilter()
{
    TBookItem* book = AddBook("Книга", "Бета", true);
    AddBook("Другая", "Гамма", false);
    dmBooks->BuildTree(nullptr);
    FView->expand(FModel->index(0, 0));
    FView->selectionModel()->setCurrentIndex(FModel->index(0, 0, FModel->index(0, 0)),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(FView->SetFilterText("гамма", *dmBooks));
    // The row selected before the filter is freed while the filter hides it.
    book->IsFavorite = false;
    // The kept row of "Книга" under "Избранные" is removed while hidden; the group empties, so
    // "Авторы" comes first.
    dmBooks->BuildTree(book);
    QVERIFY(FView->SetFilterText("", *dmBooks));
    // Restoring the filter must not reselect a row that no longer exists.
    QCOMPARE(FView->SelectedRow(), nullptr);
    QCOMPARE(FModel->index(0, 0).data().toString(), QString("Авторы"));
}

// Eighty books under one author make the view tall enough to scroll; the position before filtering
// must come back once the filter is cleared.
void TestTreeModel::scrolledPositionComesBack()
{
    for (int i = 0; i < 80; ++i)
        AddBook("Книга " + std::to_string(100 + i), "Автор", false);
    dmBooks->BuildTree(nullptr);
    const QModelIndex authors = FModel->index(0, 0);
    FView->expand(authors);
    FView->expand(FModel->index(0, 0, authors));
    // Lets the view lay out its rows so that the scroll bar's range is known.
    QApplication::processEvents();
    QScrollBar* bar = FView->verticalScrollBar();
    QVERIFY(bar->maximum() > 40);
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();

    // A filter that matches one book selects it, here the last of the eighty.
    QVERIFY(FView->SetFilterText("книга 179", *dmBooks));
    QApplication::processEvents();
    QCOMPARE(FView->SelectedRow()->Caption(), std::string("Книга 179"));
    QVERIFY(FView->SetFilterText("", *dmBooks));
    QApplication::processEvents();
    QCOMPARE(bar->value(), position);
    // Nothing was selected before the filter, so nothing stays selected after it.
    QCOMPARE(FView->SelectedRow(), nullptr);
}

QTEST_MAIN(TestTreeModel)
#include "test_tree_model.moc"
