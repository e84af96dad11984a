/*
 * Tests TTreeList on its own, with no catalogue: sorting after a batch of changes, indexed lookups
 * by caption and by book path, observer notifications, count-change reporting, subtree deletion
 * and copied book texts. Each test builds a tree directly with AppendRow, changes rows through
 * their setters, and groups changes in TUpdate or BeginUpdate/EndUpdate, so reordering and most
 * notices wait until the batch closes. The helpers give readable row names for event logs, list a
 * level's children, and compute reference answers by walking a level backwards.
 */
#include "books/lirvel_book_item.h"
#include "books/lirvel_tree_list.h"
#include "util/lirvel_text.h"

#include <QTest>
#include <algorithm>
#include <random>

namespace {

// The root has no parent, so it is named "root"; any other row goes by its caption, which gives
// events like "appending root 1".
QString Name(const TTreeRow* row)
{
    return row->Parent() ? QString::fromStdString(row->Caption()) : QString("root");
}

// Stores each callback as one string, in call order, so a test can compare the exact sequence;
// tests clear Events between steps.
class TRecordingObserver : public TTreeListObserver
{
  public:
    void TreeChanging() override { Events << "changing"; }
    void RowAppending(TTreeRow* parent, int index) override
    {
        Events << QString("appending %1 %2").arg(Name(parent)).arg(index);
    }
    void RowAppended() override { Events << "appended"; }
    void RowRemoving(TTreeRow* row) override { Events << "removing " + Name(row); }
    void RowRemoved() override { Events << "removed"; }
    void LevelReordering(TTreeRow* parent) override { Events << "reordering " + Name(parent); }
    void LevelReordered(TTreeRow* parent) override { Events << "reordered " + Name(parent); }
    // Names are comma-joined, so a single changed row gives "rows changed b".
    void RowsChanged(const std::vector<TTreeRow*>& rows) override
    {
        QStringList names;
        for (const TTreeRow* row : rows)
            names << Name(row);
        Events << "rows changed " + names.join(",");
    }
    void TreeChanged() override { Events << "changed"; }
    // The bool argument prints as 1 or 0, as in "expanded b 1".
    void RowExpandedChanged(TTreeRow* row) override
    {
        Events << QString("expanded %1 %2").arg(Name(row)).arg(row->Expanded());
    }
    QStringList Events;
};

std::vector<TTreeRow*> Children(const TTreeRow* parent)
{
    std::vector<TTreeRow*> rows;
    for (int i = 0; i < parent->ChildCount(); ++i)
        rows.push_back(parent->Child(i));
    return rows;
}

// Walks from the last child to the first, so when several captions match under SameTextAscii (for
// example "smith" and "SMITH"), the last one in the level wins; the indexed lookup must return
// that same row.
TTreeRow* LinearByCaption(const TTreeRow* parent, const std::string& caption)
{
    for (int i = parent->ChildCount() - 1; i >= 0; --i)
        if (SameTextAscii(parent->Child(i)->Caption(), caption))
            return parent->Child(i);
    return nullptr;
}

// Compares file names byte for byte, so "/a.fb2" and "/A.fb2" are different paths here; rows with
// no book are skipped, and among matches the last row wins.
TTreeRow* LinearByPath(const TTreeRow* parent, const std::string& path)
{
    for (int i = parent->ChildCount() - 1; i >= 0; --i)
        if (parent->Child(i)->Data() && parent->Child(i)->Data()->File.FileName == path)
            return parent->Child(i);
    return nullptr;
}

} // namespace

class TestTreeList : public QObject
{
    Q_OBJECT
  private slots:
    void incrementalSortEqualsStableSort_data();
    void incrementalSortEqualsStableSort();
    void lookupsEqualLinearWalk_data();
    void lookupsEqualLinearWalk();
    void pathLookupAfterItsFirstBookIsGone_data();
    void pathLookupAfterItsFirstBookIsGone();
    void notifications();
    void countChanges();
    void deleteFreesSubtree();
    void ownTextsAfterBookTexts();
};

