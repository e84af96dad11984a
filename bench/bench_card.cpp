/*
 * Measures the book card in the "card" phase. It starts an offscreen application, creates the data
 * modules and a host, and writes three FB2 books with generated JPEG covers. Each book is shown on
 * a TBookViewer whose card host does nothing. MeasureBook times the first showing of a fresh
 * record and repeated showings of the same record, and prints medians against targets. Ten records
 * of the huge-cover book then show how much a shown book keeps. RunCardBench runs the phase
 * through RunInChild.
 */
#include "bench_card.h"

#include "bench_child.h"
#include "books/lirvel_book_item.h"
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "util/lirvel_host.h"
#include "viewer/lirvel_card_host.h"
#include "viewer/lirvel_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What the card asks of the main window, answered without one.
class TBenchCardHost : public TCardHost
{
  public:
    // HasSelectedRow answers true. Every other request is ignored or answered with an empty value.
    void HideCard() override {}
    void ShowCard() override {}
    void SetPanelText(int /*panel*/, const QString& /*text*/) override {}
    bool HasSelectedRow() const override { return true; }
    QCursor TreeCursor() const override { return {}; }
    void SetTreeCursor(const QCursor& /*cursor*/) override {}
    void OpenInReader(const std::string& /*path*/) override {}
    void ShowHelp(const QString& /*page*/) override {}
    QIcon Image(int /*index*/) const override { return {}; }
};

// A screen of 1920 × 1080 and the placeholder picture.
class TBenchHost : public TAppHost
{
  public:
    // Returns the 174 × 250 placeholder image. Its size is the only property set here.
    QImage PlaceholderCover() const override { return Placeholder; }
    QImage Placeholder{174, 250, QImage::Format_RGB32};
};

