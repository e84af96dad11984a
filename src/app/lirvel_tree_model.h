#pragma once

#include "books/lirvel_tree_filter.h"
#include "books/lirvel_tree_list.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>
#include <QTreeView>

// The Qt model over the main window's tree-list. A small update reaches the view as the rows
// inserted, removed, reordered and changed, so that a view whose expanded rows are elsewhere has
// nothing to lay out again; a large one (the whole tree at start-up) as one layout change. Either
// way the view keeps its expanded rows and its selection, and a row that the update frees leaves
// the selection.
//
// With a filter set, the model shows the filter's rows instead: the rows leading to the matching
// books, with the filter's count texts. A change of the filter resets the model; a change of the
// tree under a filter reaches the view as one layout change, after which the filter is walked again.
class TTreeModel : public QAbstractItemModel, public TTreeListObserver
{
    Q_OBJECT
  public:
    // The images are the main window's image list, by image index.
    TTreeModel(TTreeList* tree, const QList<QIcon>* images, QObject* parent = nullptr);
    ~TTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of an index; none for the invalid index.
    TTreeRow* RowOf(const QModelIndex& index) const;
    QModelIndex IndexOf(TTreeRow* row, int column = 0) const;
    TTreeList* Tree() const { return FTree; }

    // Sets the filter's text and chooses its rows among the books; false when the words did not
    // change, and then the model is left as it is.
    bool SetFilterText(std::string_view text, const TdmBooks& books);
    bool Filtered() const { return FFilter.Active(); }
    const TTreeFilter& Filter() const { return FFilter; }
    // A row to come back to when the filter is cleared; forgotten when the row is freed.
    void KeepRow(TTreeRow* row) { FKeptRow = row; }
    TTreeRow* KeptRow() const { return FKeptRow; }

    // TTreeListObserver
    void TreeChanging() override;
    void RowAppending(TTreeRow* parent, int index) override;
    void RowAppended() override;
    void RowRemoving(TTreeRow* row) override;
    void RowRemoved() override;
    void LevelReordering(TTreeRow* parent) override;
    void LevelReordered(TTreeRow* parent) override;
    void RowsChanged(const std::vector<TTreeRow*>& rows) override;
    void TreeChanged() override;
    void RowExpandedChanged(TTreeRow* row) override;

  signals:
    // The list expanded or collapsed a row; the view follows.
    void ExpandedChanged(const QModelIndex& index, bool expanded);

  private:
    // Counts a row appended or removed; past a limit the rest of the update is one layout change.
    void CountStructuralChange();
    // Makes every persistent index follow its row; those of freed rows are already invalid.
    void RemapPersistent(const TTreeRow* level);

    TTreeList* FTree;
    const QList<QIcon>* FImages;
    TTreeFilter FFilter;
    TTreeRow* FKeptRow = nullptr;
    int FStructuralChanges = 0;
    bool FLayoutChanging = false;
    bool FRemoving = false;
    QList<QPersistentModelIndex> FReorderedLevel;
};

// How a cell is drawn: 20 pixels high, a dotted line at its right edge, and the hovered row's text
// underlined (blue, or bold in the selection colours when selected).
class TTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The tree-list view: striped rows in the button-face and 3D-light colours, dotted root lines,
// row height 20, the expanded state kept in the rows.
class TTreeListView : public QTreeView
{
    Q_OBJECT
  public:
    explicit TTreeListView(QWidget* parent = nullptr);

    // Sets the model and keeps the rows' expanded state in step with the view. Rows opened or
    // closed under a filter are the filter's own: the rows keep the state they had without it.
    void SetTreeModel(TTreeModel* model);
    // Shows the rows that the text filters, or, when the text has no words, the whole tree again.
    // A filter opens its groups up to FilterRowsInSight rows (or as far as the first match) and
    // selects its first match. Clearing it brings back the open rows, the selected row and the
    // scrolled position of the tree before the filter was set; a row freed meanwhile stays
    // unselected. False when the words did not change, and nothing did.
    bool SetFilterText(std::string_view text, const TdmBooks& books);
    TTreeModel* TreeModel() const { return FModel; }
    // The row of the current selection; none when no row is selected.
    TTreeRow* SelectedRow() const;

  signals:
    // A double click anywhere in the view, after the view has handled it.
    void DblClick();

  protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

  private:
    void ShowFilterMatches();
    void RestoreUnfiltered();

    TTreeModel* FModel = nullptr;
    QPoint FScrolledBefore;
};

// How many rows a filter opens its groups to at most.
constexpr int FilterRowsInSight = 200;

// The colour of the tree's lines.
QColor TreeLineColor(const QPalette& palette);
