/*
 * Generates reproducible FB2 books for benchmark and demo libraries. A TRandom seeded from the
 * library seed and the book index drives PlanBenchBook, or a caller's Plan hook, to choose the
 * metadata. MakeBook then writes the XML description, grows a body of pseudo-word paragraphs to
 * the planned size, appends a Base64 cover, and converts the whole document to Windows-1251 when
 * the plan asks for it. The text comes from a vocabulary built once with its own fixed seed and
 * picked with a skew toward its front. WriteBookFile stores a book as a plain file or a one-entry
 * zip archive, and other helpers set file times and parse command-line counts.
 */
#include "bench_books.h"

#include "util/lirvel_xml_escape.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

// These words form the head of the vocabulary, so they are its most frequently picked entries, and
// they also name the publishers. Some contain ё, ъ, щ or э, which Utf8ToCp1251 and Capitalised
// handle outside the contiguous а..я range.
const std::array<std::string_view, 96> Words = {
    "и",        "в",       "не",      "на",      "что",      "он",       "она",     "они",     "был",
    "было",     "сказал",  "когда",   "потом",   "уже",      "ещё",      "только",  "дом",     "город",
    "дорога",   "лес",     "река",    "небо",    "земля",    "ночь",     "день",    "утро",    "вечер",
    "время",    "человек", "женщина", "мальчик", "старик",   "корабль",  "звезда",  "планета", "машина",
    "письмо",   "книга",   "окно",    "дверь",   "смотрел",  "шёл",      "думал",   "знал",    "ждал",
    "молчал",   "говорил", "слушал",  "тихо",    "быстро",   "медленно", "далеко",  "близко",  "никогда",
    "всегда",   "снова",   "тёмный",  "светлый", "холодный", "тёплый",   "старый",  "новый",   "последний",
    "первый",   "Ёлкин",   "ёж",      "чёрный",  "жёлтый",   "объём",    "подъезд", "щука",    "эхо",
    "юный",     "яблоко",  "цветок",  "шум",     "хлеб",     "фонарь",   "улица",   "трава",   "сердце",
    "разговор", "пустота", "огонь",   "надежда", "мост",     "ключ",     "история", "зеркало", "жизнь",
    "война",    "вопрос",  "берег",   "ветер",   "голос",    "судьба"};
const std::array<std::string_view, 24> LastNames = {
    "Иванов",   "Петров",  "Сидоров", "Кузнецов", "Смирнов",  "Попов",    "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов",  "Волков",   "Алексеев", "Лебедев",  "Семёнов",
    "Егоров",   "Павлов",  "Козлов",  "Степанов", "Николаев", "Орлов",    "Андреев",  "Макаров"};
const std::array<std::string_view, 16> FirstNames = {
    "Иван", "Пётр",  "Сергей", "Андрей", "Алексей", "Дмитрий", "Олег",  "Михаил",
    "Анна", "Мария", "Елена",  "Ольга",  "Юлия",    "Наталья", "Роман", "Глеб"};
const std::array<std::string_view, 12> MiddleNames = {"Иванович",   "Петрович",   "Сергеевич", "Андреевич",
                                                      "Алексеевич", "Дмитриевич", "Олегович",  "Михайлович",
                                                      "Ивановна",   "Петровна",   "Сергеевна", "Андреевна"};
// Written verbatim into <genre> elements. PlanBenchBook draws one to three of them with
// replacement, so a book can list the same code twice.
const std::array<std::string_view, 24> GenreCodes = {"sf",
                                                     "sf_history",
                                                     "sf_action",
                                                     "sf_fantasy",
                                                     "sf_space",
                                                     "det_classic",
                                                     "det_police",
                                                     "det_irony",
                                                     "thriller",
                                                     "prose_classic",
                                                     "prose_contemporary",
                                                     "adventure",
                                                     "adv_history",
                                                     "love_contemporary",
                                                     "love_history",
                                                     "humor_prose",
                                                     "poetry",
                                                     "children",
                                                     "sci_history",
                                                     "nonf_biography",
                                                     "ref_encyc",
                                                     "religion",
                                                     "antique",
                                                     "other"};

