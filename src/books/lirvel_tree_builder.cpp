#include "books/lirvel_dm_books.h"

#include "books/lirvel_display_texts.h"
#include "books/lirvel_genres.h"
#include "books/lirvel_tree_list.h"
#include "util/lirvel_host.h"
#include "util/lirvel_key_set.h"

#include <QDate>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TGroupKind
{
    const char* Caption;
    int Image;
    int Tag;
};

// The top-level groups in the order of their Tag.
enum TTopGroup
{
    tgFavorite,
    tgNew,
    tgReading,
    tgEditing,
    tgAuthors,
    tgGenres,
    tgSeries,
    TopGroupCount
};
constexpr TGroupKind TopGroups[TopGroupCount] = {
    {"Избранные", 13, 1}, {"Новые", 16, 2}, {"Читаемые", 17, 3}, {"В работе", 12, 4},
    {"Авторы", 14, 5},    {"Жанры", 19, 6}, {"Серии", 18, 7},
};

// The bands of "Новые", in the order in which they are tried.
constexpr TGroupKind DateBands[] = {
    {"Сегодня", 20, 1},          {"Вчера", 20, 2},        {"На этой неделе", 9, 3},
    {"На прошлой неделе", 9, 4}, {"В этом месяце", 8, 5},
};
constexpr int AuthorImage = 15;
constexpr int FolderImage = 11;

// The top-level row with exactly this caption, the last of several; created collapsed.
TTreeRow* FindOrAddTopGroup(TTreeList& tree, const TGroupKind& kind)
{
    TTreeRow* root = tree.Root();
    TTreeRow* group = nullptr;
    for (int i = root->ChildCount() - 1; i >= 0 && !group; --i)
        if (root->Child(i)->Caption() == kind.Caption)
            group = root->Child(i);
    if (!group) {
        group = tree.AppendRow(root, kind.Caption);
        tree.Collapse(group);
    }
    group->SetImageIndex(kind.Image);
    group->SetTag(kind.Tag);
    return group;
}

// The child whose caption matches with ASCII letters lowered, the last of several; created
// collapsed with the wanted caption. A found row keeps its caption.
TTreeRow* FindOrAddSubGroup(TTreeList& tree, TTreeRow* parent, const std::string& caption, int image, int tag)
{
    TTreeRow* group = tree.FindChildByCaptionAscii(parent, caption);
    if (!group) {
        group = tree.AppendRow(parent, caption);
        tree.Collapse(group);
    }
    group->SetImageIndex(image);
    group->SetTag(tag);
    return group;
}

// What one call places the books with.
struct TPlacing
{
    TTreeList& Tree;
    TTreeRow* const (&Groups)[TopGroupCount];
    QDate Today;
    // The sub-group of every genre code met so far: the code's name and its lookup once per code.
    std::unordered_map<std::string_view, TTreeRow*> GenreGroups;
};

// How a book's row under a group is found: looked up by the book's path, or, for a book of a path
// that no row showed before the call, known to be new. Then the only row that can show the path is
// the book's own, from an earlier author or genre of the book that falls into the same group; as
// nothing else is appended to the group while the book is placed, it is the last one.
enum class TFind
{
    LookUp,
    New,
    NewUnlessLast,
};

// One row per book file under a group: the last row showing a book of that path is filled again.
void AddBookRow(TPlacing& placing, TBookItem* book, TFind find, TTreeRow* group)
{
    TTreeRow* row = nullptr;
    if (find == TFind::LookUp) {
        row = placing.Tree.FindChildByBookPath(group, book->File.FileName);
    } else if (find == TFind::NewUnlessLast && group->ChildCount() > 0) {
        TTreeRow* last = group->Child(group->ChildCount() - 1);
        if (last->Data() == book)
            row = last;
    }
    if (!row)
        row = placing.Tree.AppendRow(group, std::string());
    FillBookRow(book, row);
}

// The band of "Новые" for a file date, or none outside the current month. Weeks run from Monday
// to Sunday (ISO 8601).
const TGroupKind* DateBand(const QDate& date, const QDate& today)
{
    if (!date.isValid() || date.year() != today.year() || date.month() != today.month())
        return nullptr;
    if (date == today)
        return &DateBands[0];
    if (date == today.addDays(-1))
        return &DateBands[1];
    int year = 0;
    int todayYear = 0;
    const int week = date.weekNumber(&year);
    if (week == today.weekNumber(&todayYear) && year == todayYear)
        return &DateBands[2];
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    if (date >= monday.addDays(-7) && date < monday)
        return &DateBands[3];
    return &DateBands[4];
}

