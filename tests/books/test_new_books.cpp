/*
 * Checks that loading a library with several book readers gives the same catalogue and the same
 * saved configuration as loading it with one. TLibrary builds, in a temporary folder, generated
 * books in four storage forms, two fixtures and a set of edge-case files, plus a configuration
 * that names the folder twice and once through a symbolic link and holds three stored book
 * entries. LoadAndSave runs one load and save against a fresh copy of that configuration under a
 * given reader count and records what came out. The test compares a one-reader run with runs of 2,
 * 4 and 200 readers.
 */
#include "books/lirvel_dm_books.h"
#include "files/lirvel_cp1251.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dm_params.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_datetime.h"
#include "util/lirvel_xml_escape.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a minimal UTF-8 FictionBook whose title-info carries the given genre plus adv_history,
// one author with the fixed first name Пётр, the title and a sequence; the body repeats the title,
// so the text holds non-ASCII punctuation as well as letters.
std::string Book(const std::string& title, const std::string& author, const std::string& genre,
                 const std::string& serie, int number)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><description><title-info><genre>" +
           genre + "</genre><genre>adv_history</genre><author><last-name>" + author +
           "</last-name><first-name>Пётр</first-name></author><book-title>" + title +
           "</book-title><sequence name=\"" + serie + "\" number=\"" + std::to_string(number) +
           "\"/></title-info></description><body><section><p>Текст книги «" + title +
           "» — и только.</p></section></body></FictionBook>\n";
}

// The book in Windows-1251, declared so.
std::string Cp1251(const std::string& utf8)
{
    // The fixture's encoding the other way round: only the letters these books use.
    static const std::string Letters = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += utf8[i++];
            continue;
        }
        // Lead bytes from 0xE0 up are taken as three-byte sequences and lower ones as two-byte; a
        // Cyrillic letter such as П takes two bytes.
        const std::size_t length = c >= 0xE0 ? 3 : 2;
        const std::string letter = utf8.substr(i, length);
        i += length;
        // Searches the upper half of the byte range for the one byte that AppendCp1251AsUtf8 turns
        // into exactly this letter, so this encoding always agrees with the converter used for
        // reading; a letter with no such byte adds nothing to the output.
        for (int b = 0x80; b < 0x100; ++b) {
            std::string back;
            AppendCp1251AsUtf8(std::string(1, static_cast<char>(b)), back);
            if (back == letter) {
                out += static_cast<char>(b);
                break;
            }
        }
    }
    // Rewrites the first utf-8, which is the one in the XML declaration that Book puts at the
    // front, so the file declares the encoding it now uses.
    out.replace(out.find("utf-8"), 5, "windows-1251");
    return out;
}

// Returns the file's modification time in the text form used by the configuration's Changed
// attribute, or an empty string when stat fails.
std::string StampOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? DateTimeToText(UnixTimeToDateTime(st.st_mtime)) : std::string();
}

// A library of every kind of file a folder may hold, in one folder that the configuration names
// twice and once more through a link to it, with some books stored from an earlier start.
struct TLibrary
{
    // Owns the temporary directory; the folder, the link and the configuration all live inside it
    // and are removed with it.
    QTemporaryDir Dir;
    std::string Folder;
    std::string Config;

    TLibrary()
    {
        Folder = Dir.filePath("Книги").toStdString();
        // Writes 40 books that cycle through four forms by i % 4: plain UTF-8 .fb2, UTF-8 inside
        // .fb2.zip, Windows-1251 .fb2 and Windows-1251 inside .zip. Authors alternate by i % 3,
        // genres by i % 2, and the series number is i.
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            const std::string text =
                Book("Книга " + n, i % 3 ? "Иванов" : "Сидоров", i % 2 ? "sf" : "prose", "Серия " + n, i);
            switch (i % 4) {
            case 0:
                WriteTestFile(Folder + "/book" + n + ".fb2", text);
                break;
            case 1:
                WriteTestZip(Folder + "/book" + n + ".fb2.zip", "book" + n + ".fb2", text);
                break;
            case 2:
                WriteTestFile(Folder + "/cp" + n + ".fb2", Cp1251(text));
                break;
            default:
                WriteTestZip(Folder + "/cp" + n + ".zip", "cp" + n + ".fb2", Cp1251(text));
                break;
            }
        }
        WriteTestFile(Folder + "/fixture.fb2", ReadTestFile(TestData("books/title_info.fb2")));
        WriteTestFile(Folder + "/fixture_cp.fb2", ReadTestFile(TestData("books/cp1251_crlf.fb2")));
        // Together with the two fixtures these bring the folder to 48 files: unclosed XML, a
        // non-FictionBook root, an empty file, a FictionBook without description, a zip signature
        // with no archive behind it and an archive holding truncated XML.
        WriteTestFile(Folder + "/broken.fb2", "<FictionBook><description><title-info>"
                                              "<book-title>Сломанная</book-title></description>");
        WriteTestFile(Folder + "/other_root.fb2",
                      "<html><title-info><book-title>Нет</book-title></title-info></html>");
        WriteTestFile(Folder + "/empty.fb2", "");
        WriteTestFile(Folder + "/no_title.fb2", "<FictionBook><body/></FictionBook>");
        WriteTestFile(Folder + "/garbage.zip", "PK\x03\x04 not an archive at all");
        WriteTestZip(Folder + "/broken.zip", "broken.fb2", "<FictionBook><description>");
        const std::string link = Dir.filePath("Ссылка").toStdString();
        // QVERIFY inside a constructor records the failure and returns from the constructor,
        // leaving Config unwritten.
        QVERIFY(::symlink(Folder.c_str(), link.c_str()) == 0);