void TestTreeList::incrementalSortEqualsStableSort_data()
{
    QTest::addColumn<int>("changesPerRound");
    QTest::newRow("one change") << 1;
    QTest::newRow("a few changes") << 3;
    QTest::newRow("many changes") << 40;
}

// Whatever way a level is put back in order, the result is that of a stable sort of the order it
// had before: equal rows never swap places.
void TestTreeList::incrementalSortEqualsStableSort()
{
    QFETCH(int, changesPerRound);
    // Each data row adds its change count to the seed, so each one runs its own random sequence.
    std::mt19937 random(20231115u + static_cast<unsigned>(changesPerRound));
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Empty text, plus ASCII and Cyrillic letters in both cases, so many rows tie or differ only
    // by case.
    const char* const texts[] = {"", "a", "A", "b", "Б", "б"};
    // Changes one field of the row: the tag to -1, 0 or 1, column 4, column 5 (only "", "a" or
    // "A"), or the caption.
    const auto randomize = [&](TTreeRow* row) {
        switch (pick(4)) {
        case 0:
            row->SetTag(pick(3) - 1);
            break;
        case 1:
            row->SetText(4, texts[pick(6)]);
            break;
        case 2:
            row->SetText(5, texts[pick(3)]);
            break;
        default:
            row->SetCaption(texts[pick(6)]);
        }
    };

    TTreeList tree;
    TTreeRow* level = tree.AppendRow(nullptr, "level");
    std::vector<TTreeRow*> expected;
    // Each round is one update; once it closes, the level must match a stable sort of expected,
    // which holds the previous order with appended rows at its end.
    for (int round = 0; round < 300; ++round) {
        {
            TTreeList::TUpdate update(tree);
            for (int c = 0; c < changesPerRound; ++c) {
                // Until 20 rows exist every change is an append; after that, pick(6) gives an
                // append 1 time in 6, a delete 1 in 6 and a changed row 4 in 6.
                const int what = expected.size() < 20 ? 0 : pick(6);
                if (what == 0) {
                    TTreeRow* row = tree.AppendRow(level, texts[pick(6)]);
                    randomize(row);
                    expected.push_back(row);
                } else if (what == 1) {
                    const int i = pick(level->ChildCount());
                    // The row is removed from expected before DeleteRow, because DeleteRow frees
                    // it.
                    expected.erase(std::find(expected.begin(), expected.end(), level->Child(i)));
                    tree.DeleteRow(level, i);
                } else {
                    randomize(level->Child(pick(level->ChildCount())));
                }
            }
        }
        // Because expected began in the level's previous order, a stable sort of it is the only
        // correct outcome; any swap of equal rows fails the comparison.
        std::stable_sort(expected.begin(), expected.end(), [](const TTreeRow* a, const TTreeRow* b) {
            return TTreeList::CompareRows(a, b) < 0;
        });
        QCOMPARE(Children(level), expected);
        // Each row's Index() must also match its new position after the reorder.
        for (int i = 0; i < level->ChildCount(); ++i)
            QCOMPARE(level->Child(i)->Index(), i);
    }
}

void TestTreeList::lookupsEqualLinearWalk_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("one level") << 1;
    // The rows of one book under several parents: each parent finds only its own.
    QTest::newRow("three levels") << 3;
}