// A picture with the smooth areas and the fine grain of a scanned cover.
QImage CoverPicture(int width, int height, std::mt19937_64& random)
{
    // Red follows x, green follows y and blue the diagonal, which repeats every 256 pixels. Each
    // gets a grain of −24..24, wrapped by & 255. Each pixel draws three numbers, so the picture's
    // size shifts everything drawn after it.
    QImage image(width, height, QImage::Format_RGB32);
    std::uniform_int_distribution<int> grain(-24, 24);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For example, x = 800 of 1600 gives 800 × 255 / 1600 = 127 before grain.
            const int r = (x * 255 / width + grain(random)) & 255;
            const int g = (y * 255 / height + grain(random)) & 255;
            const int b = ((x + y) % 256 + grain(random)) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// Encodes to memory through a QBuffer. If saving fails, the array is left empty.
QByteArray Jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// A JPEG of about the wanted size: the quality is searched for.
QByteArray JpegOfSize(const QImage& image, qsizetype wanted)
{
    // A binary search over qualities 10..98, about seven encodings, finds the highest quality
    // whose size is at most the wanted size. If even quality 10 is too big, its result is returned
    // anyway. The search assumes size grows with quality.
    int low = 10;
    int high = 98;
    QByteArray best = Jpeg(image, low);
    while (low <= high) {
        const int quality = (low + high) / 2;
        QByteArray bytes = Jpeg(image, quality);
        if (bytes.size() <= wanted) {
            best = std::move(bytes);
            low = quality + 1;
        } else {
            high = quality - 1;
        }
    }
    return best;
}

// An FB2 book of about the given size whose cover is the given JPEG.
void WriteBook(const std::string& path, std::size_t size, const QByteArray& cover, std::mt19937_64& random)
{
    static const char* const Words[] = {"книга",   "слово",  "время", "жизнь", "день",  "рука",    "глаз",
                                        "человек", "дорога", "город", "ночь",  "дозор", "светлый", "тёмный"};
    // The Base64 comes as a single line and is split into 76-character lines, each ending in a
    // newline.
    const std::string coverText = cover.toBase64(QByteArray::Base64Encoding).toStdString();
    std::string lines;
    for (std::size_t i = 0; i < coverText.size(); i += 76)
        lines += coverText.substr(i, 76) + "\n";
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
        "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
        "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info><genre>sf</genre>"
        "<author><first-name>Сергей</first-name><last-name>Лукьяненко</last-name></author>"
        "<book-title>Ночной дозор</book-title><annotation><p>Роман о <emphasis>Дозорах</emphasis>."
        "</p><p>Второй абзац.</p></annotation><coverpage><image l:href=\"#cover.jpg\"/>"
        "</coverpage><sequence name=\"Дозоры\" number=\"1\"/></title-info><publish-info>"
        "<publisher>АСТ</publisher><city>Москва</city><year>2005</year><isbn>5-17-000000-0</isbn>"
        "</publish-info></description>\n<body><section>\n";
    // The body stops 100 bytes plus the cover text short of the target size. If the header and
    // cover leave no room, bodyEnd is 0 and the section stays empty.
    const std::size_t bodyEnd = size > lines.size() + doc.size() + 100 ? size - lines.size() - 100 : 0;
    std::uniform_int_distribution<std::size_t> word(0, std::size(Words) - 1);
    // Each paragraph has 60 words, so the document can pass bodyEnd by up to one paragraph.
    while (doc.size() < bodyEnd) {
        doc += "<p>";
        for (int i = 0; i < 60; ++i) {
            doc += Words[word(random)];
            doc += ' ';
        }
        doc += "</p>\n";
    }
    doc += "</section></body>\n<binary id=\"cover.jpg\" content-type=\"image/jpeg\">\n" + lines +
           "</binary></FictionBook>\n";
    std::ofstream(path, std::ios::binary) << doc;
}

// Both figures are in seconds.
struct TShowing
{
    double Cpu = 0;
    double Wall = 0;
};

// Takes a copy. For an even count it returns the upper of the two middle values. Precondition: the
// vector is not empty. Here it gets 7 or 35 values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Shows the book on the card and lets the card paint.
TShowing Show(TBookViewer& card, TBookItem* book)
{
    const double wall = BenchClock();
    const double cpu = CpuClock();
    card.ShowBook(book);
    // Processing pending events lets the card's layout and paint run inside the timed span.
    QApplication::processEvents();
    return {CpuClock() - cpu, BenchClock() - wall};
}

std::unique_ptr<TBookItem> Record(const std::string& path)
{
    auto book = std::make_unique<TBookItem>();
    book->File.FileName = path;
    book->BookName = "Ночной дозор";
    return book;
}

void MeasureBook(TBookViewer& card, const std::string& path, const char* what, double firstTarget,
                 double secondTarget)
{
    std::vector<double> firstCpu, firstWall, secondCpu, secondWall;
    // Seven runs. Each makes a fresh record, whose first showing is timed, and then shows it five
    // more times, clearing the card before each showing.
    for (int run = 0; run < 7; ++run) {
        // A new record each time: its first showing reads the file.
        const std::unique_ptr<TBookItem> book = Record(path);
        const TShowing first = Show(card, book.get());
        firstCpu.push_back(first.Cpu);
        firstWall.push_back(first.Wall);
        for (int again = 0; again < 5; ++again) {
            card.ShowBook(nullptr);
            const TShowing second = Show(card, book.get());
            secondCpu.push_back(second.Cpu);
            secondWall.push_back(second.Wall);
        }
        card.ShowBook(nullptr);
    }
    // Only the processor-time medians are compared with the targets. The wall-clock medians are
    // printed alongside for reference.
    const double first = Median(firstCpu);
    const double second = Median(secondCpu);
    std::printf("  %s: first showing %.1f ms (wall clock %.1f ms; target %.0f ms) %s; again %.2f ms (wall "
                "clock %.2f ms; target %.0f ms) %s\n",
                what, Ms(first), Ms(Median(firstWall)), Ms(firstTarget),
                first < firstTarget ? "met" : "MISSED", Ms(second), Ms(Median(secondWall)), Ms(secondTarget),
                second < secondTarget ? "met" : "MISSED");
}

} // namespace

