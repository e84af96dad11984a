/*
 * Presents a TTreeList to Qt's item views and draws it in a tree view with dotted branch lines.
 * The model observes the tree and forwards its changes singly until an update passes 64 of them or
 * a filter is active; then the update becomes one layout change that remaps persistent indexes by
 * row pointer at its end. Each index carries its TTreeRow, and under a filter, counts and
 * positions come from the TTreeFilter. The view saves selection and scroll when a filter starts,
 * opens and selects matches under it, and restores the earlier state when it is cleared.
 */
#include "app/lirvel_tree_model.h"

#include "util/lirvel_search_text.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const char* const ColumnCaptions[TreeColumnCount] = {"Наименование", "Кол-во", "Автор",
                                                     "Жанр",         "Серия",  "Книга №"};
constexpr int RowHeight = 20;

} // namespace

// The dotted colour of both the branch lines and the column separators, taken from the palette's
// shadow role.
QColor TreeLineColor(const QPalette& palette)
{
    return palette.color(QPalette::Shadow);
}

// ---- TTreeModel ----

TTreeModel::TTreeModel(TTreeList* tree, const QList<QIcon>* images, QObject* parent)
    : QAbstractItemModel(parent), FTree(tree), FImages(images)
{
    // Registering as observer routes the tree's change notifications to the handlers below.
    FTree->SetObserver(this);
}

// The list outlives its model.
TTreeModel::~TTreeModel()
{
    // The tree is left without an observer so that it no longer calls into this destroyed model.
    FTree->SetObserver(nullptr);
}

