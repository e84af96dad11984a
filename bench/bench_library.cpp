/*
 * Builds, or reuses from an earlier run, an on-disk library of generated books for the benchmarks.
 * PrepareLibrary names the library's folder after its parameters. It reuses the folder when its
 * library.info parses; otherwise Generate fills a ".partial" folder and renames it into place.
 * Generate takes its books from a pool of distinct files that EnsurePool grows and indexes in
 * index.txt, and hard-links each library book to one of them, so libraries of one seed share a
 * single set of files. FillPaths must run again on the final root, because the folder paths and
 * the written folders.xml contain that root.
 */
#include "bench_library.h"

#include "bench_books.h"
#include "util/lirvel_xml_escape.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Bump when the books generated for the same parameters change, so that old caches are not used.
constexpr int GeneratorVersion = 3;
// Book i goes to folder i / 1000, so 2500 books fill folders 000, 001 and 002, the last holding
// 500.
constexpr int BooksPerFolder = 1000;

// Most books are older; some are from this month, as the "new" groups of the tree need.
void SetStamp(const std::string& path, TRandom& random, std::time_t now)
{
    std::tm local{};
    // The month's start steps back from now by the local day, hours, minutes and seconds: on the
    // 3rd at 10:00:00 it subtracts 2 days and 10 hours.
    localtime_r(&now, &local);
    const std::time_t monthStart =
        now - (local.tm_mday - 1) * 86400 - local.tm_hour * 3600 - local.tm_min * 60 - local.tm_sec;
    std::time_t stamp;
    // The now > monthStart test keeps the modulo below from dividing by zero at the very first
    // second of a month.
    if (random.Chance(5) && now > monthStart)
        stamp = monthStart +
                static_cast<std::time_t>(random.Next() % static_cast<std::uint64_t>(now - monthStart));
    else
        stamp = now - static_cast<std::time_t>(random.Next() % (3ull * 365 * 86400));
    SetFileTime(path, stamp);
}

// Every parameter that changes the books is part of the name, so 10000 books, 10000 distinct, seed
// 1 give "library-b10000-d10000-s1-v3".
std::string Key(const TBenchOptions& options)
{
    return "library-b" + std::to_string(options.Books) + "-d" + std::to_string(options.DistinctBooks()) +
           "-s" + std::to_string(options.Seed) + "-v" + std::to_string(GeneratorVersion);
}

// Runs once on the partial root while generating and again on the final root; the folder count is
// the books divided by 1000, rounded up.
void FillPaths(TBenchLibrary& library, int books)
{
    library.Folders.clear();
    for (int first = 0; first < books; first += BooksPerFolder) {
        char name[32];
        std::snprintf(name, sizeof name, "Полка %03d", first / BooksPerFolder);
        library.Folders.push_back(library.Root + "/" + name);
    }
    library.FoldersConfig = library.Root + "/folders.xml";
    library.StoredConfig = library.Root + "/stored.xml";
}

std::string FoldersConfigText(const TBenchLibrary& library)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur comment=\"Библиотека книг FB2\">\n"
        "  <Folders>\n";
    for (const std::string& folder : library.Folders)
        text += "    <folder>" + EscapeXmlText(folder) + "</folder>\n";
    text += "  </Folders>\n</RoVezuzur>\n";
    return text;
}

// One line of index.txt: zipped flag, Windows-1251 flag, size, one space, then the name, read to
// the end of the line so it may hold spaces.
struct TPoolBook
{
    std::string Name;
    bool Zipped = false;
    bool Cp1251 = false;
    std::uint64_t Size = 0;
};

