#pragma once

// The demo library of `make demo` and of the README's screenshot: books made by the benchmark's
// generator, with real covers, series, several authors, reading states and favourites, and file
// dates that fill every band of the new books that the calendar allows.

#include "bench_books.h"

#include <QDateTime>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

struct TDemoOptions
{
    int Books = 300;
    std::uint64_t Seed = 1;
    // The moment the files' dates are counted back from; the current time when not valid.
    QDateTime Now;
    std::string Reader = "/usr/bin/xdg-open";
};

struct TDemoLibrary
{
    std::string Root; // absolute
    std::string BooksFolder;
    // The configuration file, for a copy of the program named "lirvel" in Root.
    std::string Config;
    std::vector<std::string> Books;  // the files that are books
    std::vector<std::string> Broken; // the files that are none and stay out of the catalogue
    int Zipped = 0;
    int Cp1251 = 0;
    int Series = 0; // of at least two books
    int SeveralAuthors = 0;
};

// Writes the books and the configuration into the folder, which is created. Fails when it holds a
// "books" folder or a configuration already, which are never replaced. Drawing the covers needs
// a QGuiApplication.
TDemoLibrary WriteDemoLibrary(const std::string& dir, const TDemoOptions& options);

// The cover of a book: its colours drawn from the random numbers (a series keeps its hue), its
// title, authors and series lettered on it; 300 × 450 pixels.
QImage DrawCover(const TBookPlan& plan, TRandom& random);