namespace {

// A vocabulary of pseudo-words made of Cyrillic syllables, a few of them frequent and most rare, as
// in prose: text that compresses and parses like real books rather than like a repeated list.
class TVocabulary
{
  public:
    TVocabulary()
    {
        // Pseudo-words join one to four of these syllables. Duplicates among the generated words
        // are kept, and each copy only adds to that word's weight in Pick.
        static constexpr std::array<std::string_view, 40> Syllables = {
            "ка", "ло", "ми", "но", "ра",  "сте", "ту", "вы", "за", "пре", "до", "ни", "ко", "ве",
            "ла", "ше", "жи", "ю",  "ста", "про", "ри", "мо", "на", "го",  "бе", "де", "ль", "щи",
            "ёт", "эх", "ца", "хо", "фи",  "ук",  "ор", "ан", "ен", "ой",  "ый", "ть"};
        // The vocabulary has its own fixed seed, independent of any library seed, so every book of
        // every run draws from the same 6000 entries.
        TRandom random(20110513);
        for (std::string_view word : Words)
            FWords.emplace_back(word);
        // The 96 real words come first and are followed by pseudo-words until the list holds 6000
        // entries. Pick relies on that order.
        while (FWords.size() < 6000) {
            std::string word;
            const int parts = random.Between(1, 4);
            for (int i = 0; i < parts; ++i)
                word += random.Pick(Syllables);
            FWords.push_back(std::move(word));
        }
    }
    // Frequent words are the first ones.
    const std::string& Pick(TRandom& random) const
    {
        // The top 53 bits of Next divided by 2^53 give u in [0, 1), and u cubed scales the index,
        // so the index is always below the size. For example, u = 0.5 gives index 0.125 × 6000 =
        // 750. The first 96 entries need u below about 0.252, so they take roughly a quarter of
        // all picks.
        const double u = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
        return FWords[static_cast<std::size_t>(u * u * u * static_cast<double>(FWords.size()))];
    }

  private:
    std::vector<std::string> FWords;
};

const TVocabulary& Vocabulary()
{
    // A function-local static, built on the first call only, so the 6000 strings are made once per
    // process and the initialisation is thread-safe.
    static const TVocabulary vocabulary;
    return vocabulary;
}

// Words are joined by single spaces, with no trailing space or punctuation, and only the first
// word is capitalised. A count of 0 appends nothing.
void AppendWords(std::string& out, TRandom& random, int count)
{
    const TVocabulary& vocabulary = Vocabulary();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        if (i == 0)
            out += Capitalised(vocabulary.Pick(random));
        else
            out += vocabulary.Pick(random);
    }
}

// The word count is drawn before the words themselves, and this order is part of the reproducible
// sequence.
std::string Phrase(TRandom& random, int low, int high)
{
    std::string s;
    AppendWords(s, random, random.Between(low, high));
    return s;
}

// A run of bytes that only looks like a JPEG picture.
std::string BenchCover(TRandom& random)
{
    // The size is 20 to 80 KiB times 3/4, so the Base64 text grows back to about 20 to 80 KiB. For
    // example, 40 gives 30720 bytes, which become 40960 Base64 characters plus 538 newlines.
    std::string cover(static_cast<std::size_t>(random.Between(20, 80)) * 1024 * 3 / 4, '\0');
    // Each Next fills eight bytes, lowest byte first. The last chunk is cut short when the size is
    // not a multiple of 8.
    for (std::size_t i = 0; i < cover.size(); i += 8) {
        const std::uint64_t r = random.Next();
        for (std::size_t k = 0; k < 8 && i + k < cover.size(); ++k)
            cover[i + k] = static_cast<char>(r >> (8 * k));
    }
    // The JPEG start-of-image and APP0 marker bytes overwrite the start of the data. The minimum
    // size of 15360 bytes makes these four indices valid.
    cover[0] = '\xFF', cover[1] = '\xD8', cover[2] = '\xFF', cover[3] = '\xE0';
    return cover;
}

// One character of UTF-8 text at `i`, which is moved past it; 0xFFFD for a malformed sequence.
unsigned NextCodePoint(const std::string& text, std::size_t& i)
{
    // Precondition: i < text.size(). A lead byte of 80..BF is a stray continuation byte; it yields
    // 0xFFFD and is consumed.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (trailing < 0)
        return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For example, Д (D0 94) gives 0x10, then (0x10 << 6) | 0x14 = 0x414.
    unsigned code = lead & (0x3Fu >> trailing);
    for (int k = 0; k < trailing; ++k) {
        // A missing or wrong continuation byte is not consumed, so it is decoded on its own by the
        // next call.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    return code;
}

} // namespace

