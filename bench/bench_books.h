#pragma once

// The generator of FB2 books that both the benchmark's library and the demo library are made of.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A small, fast generator whose sequence is the same on every machine: a library generated for a
// seed is the same wherever and whenever it is made.
class TRandom
{
  public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    int Between(int low, int high)
    {
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <class T, std::size_t N> const T& Pick(const std::array<T, N>& items)
    {
        return items[Next() % N];
    }
    template <class T> const T& Pick(const std::vector<T>& items) { return items[Next() % items.size()]; }

  private:
    std::uint64_t FState;
};

// The names the generated books are written by.
extern const std::array<std::string_view, 24> LastNames;
extern const std::array<std::string_view, 16> FirstNames;
// Eight patronymics of men, then four of women.
extern const std::array<std::string_view, 12> MiddleNames;
extern const std::array<std::string_view, 24> GenreCodes;
// Common Russian words, from which the publishers are named.
extern const std::array<std::string_view, 96> Words;

struct TBookAuthor
{
    std::string First;
    std::string Middle; // empty: none written
    std::string Last;
};

// What a generated book says of itself. Its body and its cover are made when it is written.
struct TBookPlan
{
    bool Zipped = false;
    bool Cp1251 = false;
    std::string Title;
    std::vector<std::string> Genres; // codes
    std::vector<TBookAuthor> Authors;
    std::vector<std::string> Annotation; // paragraphs
    std::string SeriesName;              // empty: in no series
    int SeriesNumber = 0;
    std::string Publisher;
    int Year = 0;
    // The size the body grows to, counted in the bytes of the file's own encoding.
    std::size_t BodyBytes = 0;
};

// How a book differs from the benchmark's; every hook left empty keeps the benchmark's way.
struct TBookOptions
{
    // Plans the book from the book's own random numbers and its index. The benchmark's plan: a
    // title of pseudo-words, one to three genres, one author in most books, half of the books in
    // a series of their own, 100 to 600 KB of body.
    std::function<TBookPlan(TRandom& random, int index)> Plan;
    // The bytes of the cover picture, drawn after the body. The benchmark's: random bytes behind a
    // JPEG header, which no decoder accepts; the cost of a cover is its Base64 text.
    std::function<std::string(const TBookPlan& plan, TRandom& random)> Cover;
};

struct TGeneratedBook
{
    std::string FileName; // without folder
    std::string Content;  // the FB2 document in its own encoding
    bool Zipped = false;
    bool Cp1251 = false;
};

// Book number `index` of the library of the seed; the same book for the same seed, index and
// options, whatever else is generated.
TGeneratedBook MakeBook(std::uint64_t seed, int index, const TBookOptions& options = {});
// The benchmark's plan of a book, drawing from the random numbers in the order it always has.
TBookPlan PlanBenchBook(TRandom& random);

std::string Base64(const std::string& bytes);
// Only Cyrillic letters, ASCII and a few marks of Russian typography occur in the generated texts;
// anything else becomes "?".
std::string Utf8ToCp1251(const std::string& text);
// The word with its first letter, a small Cyrillic one, made capital.
std::string Capitalised(std::string_view word);

void WritePlain(const std::string& path, const std::string& content);
// An archive holding one entry.
void WriteZip(const std::string& path, const std::string& entryName, const std::string& content);
// Writes the book into the folder, zipped or not, under its own name; answers its path.
std::string WriteBookFile(const std::string& folder, const TGeneratedBook& book);
// Sets the file's access and modification times.
void SetFileTime(const std::string& path, std::time_t stamp);

// A count given on a command line; anything else ends the program with the usage text.
long CommandLineNumber(const char* text, const char* usage);