void TestTreeList::lookupsEqualLinearWalk()
{
    QFETCH(int, levels);
    std::mt19937 random(17u);
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Case variants in ASCII and in Cyrillic, plus an empty caption, so lookups face both equal
    // and near-equal keys.
    const std::vector<std::string> captions = {"smith", "Smith", "SMITH", "иванов", "Иванов", "x", ""};
    std::vector<std::unique_ptr<TBookItem>> books;
    // Two separate records share "/a.fb2", and "/A.fb2" differs only by case; paths also has
    // "/none", which no book carries.
    for (const char* path : {"/a.fb2", "/b.fb2", "/A.fb2", "/a.fb2", "/c.zip"}) {
        books.push_back(std::make_unique<TBookItem>());
        books.back()->File.FileName = path;
    }
    const std::vector<std::string> paths = {"/a.fb2", "/b.fb2", "/A.fb2", "/c.zip", "/none"};

    TTreeList tree;
    std::vector<TTreeRow*> parents;
    for (int l = 0; l < levels; ++l)
        parents.push_back(tree.AppendRow(nullptr, "level"));
    bool suspended = false;
    // 3000 random steps: appends take 2 of 8 choices, other changes 1 each, and the default opens
    // or closes an update; every step checks the lookups, whether or not updates are suspended.
    for (int step = 0; step < 3000; ++step) {
        TTreeRow* level = parents[static_cast<std::size_t>(levels > 1 ? pick(levels) : 0)];
        switch (pick(8)) {
        case 0:
        case 1:
            tree.AppendRow(level, captions[static_cast<std::size_t>(pick(7))]);
            break;
        case 2:
            if (level->ChildCount() > 0)
                tree.DeleteRow(level, pick(level->ChildCount()));
            break;
        case 3:
            if (level->ChildCount() > 0)
                level->Child(pick(level->ChildCount()))
                    ->SetCaption(captions[static_cast<std::size_t>(pick(7))]);
            break;
        case 4:
            if (level->ChildCount() > 0)
                level->Child(pick(level->ChildCount()))
                    ->SetData(pick(6) == 0 ? nullptr : books[pick(5)].get());
            break;
        case 5:
            if (level->ChildCount() > 0)
                level->Child(pick(level->ChildCount()))->SetTag(pick(3));
            break;
        case 6:
            if (level->ChildCount() > 0)
                level->Child(pick(level->ChildCount()))
                    ->SetBookTexts(pick(2) ? books[pick(5)].get() : nullptr);
            break;
        default:
            if (suspended)
                tree.EndUpdate();
            else
                tree.BeginUpdate();
            suspended = !suspended;
        }
        // A parent's BookRowsBelow must equal its direct children that have a book; the level rows
        // never get a book here, so the root's count must equal the sum over all levels.
        int bookRows = 0;
        for (TTreeRow* parent : parents) {
            for (const std::string& caption : captions)
                QCOMPARE(tree.FindChildByCaptionAscii(parent, caption), LinearByCaption(parent, caption));
            for (const std::string& path : paths)
                QCOMPARE(tree.FindChildByBookPath(parent, path), LinearByPath(parent, path));
            int below = 0;
            for (int i = 0; i < parent->ChildCount(); ++i)
                below += parent->Child(i)->Data() != nullptr;
            QCOMPARE(parent->BookRowsBelow(), below);
            bookRows += below;
        }
        QCOMPARE(tree.Root()->BookRowsBelow(), bookRows);
    }
    // Closes an update still open after the last step.
    if (suspended)
        tree.EndUpdate();
}

void TestTreeList::pathLookupAfterItsFirstBookIsGone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("row shows no book") << "none";
    QTest::newRow("row shows another book") << "other";
    QTest::newRow("row deleted") << "delete";
}