// Uses the standard alphabet with '=' padding and a newline after every 76 output characters. The
// reserve allows one newline per 57 input bytes, since 57 bytes encode to 76 characters.
std::string Base64(const std::string& bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 + 8);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        // Past the end, b1 and b2 are 0, so the second character still carries the last byte's low
        // bits. For example, the single byte 0x4D encodes as "TQ==".
        const auto b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        out += Alphabet[b0 >> 2];
        out += Alphabet[((b0 & 3u) << 4) | (b1 >> 4)];
        out += i + 1 < bytes.size() ? Alphabet[((b1 & 15u) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < bytes.size() ? Alphabet[b2 & 63u] : '=';
        // 76 is a multiple of 4, so line breaks always fall between groups. Output whose length is
        // a multiple of 76 ends with a newline.
        if ((column += 4) == 76) {
            out += '\n';
            column = 0;
        }
    }
    return out;
}

// А..я (U+0410..044F) map contiguously onto C0..FF. For example, Д (0x414) becomes 0x414 − 0x410 +
// 0xC0 = 0xC4. The output never has more bytes than the input, so the reserve is enough.
std::string Utf8ToCp1251(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned code = NextCodePoint(text, i);
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code >= 0x410 && code <= 0x44F)
            out += static_cast<char>(code - 0x410 + 0xC0);
        else if (code == 0x401)
            out += '\xA8';
        else if (code == 0x451)
            out += '\xB8';
        else if (code == 0xAB || code == 0xBB) // the guillemets
            out += static_cast<char>(code);
        else if (code == 0x2014)
            out += '\x97';
        else if (code == 0x2026)
            out += '\x85';
        else if (code == 0x2116)
            out += '\xB9';
        else
            out += '?';
    }
    return out;
}

// Works on UTF-8 bytes. Any other first letter, ASCII or capital, is returned as it is.
std::string Capitalised(std::string_view word)
{
    std::string s(word);
    // Small Cyrillic letters а..п are D0 B0..BF, р..я D1 80..8F; ASCII does not occur.
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xD0 &&
        static_cast<unsigned char>(s[1]) >= 0xB0) {
        // For а..п (D0 B0..BF), subtracting 0x20 gives D0 90..9F, which is А..П.
        s[1] = static_cast<char>(static_cast<unsigned char>(s[1]) - 0x20);
    } else if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xD1 &&
               static_cast<unsigned char>(s[1]) <= 0x8F) {
        // р..я (D1 80..8F) move to D0 A0..AF. For example, р (D1 80) becomes Р (D0 A0).
        s[0] = '\xD0';
        s[1] = static_cast<char>(static_cast<unsigned char>(s[1]) + 0x20);
    }
    return s;
}

// The odds are 40% zipped and 30% Windows-1251. 3% of titles get " & " and a second phrase, which
// MakeBook must escape. 85% of books have one author, the rest two or three. 70% of authors get a
// patronymic. Each book has one to three annotation paragraphs of 30 to 120 words.
TBookPlan PlanBenchBook(TRandom& random)
{
    // The draws in the order the libraries have always been made in (the series number before its
    // name, the year before the publisher, though the book names them the other way round): a
    // change of order is a change of every book, and needs a new GeneratorVersion.
    TBookPlan plan;
    plan.Zipped = random.Chance(40);
    plan.Cp1251 = random.Chance(30);
    plan.Title = Phrase(random, 1, 5);
    if (random.Chance(3))
        plan.Title += " & " + Phrase(random, 1, 2);
    const int genres = random.Between(1, 3);
    for (int i = 0; i < genres; ++i)
        plan.Genres.emplace_back(random.Pick(GenreCodes));
    const int authors = random.Chance(85) ? 1 : random.Between(2, 3);
    for (int i = 0; i < authors; ++i) {
        TBookAuthor author;
        author.Last = random.Pick(LastNames);
        author.First = random.Pick(FirstNames);
        if (random.Chance(70))
            author.Middle = random.Pick(MiddleNames);
        plan.Authors.push_back(std::move(author));
    }
    const int annotation = random.Between(1, 3);
    for (int i = 0; i < annotation; ++i)
        plan.Annotation.push_back(Phrase(random, 30, 120) + ".");
    // Without a series, SeriesNumber stays 0 and SeriesName stays empty, and MakeBook then writes
    // no <sequence>.
    if (random.Chance(50)) {
        plan.SeriesNumber = random.Between(1, 20);
        plan.SeriesName = Phrase(random, 1, 3);
    }
    plan.Year = random.Between(1960, 2024);
    plan.Publisher = "Издательство " + Capitalised(random.Pick(Words));
    // The body target is 100 to 600 KiB, counted as MakeBook estimates it for the file's encoding.
    plan.BodyBytes = static_cast<std::size_t>(random.Between(100, 600)) * 1024;
    return plan;
}

