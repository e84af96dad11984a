/*
 * Generates a demo home library on disk: a folder of FB2 books with invented Russian titles,
 * authors, series, annotations and drawn covers, a few files that look like books but do not
 * parse, file dates spread over recent days and past years, and a configuration file that names
 * the folder and marks some books. WriteDemoLibrary drives everything. PlanSlots first fixes the
 * title, authors, genres and series of every book index. Callbacks then turn each slot into a
 * TBookPlan and a JPEG cover. Dates and marks are assigned afterwards from a separate stream
 * seeded from options.Seed. Every value comes from a seeded TRandom in a fixed order of draws, so
 * the result follows from the seed, the clock and that order.
 */
#include "demo_library.h"

#include "util/lirvel_xml_escape.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The value of a gender is the index into each row of Adjectives, so the enumerators must stay in
// the same order as the forms in those rows.
enum TGender
{
    Masculine,
    Feminine,
    Neuter
};

// A noun for titles, with the gender that chooses the matching adjective form.
struct TNoun
{
    std::string_view Word;
    TGender Gender;
};

// MakeTitle draws from these both for the head noun and for the second noun joined with «и».
constexpr std::array<TNoun, 42> Nouns = {{
    {"дом", Masculine},    {"город", Masculine},  {"лес", Masculine},   {"корабль", Masculine},
    {"ветер", Masculine},  {"голос", Masculine},  {"мост", Masculine},  {"ключ", Masculine},
    {"берег", Masculine},  {"фонарь", Masculine}, {"огонь", Masculine}, {"сад", Masculine},
    {"остров", Masculine}, {"путь", Masculine},   {"маяк", Masculine},  {"след", Masculine},
    {"дорога", Feminine},  {"река", Feminine},    {"звезда", Feminine}, {"планета", Feminine},
    {"книга", Feminine},   {"дверь", Feminine},   {"улица", Feminine},  {"тень", Feminine},
    {"судьба", Feminine},  {"надежда", Feminine}, {"ночь", Feminine},   {"осень", Feminine},
    {"гавань", Feminine},  {"тайна", Feminine},   {"весна", Feminine},  {"пристань", Feminine},
    {"небо", Neuter},      {"утро", Neuter},      {"время", Neuter},    {"письмо", Neuter},
    {"окно", Neuter},      {"сердце", Neuter},    {"зеркало", Neuter},  {"эхо", Neuter},
    {"море", Neuter},      {"озеро", Neuter},
}};

// Masculine, feminine and neuter forms.
constexpr std::array<std::array<std::string_view, 3>, 18> Adjectives = {{
    {"тёмный", "тёмная", "тёмное"},
    {"старый", "старая", "старое"},
    {"последний", "последняя", "последнее"},
    {"холодный", "холодная", "холодное"},
    {"новый", "новая", "новое"},
    {"первый", "первая", "первое"},
    {"светлый", "светлая", "светлое"},
    {"тёплый", "тёплая", "тёплое"},
    {"чёрный", "чёрная", "чёрное"},
    {"тихий", "тихая", "тихое"},
    {"далёкий", "далёкая", "далёкое"},
    {"северный", "северная", "северное"},
    {"забытый", "забытая", "забытое"},
    {"серебряный", "серебряная", "серебряное"},
    {"ночной", "ночная", "ночное"},
    {"чужой", "чужая", "чужое"},
    {"горный", "горная", "горное"},
    {"большой", "большая", "большое"},
}};

// Each series name is handed out once, from the back of a shuffled copy; once all are used,
// PlanSlots names further series with a generated title.
constexpr std::array<std::string_view, 40> SeriesNames = {
    "Хроники Северного берега",
    "Дети ветра",
    "Летописи старого города",
    "Ледяная гавань",
    "Сквозь туман",
    "Дом у реки",
    "Следы на снегу",
    "Тайны Ёлкина",
    "Песни дальних морей",
    "Осенний маяк",
    "Серебряный ключ",
    "Пограничье",
    "Сказки тихого леса",
    "Небесные странники",
    "Город фонарей",
    "Последний рубеж",
    "Звёзды над полем",
    "Дорога на восток",
    "Полночная библиотека",
    "Огни гавани",
    "Лунный сад",
    "Хранители моста",
    "Весенний ветер",
    "Тени прошлого",
    "Капитан Морозов",
    "Сыщик Лебедев",
    "Приключения Глеба",
    "Дневники Анны",
    "Острова надежды",
    "Северное сияние",
    "Железная дорога",
    "Холодное лето",
    "Ключи от неба",
    "Зеркальный мир",
    "Чёрная река",
    "Белые ночи",
    "Время перемен",
    "Письма издалека",
    "Голос моря",
    "Станция Ёлкино",
};