// Two records of one file (a folder configured twice) under one group: when the row of the record
// that was indexed first stops showing it and the record is freed, the other row is still found.
void TestTreeList::pathLookupAfterItsFirstBookIsGone()
{
    QFETCH(QString, how);
    // first lives in a unique_ptr so it can be freed partway through; second and other stay alive
    // to the end.
    const std::string path = "/home/reader/library/shared folder/same book.fb2.zip";
    auto first = std::make_unique<TBookItem>();
    first->File.FileName = path;
    TBookItem second;
    second.File.FileName = path;
    TBookItem other;
    other.File.FileName = "/home/reader/library/another book.fb2";

    TTreeList tree;
    TTreeRow* group = tree.AppendRow(nullptr, "group");
    TTreeRow* elsewhere = tree.AppendRow(nullptr, "elsewhere");
    TTreeRow* firstRow = tree.AppendRow(group, "first");
    TTreeRow* secondRow = tree.AppendRow(group, "second");
    // The row of first is indexed before the row of second, and a row in another group also shows
    // first.
    firstRow->SetData(first.get());
    secondRow->SetData(&second);
    TTreeRow* elsewhereRow = tree.AppendRow(elsewhere, "");
    elsewhereRow->SetData(first.get());
    // Both rows in the group show the same path; the later row, secondRow, is returned, as in the
    // backward walk.
    QCOMPARE(tree.FindChildByBookPath(group, path), secondRow);

    if (how == "none")
        firstRow->SetData(nullptr);
    else if (how == "other")
        firstRow->SetData(&other);
    else
        tree.DeleteRow(group, firstRow->Index());
    // elsewhereRow moves to second, so no row shows first any more when it is freed.
    elsewhereRow->SetData(&second);
    first.reset();
    // Storage just freed is handed out again first: fill it with other paths.
    std::vector<std::string> reused(8, std::string(path.size(), 'x'));

    // After first is freed, its path must still lead to the row that shows second.
    QCOMPARE(tree.FindChildByBookPath(group, path), secondRow);
    QCOMPARE(tree.FindChildByBookPath(elsewhere, path), elsewhereRow);
    // With no row in the group showing the path, the group finds nothing, while the other group
    // still finds its row.
    secondRow->SetData(nullptr);
    QCOMPARE(tree.FindChildByBookPath(group, path), nullptr);
    QCOMPARE(tree.FindChildByBookPath(elsewhere, path), elsewhereRow);
}

void TestTreeList::notifications()
{
    TTreeList tree;
    TRecordingObserver observer;
    // Attached before the first append so every event is recorded.
    tree.SetObserver(&observer);

    TTreeRow* b = tree.AppendRow(nullptr, "b");
    // An append outside an update is wrapped in its own changing/changed pair.
    QCOMPARE(observer.Events, QStringList({"changing", "appending root 0", "appended", "changed"}));

    observer.Events.clear();
    {
        TTreeList::TUpdate update(tree);
        // An unchanged tag and collapsing a row that is not expanded both leave the event list
        // empty.
        b->SetTag(0); // no change
        tree.Collapse(b);
    }
    QCOMPARE(observer.Events, QStringList());

    observer.Events.clear();
    TTreeRow* a = nullptr;
    {
        TTreeList::TUpdate update(tree);
        a = tree.AppendRow(nullptr, "a");
        a->SetTag(-5); // new in this update: no change of its own to tell
        b->SetText(1, "count");
        tree.AppendRow(b, "child");
        tree.Expand(b);
        TTreeRow* c = tree.AppendRow(nullptr, "c");
        tree.Expand(c);
        tree.DeleteRow(nullptr, c->Index());
        // Inside an update only structural events appear at once, after a single "changing"; the
        // text change and the expansion wait, and the deleted row's expansion is never reported.
        QCOMPARE(observer.Events,
                 QStringList({"changing", "appending root 1", "appended", "appending b 0", "appended",
                              "appending root 2", "appended", "removing c", "removed"}));
    }
    // At the end: the top level in order again, the changed row, the end, then the expansion.
    QCOMPARE(observer.Events,
             QStringList({"changing", "appending root 1", "appended", "appending b 0", "appended",
                          "appending root 2", "appended", "removing c", "removed", "reordering root",
                          "reordered root", "rows changed b", "changed", "expanded b 1"}));
    // Closing the update sorted "a" ahead of "b" at the top level.
    QCOMPARE(tree.Root()->Child(0), a);
    QCOMPARE(tree.Root()->Child(1), b);

    observer.Events.clear();
    tree.Collapse(b);
    QCOMPARE(observer.Events, QStringList({"expanded b 0"}));
    observer.Events.clear();
    // NoteExpanded records the state without raising any event.
    tree.NoteExpanded(b, true);
    QCOMPARE(observer.Events, QStringList());
    QVERIFY(b->Expanded());

    // A row already in its place is not reordered.
    observer.Events.clear();
    // "z" already sorts last, so no reordering events are raised.
    tree.AppendRow(nullptr, "z");
    QCOMPARE(observer.Events, QStringList({"changing", "appending root 2", "appended", "changed"}));
    QCOMPARE(tree.Root()->Child(2)->Caption(), std::string("z"));
    // The observer is declared after the tree and so is destroyed first; it is detached here.
    tree.SetObserver(nullptr);
}