TGeneratedBook MakeBook(std::uint64_t seed, int index, const TBookOptions& options)
{
    // Each book gets its own stream from the seed and its index, so a book does not depend on
    // which other books are made or in what order.
    TRandom random(seed * 1000003ull + static_cast<std::uint64_t>(index));
    // Draws after the plan continue on the same stream, so a Plan hook that draws a different
    // number of times changes that book's body and cover.
    const TBookPlan plan = options.Plan ? options.Plan(random, index) : PlanBenchBook(random);
    TGeneratedBook book;
    book.Zipped = plan.Zipped;
    book.Cp1251 = plan.Cp1251;

    std::string d;
    // The reserve adds headroom for the description and the cover text around the body.
    d.reserve(plan.BodyBytes + 100 * 1024);
    d += "<?xml version=\"1.0\" encoding=\"";
    // The document is built in UTF-8 throughout. The declared encoding matches the conversion done
    // at the end.
    d += book.Cp1251 ? "windows-1251" : "UTF-8";
    d += "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description>\n<title-info>\n";
    for (const std::string& genre : plan.Genres)
        d += "<genre>" + EscapeXmlText(genre) + "</genre>\n";
    for (const TBookAuthor& author : plan.Authors) {
        d += "<author>\n<first-name>" + EscapeXmlText(author.First) + "</first-name>\n";
        if (!author.Middle.empty())
            d += "<middle-name>" + EscapeXmlText(author.Middle) + "</middle-name>\n";
        d += "<last-name>" + EscapeXmlText(author.Last) + "</last-name>\n</author>\n";
    }
    d += "<book-title>" + EscapeXmlText(plan.Title) + "</book-title>\n<annotation>\n";
    for (const std::string& paragraph : plan.Annotation)
        d += "<p>" + EscapeXmlText(paragraph) + "</p>\n";
    // "#cover.jpg" refers to the <binary id="cover.jpg"> written after the body.
    d += "</annotation>\n<coverpage><image l:href=\"#cover.jpg\"/></coverpage>\n<lang>ru</lang>\n";
    if (!plan.SeriesName.empty())
        d += "<sequence name=\"" + EscapeXmlAttr(plan.SeriesName) + "\" number=\"" +
             std::to_string(plan.SeriesNumber) + "\"/>\n";
    // The document-info block is fixed apart from the id bench-<index>. The ISBN's middle group,
    // 100000 + index % 900000, always has six digits for a non-negative index; index 5 gives
    // 5-00-100005-0.
    d += "</title-info>\n<document-info>\n<author><nickname>bench</nickname></author>\n"
         "<program-used>lirvel_bench</program-used>\n<date "
         "value=\"2011-05-13\">13.05.2011</date>\n<id>bench-" +
         std::to_string(index) +
         "</id>\n<version>1.0</version>\n</document-info>\n<publish-info>\n<book-name>" +
         EscapeXmlText(plan.Title) + "</book-name>\n<publisher>" + EscapeXmlText(plan.Publisher) +
         "</publisher>\n<city>Москва</city>\n<year>" + std::to_string(plan.Year) + "</year>\n<isbn>5-00-" +
         std::to_string(100000 + index % 900000) +
         "-0</isbn>\n</publish-info>\n"
         "</description>\n<body>\n<title><p>" +
         EscapeXmlText(plan.Title) + "</p></title>\n";

    // The body in the file's own encoding: Cyrillic takes one byte in Windows-1251, two in UTF-8.
    const std::size_t bodyStart = d.size();
    // The body is measured in UTF-8 bytes while it grows. For Windows-1251 the count is scaled by
    // 0.55 to estimate the converted size, so a 200 KiB target stops at about 372364 UTF-8 bytes.
    const double scale = book.Cp1251 ? 0.55 : 1.0;
    // The size is checked per chapter and per paragraph, so the body overshoots by at most one
    // paragraph plus the closing tags. A BodyBytes of 0 gives no section.
    for (int chapter = 1; (d.size() - bodyStart) * scale < plan.BodyBytes; ++chapter) {
        d += "<section>\n<title><p>Глава " + std::to_string(chapter) + "</p></title>\n";
        // The paragraph count is drawn even when the size check cuts the chapter short, so the
        // rest of the sequence depends on BodyBytes.
        const int paragraphs = random.Between(10, 40);
        for (int p = 0; p < paragraphs && (d.size() - bodyStart) * scale < plan.BodyBytes; ++p) {
            d += "<p>";
            AppendWords(d, random, random.Between(20, 160));
            d += ".</p>\n";
        }
        d += "</section>\n";
    }
    d += "</body>\n<binary id=\"cover.jpg\" content-type=\"image/jpeg\">";
    // The cover is drawn after the whole body, from the same stream. The Cover hook also receives
    // the plan.
    d += Base64(options.Cover ? options.Cover(plan, random) : BenchCover(random));
    d += "</binary>\n</FictionBook>\n";

    // The whole document is converted at once. The Base64 text and tags are ASCII and pass through
    // unchanged.
    book.Content = book.Cp1251 ? Utf8ToCp1251(d) : std::move(d);
    // If a Plan hook gives no authors, the name begins with " - ".
    const std::string firstAuthor =
        plan.Authors.empty() ? std::string() : plan.Authors[0].Last + " " + plan.Authors[0].First;
    // Uses the raw, unescaped title. For example: "Иванов Иван - Title (7).fb2", with ".zip" added
    // for zipped books.
    book.FileName = firstAuthor + " - " + plan.Title + " (" + std::to_string(index) + ").fb2";
    if (book.Zipped)
        book.FileName += ".zip";
    return book;
}

