#include "books/lirvel_tree_filter.h"

#include "books/lirvel_display_texts.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_genres.h"
#include "books/lirvel_tree_list.h"
#include "util/lirvel_search_text.h"

#include <algorithm>
#include <unordered_set>

void TTreeFilter::SetText(std::string_view text)
{
    SetWords(SearchWords(text));
}

void TTreeFilter::SetWords(std::vector<std::string> words)
{
    FWords = std::move(words);
    if (Active())
        return;
    // Without a filter nothing is kept: a hundred thousand matches would otherwise hold their
    // memory until the next text.
    std::vector<int>().swap(FMatched);
    FMatchedSet.Clear();
    FMatchedWords.clear();
    FMatchedBooks = nullptr;
    FMatchedCount = -1;
    std::unordered_map<const TTreeRow*, TGroup>().swap(FGroups);
    std::vector<TTreeRow*>().swap(FChildren);
    FRoot = nullptr;
}

const std::string& TTreeFilter::FoldedGenreName(const std::string& code) const
{
    const auto [found, added] = FGenreNames.try_emplace(code);
    if (added)
        found->second = SearchFolded(GenreName(code));
    return found->second;
}

bool TTreeFilter::FieldsContainWords(const TBookItem& book) const
{
    // A word is looked for in each field on its own, so that no word is found across the end of
    // one field and the start of the next; the book is settled as soon as every word is found.
    std::vector<char>& found = FFound;
    found.assign(FWords.size(), 0);
    std::size_t missing = FWords.size();
    const auto search = [&](std::string_view folded) {
        for (std::size_t i = 0; i < FWords.size(); ++i) {
            if (!found[i] && folded.find(FWords[i]) != std::string_view::npos) {
                found[i] = 1;
                --missing;
            }
        }
        return missing == 0;
    };
    const auto field = [&](const std::string& text) {
        if (text.empty())
            return false;
        FScratch.clear();
        AppendSearchFolded(FScratch, text);
        return search(FScratch);
    };
    if (field(book.BookName))
        return true;
    for (const std::string& author : book.AuthorLong)
        if (field(author))
            return true;
    for (const std::string& author : book.AuthorShort)
        if (field(author))
            return true;
    if (field(book.SerieName))
        return true;
    for (const std::string& code : book.Genres)
        if (search(FoldedGenreName(code)))
            return true;
    return false;
}

bool TTreeFilter::Matches(const TBookItem& book) const
{
    return Active() && FieldsContainWords(book);
}

namespace {

std::uint64_t KeyOf(const TBookItem* book)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(book));
}

// Whether every book that has all the new words has all the old ones: each old word lies within
// a new word.
bool Narrows(const std::vector<std::string>& oldWords, const std::vector<std::string>& newWords)
{
    if (oldWords.empty())
        return false;
    return std::all_of(oldWords.begin(), oldWords.end(), [&newWords](const std::string& old) {
        return std::any_of(newWords.begin(), newWords.end(),
                           [&old](const std::string& word) { return word.find(old) != std::string::npos; });
    });
}

} // namespace

void TTreeFilter::Apply(const TTreeList& tree, const TdmBooks& books)
{
    if (!Active())
        return;
    // The matches are kept by their place in the catalogue, never by address: a catalogue that
    // changed under the filter can give a wrong narrowing at worst, never a freed record.
    std::vector<int> matched;
    if (FMatchedBooks == &books && FMatchedCount == books.Count() && Narrows(FMatchedWords, FWords)) {
        for (const int i : FMatched)
            if (FieldsContainWords(*books.Items(i)))
                matched.push_back(i);
    } else {
        for (int i = 0; i < books.Count(); ++i)
            if (FieldsContainWords(*books.Items(i)))
                matched.push_back(i);
    }
    FMatched = std::move(matched);
    FMatchedSet.Reset(FMatched.size());
    for (const int i : FMatched)
        FMatchedSet.Insert(KeyOf(books.Items(i)));
    FMatchedWords = FWords;
    FMatchedBooks = &books;
    FMatchedCount = books.Count();
    Refresh(tree);
}

void TTreeFilter::Refresh(const TTreeList& tree)
{
    FGroups.clear();
    FChildren.clear();
    FRoot = tree.Root();
    if (!Active())
        return;
    std::vector<TTreeRow*> pending;
    Walk(FRoot, pending);
    if (!FGroups.contains(FRoot))
        FGroups.emplace(FRoot, TGroup{static_cast<std::uint32_t>(FChildren.size()), 0, 0});
}

