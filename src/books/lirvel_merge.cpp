#include "books/lirvel_dm_books.h"

#include "util/lirvel_host.h"
#include "util/lirvel_xml.h"

#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The scan list by path. A stored book takes the first item with its path that no earlier
// stored book took, exactly as a search from the start of the list would find it once the taken
// items are gone; with a hundred thousand books that search would cost a pass over the whole list
// for every stored book.
//
// A catalogue saved after a start lists its books in the order in which the scan found them, and
// an unchanged folder is listed in the same order again: while every stored book takes the item
// right after the one taken before, all the items before it are taken, so it is the first with its
// path. Only at the first book that breaks the run are the remaining items indexed by path.
class TScanIndex
{
  public:
    explicit TScanIndex(const TMyList<TFilesListItem>& files) : FFiles(files) {}

    // The position of the first item with the path still in the list; -1 when none is left.
    int Find(std::string_view path)
    {
        FFound = nullptr;
        if (FSlots.empty()) {
            if (FInOrder < FFiles.Count() && FFiles.Items(FInOrder)->FileName == path)
                return FInOrder;
            Build();
        }
        TSlot& slot = Probe(path, std::hash<std::string_view>{}(path));
        if (slot.Path.data() == nullptr || slot.First < 0)
            return -1;
        FFound = &slot;
        return slot.First;
    }

    // The item that the last Find returned has left the list: the next one with its path is found
    // from now on.
    void TakeFound()
    {
        if (FFound)
            FFound->First = FNext[static_cast<std::size_t>(FFound->First)];
        else
            ++FInOrder;
    }

  private:
    struct TSlot
    {
        std::size_t Hash = 0;
        std::string_view Path; // empty data: a free slot
        int First = -1;        // the first item with the path still in the list; -1 when all are taken
        int Last = -1;         // the latest item with the path, while the chain is being built
    };

    // An open-addressing table of the items from the end of the run on (those before it are
    // taken): one probe touches one slot and one path, and building it allocates nothing per
    // item. The keys are the items' own paths, so taken items must outlive the index.
    void Build()
    {
        const std::size_t count = static_cast<std::size_t>(FFiles.Count());
        FSlots.resize(std::bit_ceil(2 * count + 1));
        FNext.assign(count, -1);
        for (std::size_t i = static_cast<std::size_t>(FInOrder); i < count; ++i) {
            const std::string_view path = FFiles.Items(static_cast<int>(i))->FileName;
            const std::size_t hash = std::hash<std::string_view>{}(path);
            TSlot& slot = Probe(path, hash);
            const int position = static_cast<int>(i);
            if (slot.Path.data() == nullptr) {
                slot = {hash, path, position, position};
            } else {
                FNext[static_cast<std::size_t>(slot.Last)] = position;
                slot.Last = position;
            }
        }
    }

    // The slot that holds the path, or the free slot where it would go.
    TSlot& Probe(std::string_view path, std::size_t hash)
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (slot.Path.data() == nullptr || (slot.Hash == hash && slot.Path == path))
                return slot;
        }
    }

    const TMyList<TFilesListItem>& FFiles;
    int FInOrder = 0;          // while there is no table: the items before it are all taken
    std::vector<TSlot> FSlots; // never full: at most half of the slots are used
    std::vector<int> FNext;
    TSlot* FFound = nullptr;
};

// Closes the gaps that taken items leave in the scan list, however the merge ends.
class TPackOnExit
{
  public:
    explicit TPackOnExit(TMyList<TFilesListItem>& files) : FFiles(files) {}
    ~TPackOnExit() { FFiles.Pack(); }
    TPackOnExit(const TPackOnExit&) = delete;
    TPackOnExit& operator=(const TPackOnExit&) = delete;

  private:
    TMyList<TFilesListItem>& FFiles;
};

// The absent folder that the path lies in, as the scan would have listed it (the folder text, "/",
// a name); none when the path lies in no such folder.
const std::string* AbsentFolderOf(std::string_view path, const std::vector<std::string>& absent)
{
    for (const std::string& folder : absent) {
        if (path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/' &&
            path.find('/', folder.size() + 1) == std::string_view::npos)
            return &folder;
    }
    return nullptr;
}

// The stored element as it is, to be written back unchanged.
TCarriedBook Carry(const TXmlOutline::TNode& element, const std::string& folder)
{
    TCarriedBook book;
    book.Folder = folder;
    book.Name = element.Name();
    book.File = element.Attribute("File");
    if (element.HasAttribute("Changed"))
        book.Changed = element.Attribute("Changed");
    for (const TXmlOutline::TNode child : element.Children())
        if (child.IsElement())
            book.Fields.emplace_back(child.Name(), child.FirstChildValue());
    return book;
}

} // namespace

void TdmBooks::MergeStoredBooks(const TXmlNode& booksList)
{
    const TXmlOutline outline = TXmlOutline::Of(booksList, 2);
    MergeStoredBooks(outline.Root());
}

void TdmBooks::MergeStoredBooks(const TXmlOutline::TNode& booksList)
{
    TMyList<TFilesListItem>& files = *dm_files->FilesList;
    // Declared first, so freed last: the index refers to the paths of the items taken.
    std::vector<std::unique_ptr<TFilesListItem>> taken;
    taken.reserve(static_cast<std::size_t>(files.Count()));
    TPackOnExit pack(files);
    TScanIndex index(files);
    const std::vector<std::string>& absent = dm_files->AbsentFolders;
    for (const TXmlOutline::TNode child : booksList.Children()) {
        // The element's name plays no part: whatever names a found file is a stored book.
        const std::string_view path = child.Attribute("File");
        const int position = index.Find(path);
        if (position < 0) {
            // Its file is gone, and with it the book, unless its whole folder is missing this run.
            if (const std::string* folder = AbsentFolderOf(path, absent))
                Carried.push_back(Carry(child, *folder));
            continue;
        }
        try {
            Books->Add(TBookItem::CreateFromStored(child, *files.Items(position)));
            index.TakeFound();
            taken.push_back(files.Extract(position));
        } catch (const std::exception&) {
            // The file stays among the new ones: it gets a second chance as a new book.
        }
        AppHost().Step();
    }
}