void TestTreeList::countChanges()
{
    TBookItem book;
    book.File.FileName = "/a.fb2";
    TTreeList tree;
    TTreeRow* top = tree.AppendRow(nullptr, "top");
    TTreeRow* group = tree.AppendRow(top, "group");
    // TakeCountChanges returns the rows whose counts changed since the last call and then empties
    // the list, so a second call at once is empty.
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>({top, group}));
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>());

    TTreeRow* row = tree.AppendRow(group, "");
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>({group, row}));
    // Giving the row a book raises the counts of group and top, reported from the parent upward.
    row->SetData(&book);
    QCOMPARE(group->BookRowsBelow(), 1);
    QCOMPARE(top->BookRowsBelow(), 1);
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>({group, top}));
    // An image change does not touch the counts, so nothing is reported.
    row->SetImageIndex(3);
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>());

    // Deleting tells the parent and the rows above whose book count fell; the freed rows are gone.
    tree.AppendRow(group, "other");
    tree.DeleteRow(nullptr, 0);
    QCOMPARE(tree.TakeCountChanges(), std::vector<TTreeRow*>());
    // With the only book row freed along with top, the root's count is back to 0.
    QCOMPARE(tree.Root()->BookRowsBelow(), 0);
}

void TestTreeList::deleteFreesSubtree()
{
    TTreeList tree;
    {
        TTreeList::TUpdate update(tree);
        TTreeRow* top = tree.AppendRow(nullptr, "top");
        TTreeRow* group = tree.AppendRow(top, "group");
        tree.AppendRow(group, "z");
        tree.AppendRow(group, "y");
        tree.AppendRow(nullptr, "other");
        // RowCount counts rows at every depth, not only the top level.
        QCOMPARE(tree.RowCount(), 5);
        // Rows changed in this update and then freed with their parent are not sorted any more.
        tree.DeleteRow(nullptr, 0);
    }
    // Only "other" survives, and its index was updated to 0 when the update closed.
    QCOMPARE(tree.RowCount(), 1);
    QCOMPARE(tree.Root()->Child(0)->Caption(), std::string("other"));
    QCOMPARE(tree.Root()->Child(0)->Index(), 0);
}

void TestTreeList::ownTextsAfterBookTexts()
{
    TBookItem book;
    book.BookName = "Title";
    book.SerieName = "S";
    book.SerieBook = "2";
    book.AuthorLong = {"A B"};
    TTreeList tree;
    TTreeRow* row = tree.AppendRow(nullptr, "");
    // SetBookTexts copies the title into the caption, the long author into column 2, and the
    // series and its number into columns 4 and 5; the SetText that follows then overrides column
    // 3.
    row->SetBookTexts(&book);
    row->SetText(3, "own genre");
    QCOMPARE(row->Caption(), std::string("Title"));
    QCOMPARE(row->Text(2), std::string("A B"));
    QCOMPARE(row->Text(3), std::string("own genre"));
    QCOMPARE(row->Text(4), std::string("S"));
    QCOMPARE(row->Text(5), std::string("2"));
    // The row no longer follows the book.
    book.BookName = "Changed";
    // The texts were copied when SetBookTexts ran, so later changes to the book do not reach the
    // row.
    QCOMPARE(row->Caption(), std::string("Title"));
}

QTEST_APPLESS_MAIN(TestTreeList)
#include "test_tree_list.moc"