// Answers false for any other phase name. For "card" it sets up the global data modules and the
// host before writing and measuring.
bool RunCardPhase(const TBenchOptions& options, const std::string& phase, TPhaseResult& result)
{
    if (phase != "card")
        return false;
    const TOffscreenApplication application;
    dm_files = new Tdm_files();
    dmBooks = new TdmBooks();
    auto* host = new TBenchHost();
    SetAppHost(host);

    const std::string folder = options.DataDir + "/card";
    std::filesystem::create_directories(folder);
    // A single stream seeded from the options draws the cover, the huge cover and then the words
    // of the three books in that order, so the files are the same for a seed.
    std::mt19937_64 random(options.Seed);
    const QImage picture = CoverPicture(1600, 2400, random);
    const QByteArray cover = JpegOfSize(picture, 1024 * 1024);
    const QByteArray huge = Jpeg(CoverPicture(4000, 6000, random), 60);
    WriteBook(folder + "/book-3mb.fb2", 3 * 1024 * 1024, cover, random);
    WriteBook(folder + "/book-30mb.fb2", 30 * 1024 * 1024, cover, random);
    WriteBook(folder + "/huge-cover.fb2", 256 * 1024, huge, random);

    TBenchCardHost cardHost;
    TBookViewer card;
    card.SetHost(&cardHost);
    card.resize(349, 700);
    card.show();
    // The events from showing and initialising the viewer are handled before the first timing.
    card.InitViewer();
    QApplication::processEvents();

    std::printf("card: books with a %.2f MB JPEG cover of 1600 × 2400 (processor time, median)\n",
                static_cast<double>(cover.size()) / 1048576.0);
    MeasureBook(card, folder + "/book-3mb.fb2", "3 MB book ", 0.050, 0.005);
    MeasureBook(card, folder + "/book-30mb.fb2", "30 MB book", 0.300, 0.005);

    // What a shown book keeps: ten books with a 4000 × 6000 cover each.
    std::vector<std::unique_ptr<TBookItem>> shown;
    double keptBytes = 0;
    // All ten records stay in shown, so nothing they hold is freed during the loop.
    for (int i = 0; i < 10; ++i) {
        shown.push_back(Record(folder + "/huge-cover.fb2"));
        Show(card, shown.back().get());
        // Per record, the kept size counts the cover bitmap bytes plus the lengths of the
        // annotation and publisher strings.
        keptBytes += static_cast<double>(shown.back()->CoverPicture.sizeInBytes() +
                                         shown.back()->Annotation.size() + shown.back()->Publisher.size());
    }
    card.ShowBook(nullptr);
    // Only the last record's kept cover is checked against the 1920 × 1080 bound.
    const QImage& kept = shown.back()->CoverPicture;
    const double perBookMb = keptBytes / 10.0 / 1048576.0;
    // The 91.6 MB figure is 4000 × 6000 × 4 bytes of RGB32 divided by 1048576.
    std::printf(
        "  a 4000 × 6000 cover (%.1f MB of JPEG, 91.6 MB as a bitmap) is kept as %d × %d: a shown book "
        "holds %.1f MB (target: the cover scaled to what the card can show, a 1920 × 1080 screen) %s\n",
        static_cast<double>(huge.size()) / 1048576.0, kept.width(), kept.height(), perBookMb,
        kept.width() <= 1920 && kept.height() <= 1080 ? "met" : "MISSED");
    // The phase reports success even when a target is missed. Misses are only printed.
    result.Items = 1;
    result.Ok = true;
    return true;
}

void RunCardBench(const TBenchOptions& options)
{
    const TPhaseResult card = RunInChild(options, "card");
    // Only a failed phase is reported here; the child prints the figures itself.
    if (!card.Ok)
        std::printf("card: failed\n");
}
