#include "books/lirvel_dm_books.h"

#include "files/lirvel_dm_files.h"
#include "util/lirvel_host.h"
#include "util/lirvel_ordered_pool.h"

#include <malloc.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> ReadersSet{0};

// How many books each reader may be ahead of the one the catalogue waits for: enough that a large
// book does not leave the other readers idle, few enough that the results held stay small.
constexpr int AheadPerReader = 8;

// The record of a new file, or none when the file is no FB2 book or cannot be read. Runs on a
// reader thread: it touches nothing but the file and its own record.
std::unique_ptr<TBookItem> ReadNewBook(const TFilesListItem& file)
{
    try {
        auto book = TBookItem::CreateFromFile(file);
        // No title means the file is no FB2 book.
        if (!book->BookName.empty())
            return book;
    } catch (const std::exception&) {
        // A file that cannot be read is left out; the others still load.
    }
    return nullptr;
}

} // namespace

int BookReaders()
{
    if (const int set = ReadersSet.load(); set > 0)
        return set;
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : static_cast<int>(processors);
}

void SetBookReaders(int count)
{
    ReadersSet.store(count > 0 ? count : 0);
}

void TdmBooks::AddNewBooks()
{
    const int count = dm_files->Count();
    const int readers = BookReaders();
    // The scan list stays as it is until every reader has stopped.
    {
        TOrderedPool<std::unique_ptr<TBookItem>> pool(count, readers, readers * AheadPerReader,
                                                      [](int i) { return ReadNewBook(*dm_files->Items(i)); });
        // Only this thread changes the catalogue and the windows, in the order of the scan list,
        // and keeps the windows painted while it waits for a large book.
        for (int i = 0; i < count; ++i) {
            if (auto book = pool.Take([] { AppHost().ProcessMessages(); }))
                Books->Add(std::move(book));
            AppHost().Step();
        }
    }
    dm_files->Clear();
    // What the readers' threads freed stays with their heaps unless it is given back: as much as a
    // few books' texts, which the rest of the run would keep resident.
    if (readers > 1)
        ::malloc_trim(0);
}