// PlanDemoBook takes the first two or three sentences of a shuffled copy, so a paragraph never
// repeats a sentence.
constexpr std::array<std::string_view, 30> StorySentences = {
    "Старый дом на берегу реки хранит больше тайн, чем кажется на первый взгляд.",
    "Когда в город приходит осень, герою приходится сделать выбор, от которого зависит судьба его "
    "близких.",
    "Письмо, пришедшее без обратного адреса, переворачивает жизнь скромного библиотекаря.",
    "Экспедиция, отправившаяся на север за легендой, находит нечто совсем иное.",
    "Тихий провинциальный городок просыпается от долгого сна.",
    "Никто не знал, куда ведёт старая дорога через лес, пока однажды по ней не ушёл мальчик.",
    "Капитан маленького корабля берётся за рейс, от которого отказались все остальные.",
    "На страницах романа переплетаются судьбы трёх поколений одной семьи.",
    "Ночью в обсерватории загорается свет, хотя там давно никто не работает.",
    "Следователь привык верить фактам, но на этот раз факты лгут.",
    "Герои отправляются в путь, не зная, что дорога изменит их навсегда.",
    "Случайная встреча на вокзале оборачивается приключением длиною в жизнь.",
    "Далёкая планета оказывается совсем не такой пустой, как обещали отчёты.",
    "Маленький остров живёт по своим законам, и чужакам здесь не рады.",
    "В зеркале старой гостиницы отражается не то, что стоит перед ним.",
    "Весна в этом году пришла слишком рано, и это первая из загадок.",
    "Молодая учительница приезжает в северный посёлок и остаётся там дольше, чем собиралась.",
    "Смелый опыт учёных выходит из-под контроля, и городу предстоит долгая ночь.",
    "Друзья детства встречаются через двадцать лет и понимают, что многое осталось недосказанным.",
    "Смотритель маяка каждую ночь записывает в журнал корабли, которых нет ни в одном реестре.",
    "В старой книге, купленной на развале, находится карта с пометками на полях.",
    "Последний поезд уходит в полночь, и на нём едут люди, которым некуда возвращаться.",
    "Юная художница получает заказ, который может стоить ей слишком дорого.",
    "Посреди зимы в деревне расцветает яблоня, и все понимают, что это знак.",
    "Город фонарей погружается во тьму, и только один человек знает почему.",
    "Наследство оказывается не богатством, а обещанием, которое придётся сдержать.",
    "Два соседа сорок лет не разговаривали, пока между ними не встала общая беда.",
    "Пропавшая экспедиция возвращается через сто лет — и её участники ничуть не постарели.",
    "Сыщик берётся за дело, которое полиция давно закрыла, и находит свидетеля, которого не было.",
    "Ветер приносит в гавань голоса тех, кто ушёл в море и не вернулся.",
};

// One of these ends the second annotation paragraph of every book.
constexpr std::array<std::string_view, 12> AboutSentences = {
    "Эта книга — о дружбе, о долге и о том, как трудно бывает вернуться домой.",
    "Автор с мягким юмором рассказывает о людях, которых легко не заметить.",
    "Это история о надежде, которая не гаснет даже в самые тёмные времена.",
    "Читателя ждут неожиданные повороты сюжета и живые, узнаваемые герои.",
    "Исторические события показаны глазами простых людей.",
    "Рассказы о детстве, лете и первой любви.",
    "Стихи этого сборника написаны в разные годы, но объединены одним настроением.",
    "Роман о том, что самые важные решения принимаются в тишине.",
    "Неторопливое, светлое повествование, после которого хочется позвонить старым друзьям.",
    "Напряжённый сюжет держит в напряжении до последней страницы.",
    "Книга, которую читают в детстве и перечитывают взрослыми.",
    "Повесть о мужестве обычных людей в необычных обстоятельствах.",
};

// An optional third annotation paragraph, added to some books only.
constexpr std::array<std::string_view, 4> ClosingSentences = {
    "Для широкого круга читателей.",
    "Издание дополнено послесловием автора.",
    "Для среднего и старшего школьного возраста.",
    "Печатается по первому изданию.",
};

// Fiction, which a demo of a home library is mostly made of.
constexpr std::array<std::string_view, 16> FictionGenres = {
    "sf",           "sf_fantasy",        "sf_space",      "sf_history",         "det_classic", "det_police",
    "det_irony",    "thriller",          "prose_classic", "prose_contemporary", "adventure",   "adv_history",
    "love_history", "love_contemporary", "humor_prose",   "children",
};