void WritePlain(const std::string& path, const std::string& content)
{
    // If the open fails, the stream's failbit makes the flush below fail, so the function throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void WriteZip(const std::string& path, const std::string& entryName, const std::string& content)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any existing archive at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    // With freep 0, libzip does not own the buffer. The content must stay alive until zip_close,
    // which is where the data is read and compressed.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t entry =
        source ? zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    // zip_file_add takes ownership of the source only on success, so on failure the source is
    // freed here.
    if (entry < 0) {
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        throw std::runtime_error("cannot add to " + path);
    }
    // The fastest level: on this machine the default one would make generating the library take
    // minutes, and inflating is about as fast whatever the level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(entry), ZIP_CM_DEFLATE, 1);
    // If zip_close fails, the archive is still open, and zip_discard releases it without writing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

// Precondition: a zipped book's name ends in ".zip", as MakeBook ensures. The entry name drops
// those four characters and keeps "….fb2".
std::string WriteBookFile(const std::string& folder, const TGeneratedBook& book)
{
    const std::string path = folder + "/" + book.FileName;
    if (book.Zipped)
        WriteZip(path, book.FileName.substr(0, book.FileName.size() - 4), book.Content);
    else
        WritePlain(path, book.Content);
    return path;
}

void SetFileTime(const std::string& path, std::time_t stamp)
{
    // Access and modification times both get the same whole second. AT_FDCWD with flags 0 resolves
    // a relative path against the working directory and follows symlinks.
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path + ": " + std::strerror(errno));
}

long CommandLineNumber(const char* text, const char* usage)
{
    char* end = nullptr;
    // strtol in base 10. The check below rejects empty text, trailing characters and negative
    // values, and exits with status 2.
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) {
        std::fprintf(stderr, "not a number: %s\n%s", text, usage);
        std::exit(2);
    }
    return value;
}