TTreeRow* GenreGroup(TPlacing& placing, const std::string& code)
{
    const auto [found, added] = placing.GenreGroups.try_emplace(code, nullptr);
    if (added)
        found->second =
            FindOrAddSubGroup(placing.Tree, placing.Groups[tgGenres], GenreName(code), FolderImage, 0);
    return found->second;
}

void PlaceBook(TPlacing& placing, TBookItem* book, bool lookUp)
{
    TTreeList& tree = placing.Tree;
    TTreeRow* const(&groups)[TopGroupCount] = placing.Groups;
    const TFind find = lookUp ? TFind::LookUp : TFind::New;
    // Only a second author or genre can meet a row of the book placed before.
    const TFind again = lookUp ? TFind::LookUp : TFind::NewUnlessLast;
    for (std::size_t i = 0; i < book->AuthorShort.size(); ++i)
        AddBookRow(placing, book, i == 0 ? find : again,
                   FindOrAddSubGroup(tree, groups[tgAuthors], book->AuthorShort[i], AuthorImage, 0));
    for (std::size_t i = 0; i < book->Genres.size(); ++i)
        AddBookRow(placing, book, i == 0 ? find : again, GenreGroup(placing, book->Genres[i]));
    if (const TGroupKind* band = DateBand(DateOf(book->File.Changed), placing.Today))
        AddBookRow(placing, book, find,
                   FindOrAddSubGroup(tree, groups[tgNew], band->Caption, band->Image, band->Tag));
    if (!book->SerieName.empty())
        AddBookRow(placing, book, find,
                   FindOrAddSubGroup(tree, groups[tgSeries], book->SerieName, FolderImage, 0));
    if (book->IsFavorite)
        AddBookRow(placing, book, find, groups[tgFavorite]);
    if (book->BookState == bsRead)
        AddBookRow(placing, book, find, groups[tgReading]);
    if (book->BookState == bsEdit)
        AddBookRow(placing, book, find, groups[tgEditing]);
}

// Takes out of a state group every book row whose book no longer belongs there.
template <class Belongs> void PruneGroup(TTreeList& tree, TTreeRow* group, Belongs belongs)
{
    for (int i = group->ChildCount() - 1; i >= 0; --i) {
        const TBookItem* book = group->Child(i)->Data();
        if (book && !belongs(*book))
            tree.DeleteRow(group, i);
    }
}

} // namespace

void TdmBooks::BuildTree(TBookItem* OnlyBook)
{
    TTreeList* tree = AppHost().TreeList();
    if (!tree)
        return;
    const QDate today = AppHost().Today();
    // The updates resume on every way out, a failure included.
    TTreeList::TUpdate update(*tree);

    const bool fresh = tree->Root()->ChildCount() == 0;
    TTreeRow* groups[TopGroupCount];
    for (int i = 0; i < TopGroupCount; ++i)
        groups[i] = FindOrAddTopGroup(*tree, TopGroups[i]);

    PruneGroup(*tree, groups[tgFavorite], [](const TBookItem& book) { return book.IsFavorite; });
    PruneGroup(*tree, groups[tgReading], [](const TBookItem& book) { return book.BookState == bsRead; });
    PruneGroup(*tree, groups[tgEditing], [](const TBookItem& book) { return book.BookState == bsEdit; });

    TPlacing placing{*tree, groups, today, {}};
    if (OnlyBook) {
        PlaceBook(placing, OnlyBook, true);
    } else if (fresh) {
        // On an empty tree the first record of a path finds no row of it anywhere: its rows are
        // appended without a lookup. A later record of the same path looks for the earlier one's.
        // A book of a large library has three to four rows: room for four each, without a walk
        // over the books to count them.
        tree->ReserveBookRows(4 * static_cast<std::size_t>(Count()));
        // The paths placed so far, by their hashes (never 0): a book whose path was seen before
        // shares it with an earlier record (or, rarely, only its hash: then it is merely looked up
        // like one).
        TKeySet seen(static_cast<std::size_t>(Count()));
        for (int i = 0; i < Count(); ++i)
            PlaceBook(placing, Items(i), seen.Insert(std::hash<std::string>()(Items(i)->File.FileName) | 1));
    } else {
        for (int i = 0; i < Count(); ++i)
            PlaceBook(placing, Items(i), true);
    }

    TTreeRow* root = tree->Root();
    for (int i = root->ChildCount() - 1; i >= 0; --i)
        if (root->Child(i)->ChildCount() == 0)
            tree->DeleteRow(root, i);

    // The count texts of the whole tree: every row whose counts changed since the texts were last
    // set gets its text again; the others still show their counts.
    for (TTreeRow* row : tree->TakeCountChanges())
        if (!row->Data())
            row->SetText(1, GroupCountText(row->ChildCount(), row->BookRowsBelow()));
}