// Wrapped in «» after the word for publisher; it is shown in the cover footer of books outside a
// series.
constexpr std::array<std::string_view, 12> Publishers = {
    "Северное сияние", "Полка", "Книжный двор",  "Старый мост", "Маяк",   "Перекрёсток",
    "Светлячок",       "Лира",  "Зелёная лампа", "Буквица",     "Гавань", "Ёлка",
};

// One book of the demo, planned before any is written: series keep their authors and genres,
// and no two books share a title.
struct TSlot
{
    std::string Title;
    std::vector<TBookAuthor> Authors;
    std::vector<std::string> Genres;
    // Empty for a standalone book, and SeriesNumber then stays 0.
    std::string SeriesName;
    // Position within the series, counted from 1.
    int SeriesNumber = 0;
};

// Shuffles in place by swapping each position, from the end, with one drawn from Between(0, i).
// With zero or one item nothing is drawn, so the random stream does not advance.
template <class T> void Shuffle(std::vector<T>& items, TRandom& random)
{
    for (int i = static_cast<int>(items.size()) - 1; i > 0; --i)
        std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(random.Between(0, i))]);
}

// Treats a first name as a woman's when it ends in «а» or «я». PlanSlots uses this to add the
// feminine ending to the last name and to choose which range of middle names to draw from.
bool Woman(std::string_view firstName)
{
    return firstName.ends_with("а") || firstName.ends_with("я");
}

// Every draw of the demo is a statement of its own: the order in which the arguments of one call
// are evaluated is the compiler's choice, and the library must not depend on it.
std::string MakeTitle(TRandom& random)
{
    // The noun, pattern, adjective and second noun are always drawn, in this order, even when the
    // pattern uses only some of them. This keeps the number of draws per title fixed.
    const TNoun& noun = random.Pick(Nouns);
    // Pattern 0 gives «noun и other» and 1 gives «adjective noun и other»; values 2 to 5 all give
    // the short «adjective noun».
    const int pattern = random.Between(0, 5);
    // Gender indexes the adjective row: «река» is Feminine, so index 1 selects «тёмная» from the
    // first row.
    const std::string_view adjective = random.Pick(Adjectives)[static_cast<std::size_t>(noun.Gender)];
    const std::string_view other = random.Pick(Nouns).Word;
    switch (pattern) {
    case 0:
        return Capitalised(noun.Word) + " и " + std::string(other);
    case 1:
        return Capitalised(adjective) + " " + std::string(noun.Word) + " и " + std::string(other);
    default:
        return Capitalised(adjective) + " " + std::string(noun.Word);
    }
}

std::vector<TSlot> PlanSlots(int books, std::uint64_t seed)
{
    // The plan draws from its own stream derived from the seed, so it does not depend on the draws
    // made later for the books, dates or marks.
    TRandom random(seed ^ 0xD3E40001ull);

    // Fewer authors than books, so that most authors have several.
    std::vector<TBookAuthor> pool;
    std::set<std::string> names;
    // The pool holds a fifth of the book count, kept between 6 and 80. For example, 100 books give
    // 20 authors, 10 books give 6 and 1000 books give 80.
    const std::size_t poolSize = static_cast<std::size_t>(std::clamp(books / 5, 6, 80));
    while (pool.size() < poolSize) {
        TBookAuthor author;
        author.First = random.Pick(FirstNames);
        const bool woman = Woman(author.First);
        author.Last = std::string(random.Pick(LastNames)) + (woman ? "а" : "");
        // A repeated «last first» pair is dropped and drawn again, so no two authors in the pool
        // share a full name. The middle name is drawn only after this check.
        if (!names.insert(author.Last + " " + author.First).second)
            continue;
        // Middle names at indices 8 to 11 go to women and those at 0 to 7 go to men.
        if (random.Chance(75))
            author.Middle =
                MiddleNames[static_cast<std::size_t>(woman ? random.Between(8, 11) : random.Between(0, 7))];
        pool.push_back(std::move(author));
    }
    const auto drawAuthors = [&] {
        // A book gets one author, or else two or three. The taken set stops a book from listing
        // one author twice; with a pool of at least six, three distinct authors can always be
        // found.
        const int count = random.Chance(55) ? 1 : random.Chance(65) ? 2 : 3;
        std::vector<TBookAuthor> authors;
        std::set<std::string> taken;
        while (static_cast<int>(authors.size()) < count) {
            const TBookAuthor& author = random.Pick(pool);
            if (taken.insert(author.Last + " " + author.First).second)
                authors.push_back(author);
        }
        return authors;
    };
    const auto drawGenres = [&] {
        std::vector<std::string> genres{std::string(random.Pick(FictionGenres))};
        // A second genre is kept only when it differs from the first, so a book has one or two
        // distinct genres.
        if (random.Chance(40)) {
            const std::string second(random.Pick(FictionGenres));
            if (second != genres[0])
                genres.push_back(second);
        }
        return genres;
    };
    std::set<std::string> titles;
    const auto drawTitle = [&] {
        std::string title = MakeTitle(random);
        // A title already in use is drawn again, but only up to 100 times; after that the last
        // draw is kept. Every title returned, series names included, is in titles.
        for (int attempt = 0; attempt < 100 && !titles.insert(title).second; ++attempt)
            title = MakeTitle(random);
        return title;
    };
    std::vector<std::string> seriesNames(SeriesNames.begin(), SeriesNames.end());
    Shuffle(seriesNames, random);

    std::vector<TSlot> planned;
    planned.reserve(static_cast<std::size_t>(books));
    while (static_cast<int>(planned.size()) < books) {
        const int left = books - static_cast<int>(planned.size());
        // A run of 2 to 6 books, cut to the number of books still unplanned. When only one book is
        // left, the length is 1 and that book stands alone.
        const int length = std::min(left, random.Between(2, 6));
        // A run becomes a series only with Chance(20). Otherwise a single standalone book is
        // planned, and the next pass draws a fresh length.
        if (length >= 2 && random.Chance(20)) {
            std::string name;
            if (!seriesNames.empty()) {
                name = seriesNames.back();
                seriesNames.pop_back();
            } else {
                name = drawTitle();
            }
            // Authors and genres are drawn once per series and copied into every book of it, so
            // all books of a series agree.
            const std::vector<TBookAuthor> authors = drawAuthors();
            const std::vector<std::string> genres = drawGenres();
            // Books of a series get numbers 1 to length in plan order, so book indices follow
            // series order.
            for (int number = 1; number <= length; ++number)
                planned.push_back({drawTitle(), authors, genres, name, number});
        } else {
            planned.push_back({drawTitle(), drawAuthors(), drawGenres(), {}, 0});
        }
    }
    return planned;
}