TTreeRow* TTreeModel::RowOf(const QModelIndex& index) const
{
    // Each index carries its row as the internal pointer, set by createIndex in index() and
    // IndexOf(). An invalid index gives null.
    return index.isValid() ? static_cast<TTreeRow*>(index.internalPointer()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(TTreeRow* row, int column) const
{
    // Null and the root map to the invalid index, which stands for the view's top level.
    if (!row || row == FTree->Root())
        return {};
    // Without a filter, a row's number is its position among the tree's siblings.
    if (!Filtered())
        return createIndex(row->Index(), column, row);
    // Under a filter it is the position among the rows the filter shows, and a row the filter
    // hides has no index.
    const int position = FFilter.IndexOf(row);
    return position < 0 ? QModelIndex() : createIndex(position, column, row);
}

bool TTreeModel::SetFilterText(std::string_view text, const TdmBooks& books)
{
    // A text that gives the same search words as the current filter leaves the model untouched and
    // returns false.
    std::vector<std::string> words = SearchWords(text);
    if (words == FFilter.Words())
        return false;
    // A full reset, since the visible rows and their positions can change anywhere. The filter is
    // applied between begin and end, so the view never reads a half-built filter.
    beginResetModel();
    FFilter.SetWords(std::move(words));
    FFilter.Apply(*FTree, books);
    endResetModel();
    return true;
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TTreeRow* parentRow = parent.isValid() ? RowOf(parent) : FTree->Root();
    // Only column 0 has children, as a tree view expects, and a row or column out of range gives
    // the invalid index.
    if (row < 0 || column < 0 || column >= TreeColumnCount || (parent.isValid() && parent.column() != 0))
        return {};
    if (Filtered()) {
        // Under a filter, the filter picks the row-th shown child; null means the row is past its
        // end.
        TTreeRow* child = FFilter.Child(parentRow, row);
        return child ? createIndex(row, column, child) : QModelIndex();
    }
    if (row >= parentRow->ChildCount())
        return {};
    return createIndex(row, column, parentRow->Child(row));
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const
{
    const TTreeRow* row = RowOf(child);
    if (!row)
        return {};
    // The parent index always points at column 0 of the parent row, and is the invalid index for
    // the root's children.
    return IndexOf(row->Parent(), 0);
}

int TTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTreeRow* row = parent.isValid() ? RowOf(parent) : FTree->Root();
    // Counts follow the same source as index(): the filter's shown children under a filter, the
    // tree's children otherwise.
    return Filtered() ? FFilter.ChildCount(row) : row->ChildCount();
}

int TTreeModel::columnCount(const QModelIndex& /*parent*/) const
{
    return TreeColumnCount;
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const
{
    // Taken from rowCount, so the expand marker appears only where rows are shown under the
    // current filter.
    return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const
{
    const TTreeRow* row = RowOf(index);
    if (!row)
        return {};
    // Under a filter a group counts the rows shown.
    const auto textOf = [this, row](int column) {
        if (column == 1 && Filtered() && !row->Data())
            return FFilter.CountText(row);
        return row->Text(column);
    };
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(textOf(index.column()));
    case Qt::ToolTipRole: {
        const std::string text = textOf(index.column());
        // An empty cell shows no tooltip rather than an empty one.
        if (text.empty())
            return {};
        return QString::fromStdString(text);
    }
    case Qt::DecorationRole:
        // Only column 0 has an icon. An image index outside the list, such as a negative one,
        // shows none.
        if (index.column() == 0 && row->ImageIndex() >= 0 && row->ImageIndex() < FImages->size())
            return FImages->at(row->ImageIndex());
        return {};
    default:
        return {};
    }
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= TreeColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ColumnCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be selected but are never editable or draggable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

namespace {

// Beyond this many rows appended or removed in one update the view is told of one layout change
// rather than of every row.
constexpr int LayoutChangeThreshold = 64;

} // namespace

void TTreeModel::TreeChanging()
{
    // The counters start fresh for the update this call opens; TreeChanged closes it.
    FStructuralChanges = 0;
    FLayoutChanging = false;
    // The rows a filter shows are known once the tree has changed: one layout change.
    if (Filtered()) {
        FLayoutChanging = true;
        emit layoutAboutToBeChanged();
    }
}

void TTreeModel::CountStructuralChange()
{
    // Example: the first 64 appends or removals of an update are forwarded one by one, and the
    // 65th switches to a layout change. Rows already announced singly stay announced, and once the
    // switch is made nothing more is counted.
    if (FLayoutChanging || ++FStructuralChanges <= LayoutChangeThreshold)
        return;
    FLayoutChanging = true;
    emit layoutAboutToBeChanged();
}

void TTreeModel::RowAppending(TTreeRow* parent, int index)
{
    CountStructuralChange();
    // Inside a layout change, single inserts are not announced; layoutChanged in TreeChanged
    // covers them. The switch happens only in CountStructuralChange before a begin, so
    // RowAppended's test matches this one.
    if (!FLayoutChanging)
        beginInsertRows(IndexOf(parent), index, index);
}

void TTreeModel::RowAppended()
{
    if (!FLayoutChanging)
        endInsertRows();
}

void TTreeModel::RowRemoving(TTreeRow* row)
{
    // A kept row, the selection to restore after a filter, is forgotten when it or one of its
    // ancestors is removed. This keeps a freed row from being selected later.
    for (const TTreeRow* r = FKeptRow; r; r = r->Parent())
        if (r == row)
            FKeptRow = nullptr;
    CountStructuralChange();
    if (!FLayoutChanging) {
        // FRemoving records that beginRemoveRows was called, so RowRemoved ends a removal only
        // when one was begun.
        FRemoving = true;
        beginRemoveRows(IndexOf(row->Parent()), row->Index(), row->Index());
        return;
    }
    // Within a layout change the indexes into the freed rows become invalid now; the others follow
    // their rows at its end.
    QModelIndexList from;
    // Example: a removed group has two persistent indexes on its books. Walking each index's
    // ancestors finds the group, and both indexes are set invalid before the rows are freed;
    // RemapPersistent would otherwise read freed rows through them.
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& index : persistent) {
        for (const TTreeRow* r = RowOf(index); r; r = r->Parent()) {
            if (r == row) {
                from.append(index);
                break;
            }
        }
    }
    if (!from.isEmpty())
        changePersistentIndexList(from, QModelIndexList(from.size(), QModelIndex()));
}

void TTreeModel::RowRemoved()
{
    // Ends only a removal that RowRemoving began; the flag is cleared either way.
    if (FRemoving)
        endRemoveRows();
    FRemoving = false;
}

void TTreeModel::LevelReordering(TTreeRow* parent)
{
    // Inside a larger layout change, a reordering is already covered and is not announced.
    if (FLayoutChanging)
        return;
    FReorderedLevel.clear();
    // The root level is announced with an empty parent list, any other level with its parent's
    // index. The vertical sort hint says only the order within that level changes.
    if (parent != FTree->Root())
        FReorderedLevel.append(IndexOf(parent));
    emit layoutAboutToBeChanged(FReorderedLevel, QAbstractItemModel::VerticalSortHint);
}

void TTreeModel::LevelReordered(TTreeRow* parent)
{
    if (FLayoutChanging)
        return;
    // Persistent indexes on that level's rows are moved to their rows' new positions before
    // layoutChanged is emitted, as Qt's model contract requires.
    RemapPersistent(parent);
    emit layoutChanged(FReorderedLevel, QAbstractItemModel::VerticalSortHint);
    FReorderedLevel.clear();
}

// Rebuilds each persistent index from its row pointer: IndexOf gives the row's current position,
// or the invalid index when a filter now hides it. A null level remaps every index; a given level
// remaps only indexes whose row is its direct child.
void TTreeModel::RemapPersistent(const TTreeRow* level)
{
    const QModelIndexList from = persistentIndexList();
    QModelIndexList changedFrom;
    QModelIndexList to;
    for (const QModelIndex& index : from) {
        TTreeRow* row = RowOf(index);
        if (level && row->Parent() != level)
            continue;
        changedFrom.append(index);
        to.append(IndexOf(row, index.column()));
    }
    changePersistentIndexList(changedFrom, to);
}

void TTreeModel::RowsChanged(const std::vector<TTreeRow*>& rows)
{
    // Inside a layout change, changed rows are repainted by layoutChanged. Otherwise each row is
    // repainted across all its columns.
    if (FLayoutChanging)
        return;
    for (TTreeRow* row : rows)
        emit dataChanged(IndexOf(row, 0), IndexOf(row, TreeColumnCount - 1));
}

void TTreeModel::TreeChanged()
{
    // Nothing is left to end when every change of the update was announced singly.
    if (!FLayoutChanging)
        return;
    FLayoutChanging = false;
    // The filter's row lists are rebuilt before the remap, because IndexOf reads positions from
    // them under a filter.
    if (Filtered())
        FFilter.Refresh(*FTree);
    RemapPersistent(nullptr);
    emit layoutChanged();
}

void TTreeModel::RowExpandedChanged(TTreeRow* row)
{
    // Passes a change of a row's expanded state on to the view, which applies it through
    // setExpanded.
    emit ExpandedChanged(IndexOf(row), row->Expanded());
}

// ---- TTreeItemDelegate ----

QSize TTreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Every row is RowHeight pixels high, matching setUniformRowHeights in the view; the width
    // still comes from the content.
    return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
}

void TTreeItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Hover styling is underlined text, bold on the selected row and blue elsewhere. The view's
    // mouse tracking is what lets State_MouseOver arrive here.
    if (!(option->state & QStyle::State_MouseOver))
        return;
    option->font.setUnderline(true);
    if (option->state & QStyle::State_Selected)
        option->font.setBold(true);
    else
        option->palette.setColor(QPalette::Text, Qt::blue);
}

void TTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    // After the standard cell, a dotted line down each cell's right edge draws the column
    // separators.
    painter->setPen(QPen(TreeLineColor(option.palette), 1, Qt::DotLine));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

// ---- TTreeListView ----

TTreeListView::TTreeListView(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new TTreeItemDelegate(this));
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    setAllColumnsShowFocus(true);
    // The list takes the button and window-text colours instead of the usual base ones, with
    // midlight for alternate rows.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    colours.setColor(QPalette::AlternateBase, colours.color(QPalette::Midlight));
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    setPalette(colours);
    // Column widths stay as the user drags them: no section stretches, and any may shrink to zero
    // width.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TTreeListView::SetTreeModel(TTreeModel* model)
{
    FModel = model;
    setModel(model);
    // The user's expansions are written to the tree only without a filter, because expansions
    // under a filter are made by ShowFilterMatches. RestoreUnfiltered later replays what was
    // written.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TTreeRow* row = FModel->RowOf(index); row && !FModel->Filtered())
            FModel->Tree()->NoteExpanded(row, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TTreeRow* row = FModel->RowOf(index); row && !FModel->Filtered())
            FModel->Tree()->NoteExpanded(row, false);
    });
    // Keeps the view's expansion in step with changes the tree reports.
    connect(model, &TTreeModel::ExpandedChanged, this,
            [this](const QModelIndex& index, bool expanded) { setExpanded(index, expanded); });
}

