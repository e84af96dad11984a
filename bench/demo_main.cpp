// Writes the demo library of `make demo` into a folder: the books, and the configuration of a copy
// of the program that is to be started from that folder.

#include "demo_library.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Printed to standard output on --help with status 0, and to standard error after every usage
// error with status 2. The limit of 5000 books is checked after the loop.
const char* const Usage = "usage: lirvel_demo [--books N] [--seed N] [--reader PROGRAM] DIR\n"
                          "  writes DIR/books and DIR/lirvel.xml, the configuration of DIR/lirvel\n"
                          "  --books N         books in the library (default 300, at most 5000)\n"
                          "  --seed N          seed of the generated books (default 1)\n"
                          "  --reader PROGRAM  the reader program (default /usr/bin/xdg-open)\n";

} // namespace

int main(int argc, char** argv)
{
    TDemoOptions options;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option with no argument after it is not taken as an option. It falls through to the
        // last branch and is reported as unknown.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", Usage);
            return 0;
        } else if (arg == "--books" && hasValue) {
            options.Books = static_cast<int>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--seed" && hasValue) {
            options.Seed = static_cast<std::uint64_t>(CommandLineNumber(argv[++i], Usage));
        } else if (arg == "--reader" && hasValue) {
            options.Reader = argv[++i];
        } else if (dir.empty() && !arg.starts_with("-")) {
            dir = arg;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n%s", arg.c_str(), Usage);
            return 2;
        }
    }
    if (dir.empty() || options.Books < 1 || options.Books > 5000) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }

    // The covers are lettered with the system's fonts; no window is needed for that.
    int qtArgc = 3;
    // Qt gets its own argument list in place of the program's, so it is forced onto the offscreen
    // platform and never sees the options above. Qt may edit argc and argv, hence the writable
    // arrays, which must outlive the application object.
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platform, offscreen, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    try {
        // A failure to write, such as a folder that already holds books or a configuration,
        // arrives as an exception and ends with status 1.
        const TDemoLibrary library = WriteDemoLibrary(dir, options);
        std::printf("demo library in %s: %zu books (%d zipped, %d in Windows-1251, %d series of several "
                    "books, %d books by several authors) and %zu files that are no books\n",
                    library.Root.c_str(), library.Books.size(), library.Zipped, library.Cp1251,
                    library.Series, library.SeveralAuthors, library.Broken.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lirvel_demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