// The slot supplies title, authors, genres and series. The book's own stream draws the rest in a
// fixed order: packing, encoding, annotation, year, publisher and body size.
TBookPlan PlanDemoBook(const TSlot& slot, TRandom& random)
{
    TBookPlan plan;
    // Zipped and Cp1251 are drawn independently, so one book can be both.
    plan.Zipped = random.Chance(30);
    plan.Cp1251 = random.Chance(25);
    plan.Title = slot.Title;
    plan.Genres = slot.Genres;
    plan.Authors = slot.Authors;
    plan.SeriesName = slot.SeriesName;
    plan.SeriesNumber = slot.SeriesNumber;

    std::vector<std::string_view> story(StorySentences.begin(), StorySentences.end());
    Shuffle(story, random);
    std::string first;
    for (std::size_t i = 0, count = static_cast<std::size_t>(random.Between(2, 3)); i < count; ++i)
        first += (first.empty() ? "" : " ") + std::string(story[i]);
    plan.Annotation.push_back(first);
    std::string second;
    // A series book's second paragraph opens with its place in the series. For example, number 3
    // of «Лунный сад» yields «Книга 3 цикла «Лунный сад». » before one of the AboutSentences.
    if (!slot.SeriesName.empty())
        second = "Книга " + std::to_string(slot.SeriesNumber) + " цикла «" + slot.SeriesName + "». ";
    second += random.Pick(AboutSentences);
    plan.Annotation.push_back(second);
    if (random.Chance(40))
        plan.Annotation.emplace_back(random.Pick(ClosingSentences));

    plan.Year = random.Between(1975, 2024);
    plan.Publisher = "Издательство «" + std::string(random.Pick(Publishers)) + "»";
    // The body size is a whole number of KiB from 12 to 40; a draw of 25 gives 25600 bytes.
    plan.BodyBytes = static_cast<std::size_t>(random.Between(12, 40)) * 1024;
    return plan;
}