TTreeRow* TTreeListView::SelectedRow() const
{
    if (!FModel || !selectionModel())
        return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With single row selection, the first selected row is the selected one; with none selected
    // the result is null.
    return rows.isEmpty() ? nullptr : FModel->RowOf(rows.first());
}

bool TTreeListView::SetFilterText(std::string_view text, const TdmBooks& books)
{
    // The selection and scroll position are saved only when leaving the unfiltered view. Changing
    // from one filter text to another therefore keeps the state from before the first filter.
    if (!FModel->Filtered()) {
        FModel->KeepRow(SelectedRow());
        FScrolledBefore = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    }
    // An unchanged filter leaves the view as it is and returns false.
    if (!FModel->SetFilterText(text, books))
        return false;
    if (FModel->Filtered())
        ShowFilterMatches();
    else
        RestoreUnfiltered();
    return true;
}

void TTreeListView::ShowFilterMatches()
{
    // Right after the reset the view lays its rows out once, later: opening a row only notes it.
    const TTreeFilter& filter = FModel->Filter();
    // Expands the rows the filter chooses for FilterRowsInSight, then makes its first match among
    // them current and selected and scrolls to it. With no match, nothing is selected.
    const std::vector<TTreeRow*> open = filter.RowsToOpen(FilterRowsInSight);
    for (TTreeRow* row : open)
        expand(FModel->IndexOf(row));
    if (TTreeRow* first = filter.FirstMatch(open)) {
        const QModelIndex index = FModel->IndexOf(first);
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
}

namespace {

// Re-expands every group the tree records as expanded, recursing into collapsed groups too, so an
// expanded group inside a collapsed one is open once its parent opens. Rows with data are leaves
// here and are skipped.
void ExpandAsBefore(TTreeListView& view, const TTreeModel& model, TTreeRow* parent)
{
    for (int i = 0; i < parent->ChildCount(); ++i) {
        TTreeRow* row = parent->Child(i);
        if (row->Data())
            continue;
        if (row->Expanded())
            view.expand(model.IndexOf(row));
        ExpandAsBefore(view, model, row);
    }
}

} // namespace

void TTreeListView::RestoreUnfiltered()
{
    ExpandAsBefore(*this, *FModel, FModel->Tree()->Root());
    if (TTreeRow* kept = FModel->KeptRow()) {
        // Set without moving the view: the position before the filter comes back below.
        const bool scroll = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(FModel->IndexOf(kept),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setAutoScroll(scroll);
    }
    // The kept row is dropped either way, so the next filter saves a fresh one.
    FModel->KeepRow(nullptr);
    // The pending layout is done now so that the scroll bars have the unfiltered ranges; set
    // earlier, the saved values would be clamped to the filtered ranges.
    executeDelayedItemsLayout();
    horizontalScrollBar()->setValue(FScrolledBefore.x());
    verticalScrollBar()->setValue(FScrolledBefore.y());
}

void TTreeListView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // Example with indentation 20 and a branch area from x 0 to 59: the row's own column starts at
    // 40 with its line at 50, its parent's at 20 with its line at 30, and the grandparent's at 0.
    const int indent = indentation();
    if (indent <= 0 || rect.width() < indent)
        return;
    // Column k of the branch area holds the line of the ancestor k levels above the root's
    // children; the last column is the row's own.
    const int own = rect.right() + 1 - indent;
    const int middleY = rect.top() + rect.height() / 2;
    painter->save();
    painter->setPen(QPen(TreeLineColor(palette()), 1, Qt::DotLine));
    const auto hasNextSibling = [this](const QModelIndex& i) { return i.sibling(i.row() + 1, 0).isValid(); };
    const int ownX = own + indent / 2;
    // The row's vertical line runs to the bottom when a sibling follows and otherwise stops at the
    // middle, like an L. The horizontal stub runs to the area's right edge.
    painter->drawLine(ownX, rect.top(), ownX, hasNextSibling(index) ? rect.bottom() : middleY);
    painter->drawLine(ownX, middleY, rect.right(), middleY);
    int x = own - indent;
    for (QModelIndex ancestor = index.parent(); ancestor.isValid() && x >= rect.left();
         ancestor = ancestor.parent(), x -= indent) {
        // An ancestor's line is drawn only while more siblings of that ancestor follow below it.
        if (hasNextSibling(ancestor))
            painter->drawLine(x + indent / 2, rect.top(), x + indent / 2, rect.bottom());
    }
    painter->restore();

    // The expand button is drawn only for rows with shown children, which under a filter means
    // matches below the row.
    if (!model()->hasChildren(index))
        return;
    QStyleOption button;
    button.initFrom(this);
    // The button fills the row's own column of the branch area.
    button.rect = QRect(own, rect.top(), indent, rect.height());
    button.state = QStyle::State_Children | QStyle::State_Enabled;
    if (isExpanded(index))
        button.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &button, painter, this);
}

void TTreeListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // With single selection the item view would select a neighbour of a removed current row; here a
    // removed row leaves no row selected, and nothing new is selected behind the user's back.
    const SelectionMode mode = selectionMode();
    setSelectionMode(QAbstractItemView::MultiSelection);
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
    setSelectionMode(mode);
}

void TTreeListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    // Emitted after the base handling, so whatever the tree view does on a double-click has
    // already happened when DblClick's receivers run.
    emit DblClick();
}
