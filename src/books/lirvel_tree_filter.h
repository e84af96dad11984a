#pragma once

#include "util/lirvel_key_set.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TBookItem;
class TdmBooks;
class TTreeList;
class TTreeRow;

// The filter over the navigation tree: the books whose title, authors (full and short names),
// series name or genre names contain every typed word, compared as SearchFolded does, and the
// rows of the tree that lead to them. The tree itself is not changed: the filter is a view over
// its rows, which a model shows in place of the whole tree. Book rows keep their order; a group
// row is shown when a book row below it is, and counts only the rows shown.
class TTreeFilter
{
  public:
    TTreeFilter() = default;
    TTreeFilter(const TTreeFilter&) = delete;
    TTreeFilter& operator=(const TTreeFilter&) = delete;

    // Sets the typed text; a text without words sets no filter and forgets every row.
    void SetText(std::string_view text);
    // The same with the text's words (SearchWords) given.
    void SetWords(std::vector<std::string> words);
    bool Active() const { return !FWords.empty(); }
    const std::vector<std::string>& Words() const { return FWords; }

    // Whether the book's texts contain every word.
    bool Matches(const TBookItem& book) const;

    // Chooses the books of the catalogue that match and the rows that show them. When every word
    // of the text before is part of a word of this one (a letter typed at the end, say), only the
    // books that matched before are tried again.
    void Apply(const TTreeList& tree, const TdmBooks& books);
    // The rows again, for the same books, after the tree has changed.
    void Refresh(const TTreeList& tree);

    // The number of books that match.
    int MatchCount() const { return static_cast<int>(FMatched.size()); }
    // Whether the row is shown: the root always.
    bool Shows(const TTreeRow* row) const;
    // The rows shown under a row that is shown, in the tree's order.
    int ChildCount(const TTreeRow* row) const;
    TTreeRow* Child(const TTreeRow* row, int index) const;
    // The position of a shown row among the shown children of its parent; -1 for a row not shown.
    int IndexOf(const TTreeRow* row) const;
    // The shown rows that show a book anywhere below a shown row.
    int BookRowsBelow(const TTreeRow* row) const;
    // The count text of a shown group row, made as the tree makes it from the shown rows.
    std::string CountText(const TTreeRow* row) const;

    // The group rows to open so that the matches show, widest level first: at each level, in the
    // tree's order, a group is opened when its shown children keep the rows in sight within
    // maxRows. When no book row is then in sight, the groups leading to the first book row are
    // opened as well. Parents come before their children.
    std::vector<TTreeRow*> RowsToOpen(int maxRows) const;
    // The first shown book row in the tree's order among the rows in sight once those rows are
    // open; none when no book matches.
    TTreeRow* FirstMatch(const std::vector<TTreeRow*>& open) const;

  private:
    struct TGroup
    {
        std::uint32_t First = 0; // into FChildren
        std::uint32_t Count = 0;
        int Books = 0;
    };

    // Walks the rows under a group; true when any is shown.
    bool Walk(const TTreeRow* group, std::vector<TTreeRow*>& pending);
    const TGroup* GroupOf(const TTreeRow* row) const;
    bool FieldsContainWords(const TBookItem& book) const;
    // The folded name of a genre code, kept per code.
    const std::string& FoldedGenreName(const std::string& code) const;
    std::vector<TTreeRow*> OpenWithin(int maxRows, bool& bookInSight) const;

    std::vector<std::string> FWords;
    // The books that match by their places in the catalogue, in its order, and the same records
    // as a set of their addresses, looked up once per book row of the tree.
    std::vector<int> FMatched;
    TKeySet FMatchedSet;
    // What the books were chosen for: the words, and the catalogue with its size.
    std::vector<std::string> FMatchedWords;
    const TdmBooks* FMatchedBooks = nullptr;
    int FMatchedCount = -1;
    // The shown groups, the root included, and their shown children one group after another.
    std::unordered_map<const TTreeRow*, TGroup> FGroups;
    std::vector<TTreeRow*> FChildren;
    const TTreeRow* FRoot = nullptr;
    mutable std::unordered_map<std::string, std::string> FGenreNames;
    mutable std::string FScratch;
    mutable std::vector<char> FFound;
};