// A 32-bit hash that xors in each byte and then multiplies, wrapping around. DrawCover uses it so
// that a series name always maps to the same base hue.
std::uint32_t TextHash(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The largest size, down to the smallest, at which the text fits the box.
QFont FittingFont(QFont font, int largest, int smallest, const QRect& box, const QString& text, int flags)
{
    // Tries sizes from largest downwards and stops at the first whose word-wrapped bounding box
    // fits the box. If none fits, the loop leaves the font at smallest, and the text may overflow
    // at that size.
    for (int size = largest; size >= smallest; --size) {
        font.setPixelSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(box, flags, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            break;
    }
    return font;
}

void DrawText(QPainter& painter, const QRect& box, int flags, const QString& text, const QColor& color)
{
    // A translucent dark copy, offset one pixel right and two down, is drawn first as a shadow;
    // the text in the given colour goes over it.
    painter.setPen(QColor(0, 0, 0, 110));
    painter.drawText(box.translated(1, 2), flags, text);
    painter.setPen(color);
    painter.drawText(box, flags, text);
}

std::string JpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes at quality 80. A failure throws instead of leaving a book without its cover.
    if (!image.save(&buffer, "JPG", 80))
        throw std::runtime_error("cannot encode a cover as JPEG (is the JPEG plugin of Qt installed?)");
    return bytes.toStdString();
}

// The files that look like books and are none; each is left out of the catalogue.
std::vector<std::string> WriteBrokenFiles(const std::string& folder, const std::string& aBook)
{
    std::vector<std::string> files;
    // Looks well formed, but book-title is closed by a title tag, so the XML does not parse.
    files.push_back(folder + "/Ошибка разметки.fb2");
    WritePlain(files.back(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">\n"
                             "<description>\n<title-info>\n<genre>prose_contemporary</genre>\n"
                             "<author><first-name>Иван</first-name><last-name>Петров</last-name></author>\n"
                             "<book-title>Ошибка разметки</title>\n"
                             "</title-info>\n</description>\n<body><p>Текст.</p></body>\n</FictionBook>\n");
    // A valid archive whose only entry is a text file, not an FB2.
    files.push_back(folder + "/Не книга.fb2.zip");
    WriteZip(files.back(), "Прочти меня.txt", "Это не книга, а записка о ней.\n");
    files.push_back(folder + "/Оборванная книга.fb2");
    // The first half of a real book, cut off in the middle of the document.
    WritePlain(files.back(), aBook.substr(0, aBook.size() / 2));
    files.push_back(folder + "/Оборванный архив.fb2.zip");
    // A real book zipped, then the archive is truncated to half its size, so the end of the
    // archive is missing.
    WriteZip(files.back(), "Оборванный архив.fb2", aBook);
    fs::resize_file(files.back(), fs::file_size(files.back()) / 2);
    return files;
}

QDateTime At(const QDate& date, int seconds)
{
    // Returns midnight of the date plus the given seconds, as a local time.
    return QDateTime(date, QTime(0, 0).addSecs(seconds));
}

// The dates of the files: a few in every band of the new books that the calendar allows (every
// date of the current month, on or before today), the others months or years back. The earlier
// dates of `stamps` are the new ones.
std::vector<QDateTime> PlanStamps(std::size_t count, const QDateTime& now, TRandom& random)
{
    const QDate today = now.date();
    const QDate monthStart(today.year(), today.month(), 1);
    // Weeks run from Monday, as in the tree.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate lastMonday = monday.addDays(-7);
    const QDate beforeYesterday = today.addDays(-2);
    struct TSpan
    {
        QDate First, Last;
        int Files;
    };
    // The spans cover today, yesterday, the rest of this week, last week and the earlier days of
    // this month, with 3, 3, 4, 4 and 5 files. In the Wednesday 15th example they are the 15th,
    // the 14th, the 13th alone, the 6th to the 12th and the 1st to the 5th, giving at most 19 new
    // files.
    const TSpan spans[] = {
        {today, today, 3},
        {today.addDays(-1), today.addDays(-1), 3},
        {monday, beforeYesterday, 4},
        {lastMonday, std::min(monday.addDays(-1), beforeYesterday), 4},
        {monthStart, std::min(lastMonday.addDays(-1), beforeYesterday), 5},
    };
    std::vector<QDateTime> stamps;
    for (const TSpan& span : spans) {
        // Each span is clipped to the current month and skipped when that leaves it empty. On the
        // 1st only today remains. On a Monday or Tuesday the span from monday to the day before
        // yesterday is empty.
        const QDate first = std::max(span.First, monthStart);
        if (first > span.Last)
            continue;
        // Stops as soon as count stamps exist, so a small library gets only the newest bands.
        for (int i = 0; i < span.Files && stamps.size() < count; ++i) {
            const QDate day = first.addDays(random.Between(0, static_cast<int>(first.daysTo(span.Last))));
            // Today's files are not from the future.
            const int latest = day == today ? now.time().msecsSinceStartOfDay() / 1000 : 22 * 3600;
            stamps.push_back(At(day, random.Between(day == today ? 0 : 8 * 3600, std::max(latest, 0))));
        }
    }
    // The remaining stamps fall 1 to 3*365 days before the first of the month, in daytime, so none
    // of them lands in the current month.
    while (stamps.size() < count) {
        const QDate day = monthStart.addDays(-random.Between(1, 3 * 365));
        stamps.push_back(At(day, random.Between(8 * 3600, 22 * 3600)));
    }
    return stamps;
}

// Builds the XML configuration: the reader command, the window and column sizes, the books folder,
// and one Book entry for each marked book. The root element keeps the name RoVezuzur.
std::string ConfigText(const TDemoLibrary& library, const TDemoOptions& options,
                       const std::vector<std::string>& favourites,
                       const std::vector<std::pair<std::string, const char*>>& states)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<RoVezuzur comment=\"Библиотека книг FB2\">\n"
                       "  <Parameters>\n"
                       "    <ExeReader>" +
                       EscapeXmlText(options.Reader) +
                       "</ExeReader>\n"
                       "  </Parameters>\n"
                       "  <MainForm>\n";
    // A window that shows the tree's columns and a card with a large cover.
    const std::pair<const char*, int> sizes[] = {
        {"Left", 40},         {"Top", 30},         {"Width", 1200},         {"Height", 720},
        {"CoverHeight", 270}, {"PanelWidth", 400}, {"NameWidth", 230},      {"CountWidth", 70},
        {"AuthorWidth", 160}, {"GenreWidth", 130}, {"SerieNameWidth", 130}, {"SerieBookWidth", 60},
    };
    for (const auto& [name, value] : sizes)
        text += "    <" + std::string(name) + ">" + std::to_string(value) + "</" + name + ">\n";
    text += "  </MainForm>\n"
            "  <Folders>\n"
            "    <folder>" +
            EscapeXmlText(library.BooksFolder) +
            "</folder>\n"
            "  </Folders>\n"
            "  <BooksList>\n";
    // No stamp: each of these books is read from its file at the first start and keeps its marks.
    const auto book = [&](const std::string& path, bool favourite, const char* state) {
        // File paths go through attribute escaping; the reader and the folder go through text
        // escaping.
        text += "    <Book File=\"" + EscapeXmlAttr(path) + "\">\n";
        if (favourite)
            text += "      <IsFavorite>True</IsFavorite>\n";
        if (state)
            text += "      <BookState>" + std::string(state) + "</BookState>\n";
        text += "    </Book>\n";
    };
    std::set<std::string> done;
    // Books with a state are written first, each flagged as a favourite when it is also in
    // favourites. The done set then keeps any favourite from getting a second entry.
    for (const auto& [path, state] : states) {
        book(path, std::find(favourites.begin(), favourites.end(), path) != favourites.end(), state);
        done.insert(path);
    }
    for (const std::string& path : favourites)
        if (!done.contains(path))
            book(path, true, nullptr);
    text += "  </BooksList>\n</RoVezuzur>\n";
    return text;
}

} // namespace