// The distinct book files, shared by every library of the same seed: a library's books are hard
// links to them. Book i is the same whatever the library, so the pool only ever grows.
std::vector<TPoolBook> EnsurePool(const TBenchOptions& options, const std::string& pool)
{
    const std::size_t distinct = static_cast<std::size_t>(options.DistinctBooks());
    std::vector<TPoolBook> books;
    std::ifstream index(pool + "/index.txt");
    for (std::string line; std::getline(index, line);) {
        std::istringstream fields(line);
        TPoolBook book;
        // Reading stops at the first malformed line, so a truncated index keeps only the books
        // before it and the rest are generated again; a missing index gives none.
        if (!(fields >> book.Zipped >> book.Cp1251 >> book.Size) || fields.get() != ' ')
            break;
        std::getline(fields, book.Name);
        books.push_back(std::move(book));
    }
    // A pool larger than needed is cut down in memory only; index.txt keeps every book.
    if (books.size() >= distinct) {
        books.resize(distinct);
        return books;
    }

    fs::create_directories(pool + "/books");
    const std::time_t now = std::time(nullptr);
    // Generation resumes after the books already indexed: book i depends only on the seed and i,
    // so those stay valid.
    for (std::size_t i = books.size(); i < distinct; ++i) {
        const TGeneratedBook book = MakeBook(options.Seed, static_cast<int>(i));
        const std::string path = WriteBookFile(pool + "/books", book);
        // Each book's stamp has its own seed, so its random draw does not depend on which books
        // were generated in this run.
        TRandom stampRandom(options.Seed ^ (0xABCDEFull + i));
        SetStamp(path, stampRandom, now);
        books.push_back({book.FileName, book.Zipped, book.Cp1251, fs::file_size(path)});
        if ((i + 1) % 100 == 0 || i + 1 == distinct)
            std::fprintf(stderr, "\rgenerating: %zu of %zu distinct books", i + 1, distinct);
    }
    std::fprintf(stderr, "\n");
    std::string text;
    for (const TPoolBook& book : books)
        text += std::to_string(book.Zipped) + " " + std::to_string(book.Cp1251) + " " +
                std::to_string(book.Size) + " " + book.Name + "\n";
    // Written under another name and then renamed, so an interrupted run leaves the earlier index
    // whole.
    WritePlain(pool + "/index.txt.partial", text);
    fs::rename(pool + "/index.txt.partial", pool + "/index.txt");
    return books;
}

void Generate(const TBenchOptions& options, TBenchLibrary& library, const std::string& partial)
{
    const std::vector<TPoolBook> pool = EnsurePool(options, library.Pool);
    fs::remove_all(partial);
    fs::create_directories(partial);
    const std::string root = library.Root;
    // Root points at the partial folder so that FillPaths puts the folders inside it; it is
    // restored just before the rename.
    library.Root = partial;
    FillPaths(library, options.Books);
    for (const std::string& folder : library.Folders)
        fs::create_directory(folder);

    for (const TPoolBook& book : pool)
        library.DistinctBytes += book.Size;
    for (int i = 0; i < options.Books; ++i) {
        // Books past the pool reuse it in turn: with 2500 books and 1000 distinct, book 1700 links
        // to pool book 700.
        const TPoolBook& book = pool[static_cast<std::size_t>(i) % pool.size()];
        const std::string target = library.Pool + "/books/" + book.Name;
        const std::string& folder = library.Folders[static_cast<std::size_t>(i / BooksPerFolder)];
        // The "Копия i" prefix keeps names unique within a folder when the pool is smaller than a
        // folder, as with 10 distinct books, where books 5 and 15 share folder 000.
        const std::string path =
            folder + "/" +
            (static_cast<std::size_t>(i) < pool.size() ? book.Name
                                                       : "Копия " + std::to_string(i) + " " + book.Name);
        if (::link(target.c_str(), path.c_str()) != 0)
            throw std::runtime_error("cannot link " + path);
        library.Zipped += book.Zipped;
        library.Cp1251 += book.Cp1251;
    }

    // library.info is written last; PrepareLibrary treats a parsable one as the mark of a complete
    // library.
    std::ofstream info(partial + "/library.info");
    info << library.Books << ' ' << library.Distinct << ' ' << library.Zipped << ' ' << library.Cp1251 << ' '
         << library.DistinctBytes << '\n';
    info.close();
    library.Root = root;
    fs::rename(partial, root);
}

} // namespace

int TBenchOptions::DistinctBooks() const
{
    // The result lies between 1 and Books: 5 books with Distinct 20 give 5.
    const int limit = Distinct > 0 ? Distinct : DefaultDistinct;
    return std::max(1, std::min(Books, limit));
}

TBenchLibrary PrepareLibrary(const TBenchOptions& options)
{
    TBenchLibrary library;
    library.Root = options.DataDir + "/" + Key(options);
    library.Pool =
        options.DataDir + "/pool-s" + std::to_string(options.Seed) + "-v" + std::to_string(GeneratorVersion);
    library.Books = options.Books;
    library.Distinct = options.DistinctBooks();

    std::ifstream info(library.Root + "/library.info");
    // A cached library's own figures overwrite the Books and Distinct taken from the options.
    if (info >> library.Books >> library.Distinct >> library.Zipped >> library.Cp1251 >>
        library.DistinctBytes) {
        library.Cached = true;
    } else {
        fs::create_directories(options.DataDir);
        const auto start = std::chrono::steady_clock::now();
        Generate(options, library, library.Root + ".partial");
        library.GenerateSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Needed after Generate too, which last filled the paths for the partial folder.
    FillPaths(library, library.Books);
    // Written afresh: the folders are named by the library's own path.
    WritePlain(library.FoldersConfig, FoldersConfigText(library));
    return library;
}

std::vector<std::string> ListBookFiles(const TBenchLibrary& library)
{
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(library.Books));
    for (const std::string& folder : library.Folders)
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(folder + "/" + entry.path().filename().string());
    return files;
}