        // Stored: one unchanged with its marks, one whose file changed since (read again), one whose
        // file is gone.
        const std::string same = Folder + "/book0.fb2";
        // book4 is a plain .fb2 (4 % 4 == 0) whose stored stamp from 2001 differs from its real
        // one, so its stored name Старая has to give way to a fresh read.
        const std::string changed = Folder + "/book4.fb2";
        Config = Dir.filePath("lirvel.xml").toStdString();
        // The entry for book0 takes its real stamp from StampOf, so it matches the file and keeps
        // its stored name and marks; the entry for gone.fb2 points at no file.
        WriteTestFile(Config, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoVezuzur>\n<Folders>\n<folder>" +
                                  EscapeXmlText(Folder) + "</folder>\n<folder>" + EscapeXmlText(link) +
                                  "</folder>\n<folder>" + EscapeXmlText(Folder) +
                                  "</folder>\n</Folders>\n<BooksList>\n<Book File=\"" + EscapeXmlAttr(same) +
                                  "\" Changed=\"" + StampOf(same) +
                                  "\"><BookName>Сохранённая</BookName><BookState>bsRead</BookState>"
                                  "<IsFavorite>True</IsFavorite></Book>\n<Book File=\"" +
                                  EscapeXmlAttr(changed) +
                                  "\" Changed=\"2001-01-01 00:00:00\"><BookName>Старая</BookName></Book>\n"
                                  "<Book File=\"" +
                                  EscapeXmlAttr(Folder + "/gone.fb2") +
                                  "\" Changed=\"2001-01-01 00:00:00\"><BookName>Ушедшая</BookName></Book>\n"
                                  "</BooksList>\n</RoVezuzur>\n");
    }
};

struct TLoad
{
    std::string Saved;
    int Books = 0;
    int Max = 0;
    int Steps = 0;
};

// One start and exit with this many readers: the configuration file it writes.
TLoad LoadAndSave(const TLibrary& library, int readers, const std::string& name)
{
    // The reader count is set before TGlobals exists and set back to 0 after it has gone, so no
    // later run inherits it.
    SetBookReaders(readers);
    TLoad load;
    {
        // Scoped so that the globals are destroyed before the reader count is reset.
        const TGlobals globals;
        const std::string config = library.Dir.filePath(QString::fromStdString(name)).toStdString();
        // Each run loads its own copy of the library's configuration, so the first run's save
        // cannot feed the second run's load.
        WriteTestFile(config, ReadTestFile(library.Config));
        dmParams->ConfigFileName = config;
        dmParams->LoadConfig();
        load.Books = dmBooks->Count();
        load.Max = globals.Host.Max;
        load.Steps = globals.Host.Position;
        // The counts are taken before saving, and the written file is read back for comparison.
        dmParams->SaveConfig();
        load.Saved = ReadTestFile(config);
    }
    SetBookReaders(0);
    return load;
}

} // namespace

class TestNewBooks : public QObject
{
    Q_OBJECT

  private slots:
    void readersChangeNothingOfTheCatalogue_data();
    void readersChangeNothingOfTheCatalogue();
};

void TestNewBooks::readersChangeNothingOfTheCatalogue_data()
{
    QTest::addColumn<int>("readers");
    QTest::newRow("two readers") << 2;
    QTest::newRow("four readers") << 4;
    // 200 readers exceed the 48 files the folder holds.
    QTest::newRow("more readers than books") << 200;
}

void TestNewBooks::readersChangeNothingOfTheCatalogue()
{
    QFETCH(int, readers);
    const TLibrary library;
    // The one-reader run is the reference every data row's run must match.
    const TLoad one = LoadAndSave(library, 1, "one.xml");
    // The 43 books of the folder three times over, the stored one among them: a load that read
    // nothing would agree with itself as well.
    QCOMPARE(one.Books, 3 * 43);
    QVERIFY(one.Saved.find("Сохранённая") != std::string::npos);
    // Старая belonged to the entry whose file changed, so its absence shows the file was read
    // again; Иванова and Петров appear in no stored entry, so they can only have come from reading
    // files.
    QVERIFY(one.Saved.find("Старая") == std::string::npos);
    QVERIFY(one.Saved.find("Иванова") != std::string::npos);
    QVERIFY(one.Saved.find("Петров") != std::string::npos);

    const TLoad many = LoadAndSave(library, readers, "many.xml");
    QCOMPARE(many.Books, one.Books);
    QCOMPARE(many.Max, one.Max);
    QCOMPARE(many.Steps, one.Steps);
    // The position has to end at the maximum.
    QCOMPARE(many.Steps, many.Max);
    // The QString comparison prints both texts on failure; the byte comparison also catches
    // differences that conversion from UTF-8 could hide, such as two different invalid sequences
    // both turning into replacement characters.
    QCOMPARE(QString::fromStdString(many.Saved), QString::fromStdString(one.Saved));
    QVERIFY(many.Saved == one.Saved);
}

QTEST_MAIN(TestNewBooks)
#include "test_new_books.moc"