// Draws a 300 by 450 cover from the plan and the book's stream: a two-colour gradient, one of
// three motifs, a thin frame, then the authors, the title and a footer, each in the largest font
// that fits its box. Because the stream is shared, every draw here shifts the draws that follow.
QImage DrawCover(const TBookPlan& plan, TRandom& random)
{
    constexpr int Width = 300, Height = 450;
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The books of a series look alike on the shelf.
    int hue =
        plan.SeriesName.empty() ? random.Between(0, 359) : static_cast<int>(TextHash(plan.SeriesName) % 360);
    // Adds up to 10 degrees of jitter and wraps into 0 to 359. For example, hue 355 with +10 gives
    // (355 + 10 + 360) % 360 = 5.
    hue = (hue + random.Between(-10, 10) + 360) % 360;
    const int topSaturation = random.Between(90, 170);
    const int topValue = random.Between(150, 205);
    // The bottom colour sits 15 to 45 degrees further round the wheel, with a lower value, so the
    // gradient runs from a light top to a dark foot.
    const int bottomHue = (hue + random.Between(15, 45)) % 360;
    const int bottomSaturation = random.Between(170, 230);
    const int bottomValue = random.Between(45, 85);
    const QColor top = QColor::fromHsv(hue, topSaturation, topValue);
    const QColor bottom = QColor::fromHsv(bottomHue, bottomSaturation, bottomValue);
    // The gradient's end point is shifted 0 to 120 pixels to the right, which tilts it slightly.
    QLinearGradient background(0, 0, random.Between(0, 120), Height);
    background.setColorAt(0, top);
    background.setColorAt(1, bottom);
    painter.fillRect(image.rect(), background);

    painter.setPen(Qt::NoPen);
    switch (random.Between(0, 2)) {
    case 0: { // a low sun behind hills
        // x is drawn in its own statement before y, which keeps the order of draws fixed, as
        // MakeTitle's comment requires.
        const int sunX = random.Between(70, 230);
        const QPointF centre(sunX, random.Between(295, 335));
        const int radius = random.Between(35, 60);
        QRadialGradient glow(centre, radius * 2.2);
        glow.setColorAt(0, QColor(255, 245, 215, 150));
        glow.setColorAt(1, QColor(255, 245, 215, 0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius * 2.2, radius * 2.2);
        painter.setBrush(QColor(255, 248, 225, 170));
        painter.drawEllipse(centre, radius, radius);
        // Three hill layers, from back to front, each 30 pixels lower, darker and more opaque:
        // value 70, 50, 30 and alpha 190, 220, 250. Each layer is three curves of 100 pixels
        // spanning the width.
        for (int layer = 0; layer < 3; ++layer) {
            QPainterPath hills;
            const double base = 330 + layer * 30;
            hills.moveTo(0, Height);
            hills.lineTo(0, base + random.Between(-20, 20));
            for (int x = 0; x < Width; x += 100) {
                const double crest = base + random.Between(-45, 15);
                hills.quadTo(x + 50, crest, x + 100, base + random.Between(-20, 20));
            }
            hills.lineTo(Width, Height);
            hills.closeSubpath();
            painter.setBrush(QColor::fromHsv(hue, 150, 70 - layer * 20, 190 + layer * 30));
            painter.drawPath(hills);
        }
        break;
    }
    case 1: // slanting bands of light
        painter.save();
        // Bands are drawn about the centre after a rotation of up to 35 degrees either way. Their
        // 800-pixel height reaches past the top and bottom of the cover at any such angle.
        painter.translate(Width / 2.0, Height / 2.0);
        painter.rotate(random.Between(-35, 35));
        for (int i = random.Between(4, 7); i > 0; --i) {
            painter.setBrush(QColor(255, 255, 255, random.Between(14, 40)));
            const int left = random.Between(-260, 200);
            painter.drawRect(QRectF(left, -400, random.Between(12, 60), 800));
        }
        painter.restore();
        break;
    default: { // rings
        const int ringsX = random.Between(40, 260);
        const QPointF centre(ringsX, random.Between(120, 380));
        painter.setBrush(Qt::NoBrush);
        // Ring radii grow by 18 to 36 pixels until they reach 420, and each ring draws its own
        // alpha and pen width.
        for (int r = random.Between(20, 40); r < 420; r += random.Between(18, 36)) {
            const QColor line(255, 255, 255, random.Between(25, 60));
            painter.setPen(QPen(line, random.Between(1, 4)));
            painter.drawEllipse(centre, r, r);
        }
        painter.setPen(Qt::NoPen);
        break;
    }
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
    // The half-pixel offsets place the 1.5-pixel frame 12.5 pixels inside each edge.
    painter.drawRect(QRectF(12.5, 12.5, Width - 25, Height - 25));

    const QColor ink(255, 255, 255, 235);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    QStringList authors;
    for (const TBookAuthor& author : plan.Authors)
        authors << Text(author.First + " " + author.Last).toUpper();
    QFont sans("DejaVu Sans");
    sans.setStyleHint(QFont::SansSerif);
    sans.setWeight(QFont::DemiBold);
    sans.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QRect authorBox(28, 30, Width - 56, 64);
    // Author names are upper-cased, joined with commas and fitted at 15 down to 9 pixels into a
    // band 64 pixels high.
    painter.setFont(FittingFont(sans, 15, 9, authorBox, authors.join(", "), flags));
    DrawText(painter, authorBox, flags | Qt::AlignTop, authors.join(", "), ink);

    QFont serif("DejaVu Serif");
    serif.setStyleHint(QFont::Serif);
    serif.setBold(true);
    const QRect titleBox(28, 100, Width - 56, 140);
    const QString title = Text(plan.Title);
    painter.setFont(FittingFont(serif, 36, 14, titleBox, title, flags));
    // The title's actual bounding box, measured in the font chosen above, sets where the short
    // rule goes: 14 pixels under the text, but never below the title box.
    const QRect titleNeeded = painter.fontMetrics().boundingRect(titleBox, flags | Qt::AlignVCenter, title);
    DrawText(painter, titleBox, flags | Qt::AlignVCenter, title, QColor(255, 255, 255));
    painter.setPen(QPen(QColor(255, 255, 255, 170), 2));
    const int rule = std::min(titleBox.bottom(), titleNeeded.bottom() + 14);
    painter.drawLine(Width / 2 - 36, rule, Width / 2 + 36, rule);

    // The footer shows the publisher for a standalone book, or else the series name and number.
    const QString footer = plan.SeriesName.empty()
                               ? Text(plan.Publisher)
                               : Text("«" + plan.SeriesName + "» · " + std::to_string(plan.SeriesNumber));
    sans.setWeight(QFont::Normal);
    sans.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QRect footerBox(28, Height - 76, Width - 56, 46);
    painter.setFont(FittingFont(sans, 13, 8, footerBox, footer, flags));
    DrawText(painter, footerBox, flags | Qt::AlignBottom, footer, ink);
    painter.end();
    return image;
}

// Creates the library under dir and returns its paths and counts. It throws instead of touching a
// directory that already holds a books folder or a configuration file.
TDemoLibrary WriteDemoLibrary(const std::string& dir, const TDemoOptions& options)
{
    TDemoLibrary library;
    library.Root = fs::absolute(dir).lexically_normal().string();
    // Trailing slashes are dropped, except for a lone "/", so the joined paths get single
    // separators.
    while (library.Root.size() > 1 && library.Root.back() == '/')
        library.Root.pop_back();
    library.BooksFolder = library.Root + "/books";
    library.Config = library.Root + "/lirvel.xml";
    if (fs::exists(library.BooksFolder) || fs::exists(library.Config))
        throw std::runtime_error(library.Root + " holds a library already; it is left as it is");
    fs::create_directories(library.BooksFolder);

    // At least one book is made, so the first book's content always exists for the broken files.
    const int books = std::max(options.Books, 1);
    const std::vector<TSlot> planned = PlanSlots(books, options.Seed);
    TBookOptions bookOptions;
    // Each book's plan starts from the slot at its index and is completed from the random stream
    // MakeBook passes in. The cover callback draws a cover and encodes it as JPEG.
    bookOptions.Plan = [&planned](TRandom& random, int index) {
        return PlanDemoBook(planned[static_cast<std::size_t>(index)], random);
    };
    bookOptions.Cover = [](const TBookPlan& plan, TRandom& random) {
        return JpegBytes(DrawCover(plan, random));
    };

    std::string firstContent;
    std::set<std::string> series;
    for (int i = 0; i < books; ++i) {
        TGeneratedBook book = MakeBook(options.Seed, i, bookOptions);
        library.Books.push_back(WriteBookFile(library.BooksFolder, book));
        library.Zipped += book.Zipped;
        library.Cp1251 += book.Cp1251;
        const TSlot& slot = planned[static_cast<std::size_t>(i)];
        // Counts the books with more than one author. Each series is counted once, at its second
        // book, since every series has at least two.
        library.SeveralAuthors += slot.Authors.size() > 1;
        if (slot.SeriesNumber == 2)
            ++library.Series;
        // Only the first book's text is kept, as the source of the truncated broken files.
        if (i == 0)
            firstContent = std::move(book.Content);
    }
    library.Broken = WriteBrokenFiles(library.BooksFolder, firstContent);

    // The dates: the new ones go to books picked at random, the broken files are old.
    TRandom random(options.Seed ^ 0xDA7E5ull);
    std::vector<std::string> files = library.Books;
    Shuffle(files, random);
    // Books are shuffled before the broken files are appended, so the new dates land on random
    // books. Stamps are planned for the books only, so the broken files always take the fallback
    // date below.
    files.insert(files.end(), library.Broken.begin(), library.Broken.end());
    const QDateTime now = options.Now.isValid() ? options.Now : QDateTime::currentDateTime();
    const std::vector<QDateTime> stamps = PlanStamps(files.size() - library.Broken.size(), now, random);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QDateTime stamp =
            i < stamps.size() ? stamps[i] : At(now.date().addDays(-random.Between(40, 400)), 12 * 3600);
        SetFileTime(files[i], static_cast<std::time_t>(stamp.toSecsSinceEpoch()));
    }

    // The marks: favourites among all books, each state on books of its own.
    std::vector<std::string> favourites = library.Books;
    Shuffle(favourites, random);
    // At most 10 favourites.
    favourites.resize(std::min<std::size_t>(favourites.size(), 10));
    std::vector<std::string> marked = library.Books;
    Shuffle(marked, random);
    // For example, 100 books give 8 read, 5 editing and 12 done, on the first 25 books of another
    // shuffle. With 2 books, one is read and one is editing.
    const int reading = std::clamp(books / 3, 1, 8);
    const int editing = std::clamp(books / 5, 1, 5);
    const int finished = std::clamp(books - reading - editing, 0, 12);
    std::vector<std::pair<std::string, const char*>> states;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const int n = static_cast<int>(i);
        const char* state = n < reading                        ? "bsRead"
                            : n < reading + editing            ? "bsEdit"
                            : n < reading + editing + finished ? "bsDone"
                                                               : nullptr;
        // The first book past all three counts ends the loop. With a single book, that book gets
        // only bsRead.
        if (!state)
            break;
        states.emplace_back(marked[i], state);
    }
    WritePlain(library.Config, ConfigText(library, options, favourites, states));
    return library;
}
