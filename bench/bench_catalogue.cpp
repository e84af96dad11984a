/*
 * Builds a synthetic catalogue for the tree benchmarks. MakeCatalogue draws authors, series and
 * books from a seeded mt19937_64 with skewed popularity and adds them to dmBooks->Books.
 * SetUpTreeCatalogue creates the data modules and a tree bench host, then fills at least 100000
 * books. TTreeWindow makes the host's tree list, a model and a view and shows the view, and
 * Measure times work in processor and wall seconds.
 */
#include "bench_catalogue.h"

#include "bench_child.h"
#include "books/lirvel_dm_books.h"
#include "books/lirvel_genres.h"
#include "files/lirvel_dm_files.h"

#include <QApplication>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Picks 1 of 22 letters per position. The Latin variant uses 'A' + n or 'a' + n, so its letters
// run A..V.
std::string Word(std::mt19937_64& random, bool cyrillic, int minLetters, int maxLetters)
{
    static const char* const Cyrillic[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л",
                                           "м", "н", "о", "п", "р", "с", "т", "у", "ф", "я", "ы"};
    static const char* const CyrillicCapitals[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К", "Л",
                                                   "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф", "Я", "Э"};
    const int letters = std::uniform_int_distribution<int>(minLetters, maxLetters)(random);
    std::string word;
    for (int i = 0; i < letters; ++i) {
        const auto n = std::uniform_int_distribution<std::size_t>(0, 21)(random);
        if (cyrillic)
            word += i == 0 ? CyrillicCapitals[n] : Cyrillic[n];
        else
            word += static_cast<char>((i == 0 ? 'A' : 'a') + static_cast<int>(n));
    }
    return word;
}

} // namespace

void MakeCatalogue(int books, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    const auto chance = [&random](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    // For example, 100000 books give 25000 authors and 6250 series.
    const int authorCount = books / 4;
    const int serieCount = books / 16;
    std::vector<std::string> shortNames;
    std::vector<std::string> longNames;
    for (int i = 0; i < authorCount; ++i) {
        // Every fifth author and every fourth series are written in Latin letters.
        const bool cyrillic = i % 5 != 0;
        const std::string last = Word(random, cyrillic, 4, 10);
        const std::string first = Word(random, cyrillic, 3, 7);
        shortNames.push_back(last + " " + first);
        longNames.push_back(last + " " + first + " " + Word(random, cyrillic, 5, 10));
    }
    std::vector<std::string> series;
    for (int i = 0; i < serieCount; ++i)
        series.push_back(Word(random, i % 4 != 0, 4, 9) + " " + Word(random, i % 4 != 0, 3, 8));
    // Popular authors, genres and series are popular: a skewed pick.
    const auto skewed = [&random](std::size_t n) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        // Cubing u skews picks toward index 0, as in the book generator. The min keeps the index
        // at most n − 1.
        return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * u * u * u));
    };
    const TDateTime thisMonth = EncodeDateTime(2023, 11, 1);
    for (int i = 0; i < books; ++i) {
        auto book = std::make_unique<TBookItem>();
        book->File.FileName =
            "/srv/library/folder" + std::to_string(i % 40) + "/" + std::to_string(100000 + i) + ".fb2.zip";
        // About 5% of books get thisMonth plus (i % 30) + 0.5. The rest get an older value, 40000
        // + i % 4000.
        book->File.Changed =
            chance(0.05) ? thisMonth + static_cast<double>(i % 30) + 0.5 : 40000.0 + i % 4000;
        book->BookName =
            Word(random, true, 4, 12) + " " + Word(random, true, 2, 9) + " " + Word(random, true, 3, 10);
        const int authors = chance(0.25) ? (chance(0.3) ? 3 : 2) : 1;
        for (int a = 0; a < authors; ++a) {
            const std::size_t n = skewed(shortNames.size());
            book->AuthorShort.push_back(shortNames[n]);
            book->AuthorLong.push_back(longNames[n]);
        }
        const int genres = chance(0.6) ? (chance(0.4) ? 3 : 2) : 1;
        for (int g = 0; g < genres; ++g)
            book->Genres.push_back(GenreTable[3 + skewed(GenreCount - 3)].Code); // not none or other
        std::sort(book->Genres.begin(), book->Genres.end());
        if (chance(0.33)) {
            book->SerieName = series[skewed(series.size())];
            if (!chance(0.1))
                book->SerieBook = std::to_string(1 + i % 12);
        }
        book->IsFavorite = chance(0.02);
        // chance is drawn only as far as the chain needs. Overall, 5% of books are read, 0.95 ×
        // 0.02 = 1.9% are edit, 0.95 × 0.98 × 0.2 ≈ 18.6% are done, and the rest none.
        book->BookState = chance(0.05) ? bsRead : chance(0.02) ? bsEdit : chance(0.2) ? bsDone : bsNone;
        dmBooks->Books->Add(std::move(book));
    }
}

// Replaces host.Tree. The model keeps a pointer to images, so the list must outlive the window.
TTreeWindow::TTreeWindow(TTreeBenchHost& host, const QList<QIcon>& images)
{
    host.Tree = std::make_unique<TTreeList>();
    Model = std::make_unique<TTreeModel>(host.Tree.get(), &images);
    View = std::make_unique<TTreeListView>();
    View->SetTreeModel(Model.get());
    View->resize(600, 600);
    View->show();
    QApplication::processEvents();
}

// The view goes before the model it shows.
TTreeWindow::~TTreeWindow()
{
    View.reset();
    Model.reset();
}

TTimes Measure(const std::function<void()>& work)
{
    const double wall = BenchClock();
    const double cpu = CpuClock();
    work();
    return {CpuClock() - cpu, BenchClock() - wall};
}

int SetUpTreeCatalogue(const TBenchOptions& options, TTreeBenchHost*& host)
{
    dm_files = new Tdm_files();
    dmBooks = new TdmBooks();
    host = new TTreeBenchHost();
    SetAppHost(host);
    // At least 100000 books are made, however few the options ask for. Returns the count actually
    // made.
    const int books = std::max(options.Books, 100000);
    MakeCatalogue(books, options.Seed);
    return books;
}

QList<QIcon> NullImages()
{
    QList<QIcon> images;
    // 21 empty icons stand in for the tree's images.
    for (int i = 0; i < 21; ++i)
        images.append(QIcon());
    return images;
}