bool TTreeFilter::Walk(const TTreeRow* group, std::vector<TTreeRow*>& pending)
{
    // The shown children are gathered above the parent's on one stack and moved out as one run
    // when the group is done, so every group's children lie together without a list of their own.
    const std::size_t start = pending.size();
    int books = 0;
    for (int i = 0; i < group->ChildCount(); ++i) {
        TTreeRow* child = group->Child(i);
        if (const TBookItem* book = child->Data()) {
            if (FMatchedSet.Contains(KeyOf(book))) {
                pending.push_back(child);
                ++books;
            }
        } else if (Walk(child, pending)) {
            pending.push_back(child);
            books += FGroups.find(child)->second.Books;
        }
    }
    if (pending.size() == start)
        return false;
    TGroup shown;
    shown.First = static_cast<std::uint32_t>(FChildren.size());
    shown.Count = static_cast<std::uint32_t>(pending.size() - start);
    shown.Books = books;
    FChildren.insert(FChildren.end(), pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end());
    pending.resize(start);
    FGroups.emplace(group, shown);
    return true;
}

const TTreeFilter::TGroup* TTreeFilter::GroupOf(const TTreeRow* row) const
{
    const auto found = FGroups.find(row);
    return found == FGroups.end() ? nullptr : &found->second;
}

bool TTreeFilter::Shows(const TTreeRow* row) const
{
    if (!row || row == FRoot)
        return row != nullptr;
    if (const TBookItem* book = row->Data())
        return FMatchedSet.Contains(KeyOf(book)) && GroupOf(row->Parent());
    return GroupOf(row) != nullptr;
}

int TTreeFilter::ChildCount(const TTreeRow* row) const
{
    const TGroup* group = GroupOf(row);
    return group ? static_cast<int>(group->Count) : 0;
}

TTreeRow* TTreeFilter::Child(const TTreeRow* row, int index) const
{
    const TGroup* group = GroupOf(row);
    if (!group || index < 0 || static_cast<std::uint32_t>(index) >= group->Count)
        return nullptr;
    return FChildren[group->First + static_cast<std::uint32_t>(index)];
}

int TTreeFilter::IndexOf(const TTreeRow* row) const
{
    if (!row || row == FRoot)
        return -1;
    const TGroup* group = GroupOf(row->Parent());
    if (!group)
        return -1;
    // The shown children keep the tree's order, so the row's own position finds it.
    const auto first = FChildren.begin() + group->First;
    const auto last = first + group->Count;
    const auto found = std::lower_bound(
        first, last, row->Index(), [](const TTreeRow* child, int index) { return child->Index() < index; });
    if (found == last || *found != row)
        return -1;
    return static_cast<int>(found - first);
}

int TTreeFilter::BookRowsBelow(const TTreeRow* row) const
{
    const TGroup* group = GroupOf(row);
    return group ? group->Books : 0;
}

std::string TTreeFilter::CountText(const TTreeRow* row) const
{
    return GroupCountText(ChildCount(row), BookRowsBelow(row));
}

std::vector<TTreeRow*> TTreeFilter::OpenWithin(int maxRows, bool& bookInSight) const
{
    std::vector<TTreeRow*> open;
    bookInSight = false;
    if (!FRoot)
        return open;
    std::vector<const TTreeRow*> level{FRoot};
    int inSight = 0;
    bool root = true;
    while (!level.empty()) {
        std::vector<const TTreeRow*> next;
        for (const TTreeRow* group : level) {
            const int children = ChildCount(group);
            if (!root) {
                if (inSight + children > maxRows)
                    continue;
                open.push_back(const_cast<TTreeRow*>(group));
            }
            inSight += children;
            for (int i = 0; i < children; ++i) {
                const TTreeRow* child = Child(group, i);
                if (child->Data())
                    bookInSight = true;
                else
                    next.push_back(child);
            }
        }
        root = false;
        level = std::move(next);
    }
    return open;
}

namespace {

// The first book row in the tree's order below a shown row, looking only into the groups taken.
template <class Filter, class Take>
TTreeRow* FirstBookRow(const Filter& filter, const TTreeRow* group, Take take)
{
    for (int i = 0; i < filter.ChildCount(group); ++i) {
        TTreeRow* child = filter.Child(group, i);
        if (child->Data())
            return child;
        if (take(child))
            if (TTreeRow* found = FirstBookRow(filter, child, take))
                return found;
    }
    return nullptr;
}

} // namespace

std::vector<TTreeRow*> TTreeFilter::RowsToOpen(int maxRows) const
{
    bool bookInSight = false;
    std::vector<TTreeRow*> open = OpenWithin(maxRows, bookInSight);
    if (bookInSight || !FRoot)
        return open;
    TTreeRow* first = FirstBookRow(*this, FRoot, [](const TTreeRow*) { return true; });
    if (!first)
        return open;
    std::vector<TTreeRow*> path;
    for (TTreeRow* row = first->Parent(); row && row != FRoot; row = row->Parent())
        if (std::find(open.begin(), open.end(), row) == open.end())
            path.push_back(row);
    open.insert(open.end(), path.rbegin(), path.rend());
    return open;
}

TTreeRow* TTreeFilter::FirstMatch(const std::vector<TTreeRow*>& open) const
{
    if (!FRoot)
        return nullptr;
    const std::unordered_set<const TTreeRow*> opened(open.begin(), open.end());
    return FirstBookRow(*this, FRoot, [&opened](const TTreeRow* row) { return opened.contains(row); });
}
