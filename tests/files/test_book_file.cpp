/*
 * Tests how Tdm_files::OpenBookFile reads a book from a plain .fb2 file, or from the first entry
 * of a .zip archive, into a TXmlDocument. Each slot writes its input into one temporary folder,
 * through WriteTestFile, through libzip or as a ZIP built byte by byte, then opens it through
 * Open. It checks the returned flag, the document handed back or cleared, or the thrown error,
 * whose message must contain the path. The rows cover outcomes by file name and root element, file
 * and archive failures, size limits, limits on the XML's shape, text encodings, the Windows-1251
 * table of Cp1251ToUtf8, fixture books, and saved fuzzing inputs that TBookItem::LoadDescription
 * also reads.
 */
#include "books/lirvel_book_item.h"
#include "files/lirvel_cp1251.h"
#include "files/lirvel_dm_files.h"
#include "testsupport.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_xml.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iconv.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// One archive entry. A name ending in '/' makes WriteZip add a folder and ignore Data.
struct TZipEntry
{
    std::string Name;
    std::string Data;
};
using TZipEntries = std::vector<TZipEntry>;

// Writes a ZIP archive with the entries in this order; stored or deflated.
void WriteZip(const std::string& path, const TZipEntries& entries, bool store = false)
{
    int code = 0;
    // ZIP_TRUNCATE replaces any archive left at the path by an earlier row.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    for (const TZipEntry& e : entries) {
        zip_int64_t index = -1;
        if (!e.Name.empty() && e.Name.back() == '/') {
            index = zip_dir_add(archive, e.Name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer owned by the caller, and libzip reads it only
            // when zip_close writes the archive. So the entries must outlive that call, as they do
            // here.
            zip_source_t* source = zip_source_buffer(archive, e.Data.data(), e.Data.size(), 0);
            index = zip_file_add(archive, e.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A failed add leaves the source with the caller, hence the free.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + e.Name);
        // A stored entry keeps its bytes verbatim in the file, which lets a test find a text
        // inside and damage it.
        if (store)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The archive is written only here, and a failed write throws.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path);
}

// Little-endian fields of a ZIP header.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    // Writes the low bytes, least significant first. For example, 0x04034b50 over 4 bytes gives 50
    // 4B 03 04, and a wider value is cut to its low bytes.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An archive of one entry with the given method, compressed data and stated size, written by hand
// so that the stated size may be anything. The CRC is left 0.
std::string HandMadeZip(int method, const std::string& data, std::uint32_t statedSize)
{
    const std::string name = "huge.fb2";
    std::string zip;
    // The local file header, 30 bytes: signature, version needed, flags, method, time, date, CRC,
    // compressed size, stated size, name length and an empty extra field.
    PutLe(zip, 0x04034b50, 4);
    PutLe(zip, 20, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, static_cast<std::uint32_t>(method), 2);
    PutLe(zip, 0, 2);
    PutLe(zip, 0x21, 2);
    PutLe(zip, 0, 4);
    // The compressed size is the data's real length, so the reader can find where the entry ends;
    // only the stated size may lie.
    PutLe(zip, static_cast<std::uint32_t>(data.size()), 4);
    PutLe(zip, statedSize, 4);
    PutLe(zip, static_cast<std::uint32_t>(name.size()), 2);
    PutLe(zip, 0, 2);
    zip += name + data;
    // The central directory starts right after the data. For the 14-byte stored head that is 30 +
    // 8 + 14 = 52.
    const auto central = static_cast<std::uint32_t>(zip.size());
    // The central directory header, 46 bytes, with the same method, sizes and CRC. The four zero
    // pairs are the extra and comment lengths, the disk number and the internal attributes; then
    // come the external attributes and the local header's offset 0.
    PutLe(zip, 0x02014b50, 4);
    PutLe(zip, 20, 2);
    PutLe(zip, 20, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, static_cast<std::uint32_t>(method), 2);
    PutLe(zip, 0, 2);
    PutLe(zip, 0x21, 2);
    PutLe(zip, 0, 4);
    PutLe(zip, static_cast<std::uint32_t>(data.size()), 4);
    PutLe(zip, statedSize, 4);
    PutLe(zip, static_cast<std::uint32_t>(name.size()), 2);
    for (int i = 0; i < 4; ++i)
        PutLe(zip, 0, 2);
    PutLe(zip, 0, 4);
    PutLe(zip, 0, 4);
    zip += name;
    // 46 bytes plus the 8 of the name, so 54.
    const auto centralSize = static_cast<std::uint32_t>(zip.size()) - central;
    // The end-of-central-directory record: one entry on this disk and in all, then the directory's
    // size and offset, and no comment.
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, centralSize, 4);
    PutLe(zip, central, 4);
    PutLe(zip, 0, 2);
    return zip;
}

// A raw deflate stream (one block of fixed Huffman codes) of the head's bytes followed by blanks,
// `size` bytes in all: the blanks are one literal and copies of 258 bytes at distance 1, some
// 13 bits for every 258 bytes, so a quarter of a gigabyte takes a megabyte and a half.
std::string DeflatedBlanks(const std::string& head, std::uint64_t size)
{
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    // Packs bits from the lowest up into bytes, the order deflate uses for header and extra bits.
    const auto put = [&](std::uint32_t value, int n) { // least significant bit first
        for (int i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<char>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    // Huffman codes are stored from their top bit down, one bit at a time through put.
    const auto code = [&](std::uint32_t value, int n) { // Huffman codes: most significant bit first
        for (int i = n - 1; i >= 0; --i)
            put((value >> i) & 1u, 1);
    };
    const auto literal = [&](unsigned char c) { code(0x30u + c, 8); }; // bytes 0 to 143
    put(1, 1);                                                         // last block
    put(1, 2);                                                         // fixed codes
    // The head and one blank go in as literals; that blank is what the copies at distance 1
    // repeat.
    for (const char c : head + " ")
        literal(static_cast<unsigned char>(c));
    // Bytes still to produce; size must be at least head.size() + 1. For example, a 14-byte head
    // and size 300 leave 285: one copy of 258 and 27 literal blanks.
    std::uint64_t left = size - head.size() - 1;
    // Length 258 is code 285 and distance 1 is code 0, neither with extra bits, so each copy costs
    // 8 + 5 = 13 bits.
    for (; left >= 258; left -= 258) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    // Fewer than 258 blanks remain, and they go in as literals.
    for (; left > 0; --left)
        literal(' ');
    code(0, 7); // end of block
    // Zero padding pushes out any partial last byte; bits after the end of the final block are not
    // read.
    put(0, 7);
    return out;
}

// The 22 bytes of an end-of-central-directory record and nothing else: a valid archive with no
// entry (libzip does not write one).
const std::string EmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

// A minimal UTF-8 book with the FictionBook root and the title Книга, used wherever a readable
// book is needed.
const std::string Utf8Book =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
    "<description><title-info><book-title>Книга</book-title></title-info></description>\n"
    "<body><section><p>текст</p></section></body>\n"
    "</FictionBook>\n";

// A small book whose root element has the given name and attributes, for checking which roots
// count. Its title is T.
std::string BookWithRoot(const std::string& root, const std::string& attributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + attributes +
           "><description><title-info><book-title>T</book-title></title-info></description></" + root + ">\n";
}

std::string Utf8ToCp1251(const std::string& text)
{
    iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no iconv for WINDOWS-1251");
    // Windows-1251 takes one byte per character and UTF-8 at least one, so an output as long as
    // the input suffices; the surplus is cut off at the end.
    std::string out(text.size(), '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Throws when a character has no Windows-1251 byte, so no test carries a silently shortened
    // text.
    if (rc == static_cast<std::size_t>(-1))
        throw std::runtime_error("not convertible to WINDOWS-1251");
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf8ToUtf16(const std::string& text, bool bigEndian)
{
    // Starts with the byte-order mark for the chosen order.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Splits UTF-16 code units, so a character beyond U+FFFF comes out as its surrogate pair.
    for (const char16_t c : QString::fromStdString(text).toStdU16String()) {
        const char hi = static_cast<char>(c >> 8);
        const char lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// A book whose title-info and body are given; its paragraph's start tag ends in `pAttributes`.
std::string ShapedBook(const std::string& titleInfo, const std::string& body,
                       const std::string& pAttributes = {}, const std::string& encoding = "utf-8")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info>" +
           titleInfo + "<book-title>T</book-title></title-info></description>\n<body><section><p" +
           pAttributes + ">x</p>" + body + "</section></body></FictionBook>\n";
}

// Walks root, description, title-info and book-title by element name and returns the value of the
// title's first child. It returns an empty string when any step is missing.
std::string TitleOf(const TXmlDocument& doc)
{
    const TXmlNode root = doc.DocumentElement();
    for (TXmlNode d : Children(root))
        if (d.HasName("description"))
            for (TXmlNode ti : Children(d))
                if (ti.HasName("title-info"))
                    for (TXmlNode t : Children(ti))
                        if (t.HasName("book-title"))
                            return t.FirstChild().Value();
    return {};
}

} // namespace

// Holds the temporary folder shared by all slots and the Tdm_files that opens the books. Rows
// reuse file names, so each row overwrites the file of the one before.
class TestBookFile : public QObject
{
    Q_OBJECT

  private:
    QTemporaryDir FDir;
    Tdm_files FFiles;

    // Turns a bare name into a full path inside the temporary folder.
    std::string Path(const std::string& name) const
    {
        return FDir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Opens by file name alone, through a list item that carries just that name. doc is passed by
    // reference so the tests can see whether it is replaced or cleared.
    bool Open(const std::string& path, std::unique_ptr<TXmlDocument>& doc) const
    {
        TFilesListItem item;
        item.FileName = path;
        return FFiles.OpenBookFile(item, doc);
    }

  private slots:
    // Every slot writes into FDir, so a folder that could not be made stops the run here.
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // The rows show that the extension, in any case, decides between plain file and archive. Only
    // the first entry of an archive is read, whatever its name. A document whose root is not
    // FictionBook, which is matched without regard to case, is still handed back, with false.
    void outcomes_data()
    {
        QTest::addColumn<QString>("name");
        // Content of a plain file, or the entries of an archive when the name ends in ".zip".
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArrayList>("entries");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("root"); // empty: no document handed back

        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        };
        const QByteArrayList none;
        const QByteArray book = bytes(Utf8Book);

        // Each row ends with the expected flag and root name; an empty root means no document may
        // be handed back.
        QTest::newRow("fb2 document") << "a.fb2" << bytes(Utf8Book) << none << true << "FictionBook";
        QTest::newRow("root in other case")
            << "b.fb2" << bytes(BookWithRoot("FICTIONbook")) << none << true << "FICTIONbook";
        QTest::newRow("extension in capitals") << "c.FB2" << bytes(Utf8Book) << none << true << "FictionBook";
        QTest::newRow("another root handed back")
            << "d.fb2" << bytes(BookWithRoot("html")) << none << false << "html";
        QTest::newRow("prefixed root handed back")
            << "e.fb2" << bytes(BookWithRoot("fb:FictionBook", " xmlns:fb=\"urn:x\"")) << none << false
            << "fb:FictionBook";
        QTest::newRow("root a letter longer")
            << "f.fb2" << bytes(BookWithRoot("FictionBooks")) << none << false << "FictionBooks";
        QTest::newRow("other extension") << "g.txt" << bytes(Utf8Book) << none << false << "";
        QTest::newRow("fb2 inside the name only") << "g.fb2.bak" << bytes(Utf8Book) << none << false << "";
        QTest::newRow("empty file") << "h.fb2" << QByteArray() << none << false << "";
        QTest::newRow("malformed XML")
            << "i.fb2" << QByteArray("<FictionBook><p>a & b</p></FictionBook>") << none << false << "";
        QTest::newRow("plain text") << "j.fb2" << QByteArray("This is no book\n") << none << false << "";
        QTest::newRow("blank lines only") << "k.fb2" << QByteArray("\r\n\n") << none << false << "";

        QTest::newRow("zip with a book")
            << "l.zip" << QByteArray() << QByteArrayList{"book.fb2", book} << true << "FictionBook";
        QTest::newRow("zip extension in capitals")
            << "m.ZIP" << QByteArray() << QByteArrayList{"x", book} << true << "FictionBook";
        // A book in the second entry does not help when the first entry is a picture.
        QTest::newRow("zip, first entry a picture")
            << "n.zip" << QByteArray()
            << QByteArrayList{"cover.jpg", "\xFF\xD8\xFF\xE0JFIF", "book.fb2", book} << false << "";
        QTest::newRow("zip, first entry a folder")
            << "o.zip" << QByteArray() << QByteArrayList{"books/", "", "books/book.fb2", book} << false << "";
        QTest::newRow("zip, first entry another root")
            << "p.zip" << QByteArray() << QByteArrayList{"page.html", bytes(BookWithRoot("html"))} << false
            << "html";
        QTest::newRow("zip, first entry empty")
            << "q.zip" << QByteArray() << QByteArrayList{"book.fb2", ""} << false << "";
        // Both are written as plain files because their entry lists are empty: the 22 bytes of an
        // empty archive, and no bytes at all.
        QTest::newRow("zip without entries") << "r.zip" << bytes(EmptyArchive) << none << false << "";
        QTest::newRow("zip of no bytes") << "s.zip" << QByteArray() << none << false << "";
    }

    void outcomes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArrayList, entries);
        QFETCH(bool, result);
        QFETCH(QString, root);

        const std::string path = Path(name.toStdString());
        // An empty entry list means the content is written as it is, whatever the extension.
        if (entries.isEmpty()) {
            WriteTestFile(path, content.toStdString());
        } else {
            TZipEntries zipEntries;
            // Entries come in name and data pairs.
            for (qsizetype i = 0; i + 1 < entries.size(); i += 2)
                zipEntries.push_back({entries[i].toStdString(), entries[i + 1].toStdString()});
            WriteZip(path, zipEntries);
        }
        // A stale document goes in, so the row can see that an open with no document to hand back
        // clears it rather than leaving it.
        std::unique_ptr<TXmlDocument> doc = TXmlDocument::ParseMemory("<stale/>");
        QCOMPARE(Open(path, doc), result);
        if (root.isEmpty()) {
            QVERIFY(!doc);
        } else {
            QVERIFY(doc);
            QCOMPARE(QString::fromStdString(doc->DocumentElement().Name()), root);
        }
    }

    // archiveError tells which exception is expected: EArchiveError for the names ending in .zip,
    // EFileError for the others.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // how the file is made
        QTest::addColumn<bool>("archiveError");

        QTest::newRow("missing fb2") << "missing.fb2"
                                     << "none" << false;
        QTest::newRow("missing zip") << "missing.zip"
                                     << "none" << true;
        QTest::newRow("zip that is no archive") << "noarchive.zip"
                                                << "text" << true;
        QTest::newRow("zip with a damaged entry") << "damaged.zip"
                                                  << "crc" << true;
        QTest::newRow("zip with an encrypted entry") << "locked.zip"
                                                     << "encrypted" << true;
        QTest::newRow("folder named like a book") << "folder.fb2"
                                                  << "folder" << false;
        QTest::newRow("pipe named like a book") << "pipe.fb2"
                                                << "fifo" << false;
        QTest::newRow("pipe named like an archive") << "pipe.zip"
                                                    << "fifo" << true;
    }

    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, archiveError);

        const std::string path = Path(name.toStdString());
        // kind "none" matches no branch, so nothing is written and the file is missing.
        if (kind == "text") {
            WriteTestFile(path, Utf8Book);
        } else if (kind == "crc") {
            // Stored, so the text lies unchanged in the archive. Overwriting the first byte of
            // текст makes the entry's CRC fail when it is read.
            WriteZip(path, {{"book.fb2", Utf8Book}}, true);
            std::string bytes = ReadTestFile(path);
            const std::size_t at = bytes.find("текст");
            QVERIFY(at != std::string::npos);
            bytes[at] = 'X';
            WriteTestFile(path, bytes);
        } else if (kind == "encrypted") {
            int code = 0;
            zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
            QVERIFY(archive);
            zip_source_t* source = zip_source_buffer(archive, Utf8Book.data(), Utf8Book.size(), 0);
            const zip_int64_t index = zip_file_add(archive, "book.fb2", source, 0);
            QVERIFY(index >= 0);
            // AES-256 with a password. A libzip built without encryption refuses it, and the row
            // is skipped.
            if (zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                        "secret") != 0) {
                zip_discard(archive);
                QSKIP("libzip was built without encryption");
            }
            QCOMPARE(zip_close(archive), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        } else if (kind == "fifo") {
            // A named pipe that the test never writes to, under a book's or an archive's name.
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        }

        std::unique_ptr<TXmlDocument> doc = TXmlDocument::ParseMemory("<stale/>");
        // An open that returns instead of throwing fails the row. The caught message must name the
        // file, whichever exception it is.
        try {
            Open(path, doc);
            QFAIL("no failure");
        } catch (const EArchiveError& e) {
            QVERIFY2(archiveError, e.what());
            QVERIFY(std::strstr(e.what(), path.c_str()) != nullptr);
        } catch (const EFileError& e) {
            QVERIFY2(!archiveError, e.what());
            QVERIFY(std::strstr(e.what(), path.c_str()) != nullptr);
        }
        // Even when the open throws, the stale document is gone.
        QVERIFY(!doc);
    }

    // Larger than MaxBookSize is no book, and nothing of it is read: the plain file is sparse, and
    // the archive's entry would need a quarter of a gigabyte.
    void oversizedPlainFile()
    {
        const std::string path = Path("huge.fb2");
        WriteTestFile(path, "<FictionBook>");
        QFile file(QString::fromStdString(path));
        // Resizing leaves a sparse file one byte above MaxBookSize, so only its size can reject
        // it.
        QVERIFY(file.resize(static_cast<qint64>(MaxBookSize) + 1));
        std::unique_ptr<TXmlDocument> doc;
        QCOMPARE(Open(path, doc), false);
        QVERIFY(!doc);
    }

    void oversizedEntry_data()
    {
        // One archive entry states too large a size; the other states a small one but inflates too
        // large.
        QTest::addColumn<bool>("honestSize");
        QTest::newRow("size stated in the directory") << true;
        QTest::newRow("entry inflates beyond its stated size") << false;
    }

    void oversizedEntry()
    {
        QFETCH(bool, honestSize);
        const std::string path = Path("huge.zip");
        const std::string head = "<FictionBook/>";
        // Both would be read as a book if the size went unchecked: the first states more than it
        // holds, which the archive reader does not mind; the second would end in a CRC error.
        if (honestSize)
            WriteTestFile(path, HandMadeZip(0, head, static_cast<std::uint32_t>(MaxBookSize + 1)));
        else
            WriteTestFile(path, HandMadeZip(8, DeflatedBlanks(head, MaxBookSize + 1),
                                            static_cast<std::uint32_t>(head.size())));
        // Both archives give false rather than an exception, and no document is handed back.
        std::unique_ptr<TXmlDocument> doc;
        QCOMPARE(Open(path, doc), false);
        QVERIFY(!doc);
    }

    // A book beyond what any real book holds is no book, like a malformed one: it would cost time or
    // memory out of all proportion to its size. At each bound it is read as always.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("zipped");
        QTest::addColumn<bool>("result");

        // Turns a std::string into a QByteArray byte for byte, NULs included.
        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        };
        // Each author is one child element of title-info.
        const std::string author = "<author><first-name>F%</first-name><last-name>L%</last-name></author>\n";
        // The root's two namespace declarations count among those in scope.
        const std::string declarations = Repeat(" xmlns:p%='u'", 98);

        // Each limit is tried at its bound, where the book is still read, and one past it, where
        // it is not.
        QTest::newRow("100 attributes on one element")
            << bytes(ShapedBook("", "", Repeat(" a%='x'", 100))) << false << true;
        QTest::newRow("101 attributes on one element")
            << bytes(ShapedBook("", "", Repeat(" a%='x'", 101))) << false << false;
        QTest::newRow("40,000 attributes on one element")
            << bytes(ShapedBook("", "", Repeat(" attr%=\"xy\"", 40000))) << false << false;
        // The attribute limit holds for UTF-16 and Windows-1251 input too, not only for UTF-8.
        QTest::newRow("101 attributes on one element, UTF-16")
            << bytes(Utf8ToUtf16(ShapedBook("", "", Repeat(" a%='x'", 101), "UTF-16"), false)) << false
            << false;
        QTest::newRow("101 attributes on one element, windows-1251")
            << bytes(ShapedBook("", "", Repeat(" a%='x'", 101), "windows-1251")) << false << false;
        // 98 declarations plus the root's two make 100 in scope at the paragraph; the extra q
        // makes 101.
        QTest::newRow("100 namespace declarations in scope")
            << bytes(ShapedBook("", "", declarations)) << false << true;
        QTest::newRow("101 namespace declarations in scope")
            << bytes(ShapedBook("", "", declarations + " xmlns:q='u'")) << false << false;
        // 9,999 authors plus the book-title make 10,000 children of title-info; 10,000 authors
        // make 10,001.
        QTest::newRow("10,000 elements in the title-info")
            << bytes(ShapedBook(Repeat(author, 9999), "")) << false << true;
        QTest::newRow("10,001 elements in the title-info")
            << bytes(ShapedBook(Repeat(author, 10000), "")) << false << false;
        // The limit holds for an archive's entry as well as for a plain file.
        QTest::newRow("100,000 authors") << bytes(ShapedBook(Repeat(author, 100000), "")) << true << false;
        // A million empty elements are read; 2,100,000 are refused, plain or zipped.
        QTest::newRow("a million empty elements")
            << bytes(ShapedBook("", Repeat("<empty-line/>", 1000000))) << false << true;
        QTest::newRow("2,100,000 empty elements")
            << bytes(ShapedBook("", Repeat("<empty-line/>", 2100000))) << false << false;
        QTest::newRow("2,100,000 empty elements zipped")
            << bytes(ShapedBook("", Repeat("<empty-line/>", 2100000))) << true << false;
    }

    void bounds()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, zipped);
        QFETCH(bool, result);

        const std::string path = Path(zipped ? "bounds.zip" : "bounds.fb2");
        if (zipped)
            WriteZip(path, {{"bounds.fb2", content.toStdString()}});
        else
            WriteTestFile(path, content.toStdString());
        // A stale document goes in, so a refused book must clear it.
        std::unique_ptr<TXmlDocument> doc = TXmlDocument::ParseMemory("<stale/>");
        QCOMPARE(Open(path, doc), result);
        // A book read at its bound must still give its title T.
        if (result)
            QCOMPARE(QString::fromStdString(TitleOf(*doc)), QString("T"));
        else
            QVERIFY(!doc);
    }

    // Every byte from 0x80 up as the code page assigns it (the system's converter as the reference),
    // 0x98 dropped.
    void cp1251Table()
    {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string in(1, static_cast<char>(b));
            // 0x98 has no character in Windows-1251, and Cp1251ToUtf8 drops it instead of failing.
            if (b == 0x98) {
                QCOMPARE(Cp1251ToUtf8(in), std::string());
                continue;
            }
            // A fresh converter for each byte carries no state from the byte before. The 8-byte
            // buffer holds any one character's UTF-8 form.
            iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
            QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
            char out[8] = {};
            char* ip = const_cast<char*>(in.data());
            std::size_t il = 1;
            char* op = out;
            std::size_t ol = sizeof out;
            QVERIFY(iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1));
            iconv_close(cd);
            // The converted length is 8 minus what iconv left unused.
            QCOMPARE(Cp1251ToUtf8(in), std::string(out, sizeof out - ol));
        }
        // Built with an explicit length of 5 so the NUL stays in. ASCII, NUL and 0x7F pass through
        // unchanged, and 0x98 vanishes from between letters.
        QCOMPARE(Cp1251ToUtf8(std::string("a\x98z\0\x7F", 5)), std::string("az\0\x7F", 4));
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("zipped");
        QTest::addColumn<QString>("title"); // empty: the file gives false without a document

        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        };
        const std::string root = "<FictionBook><description><title-info><book-title>";
        const std::string end = "</book-title></title-info></description></FictionBook>";
        const std::string title = "Ёжик в тумане — «сказка»";
        // The whole book in Windows-1251, ending in CRLF; the conversion throws if any character
        // has no byte there.
        const std::string cp1251 = Utf8ToCp1251(root + title + end + "\r\n");

        // These rows expect the code page to be chosen whether the declaration is in capitals,
        // shares its line with the root, or follows a UTF-8 byte-order mark. They also expect it
        // when windows-1251 is named only inside another processing instruction on the first line.
        QTest::newRow("windows-1251")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + cp1251) << false
            << QString::fromStdString(title);
        QTest::newRow("windows-1251 zipped")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + cp1251) << true
            << QString::fromStdString(title);
        QTest::newRow("declaration in capitals")
            << bytes("<?XML VERSION=\"1.0\" ENCODING=\"WINDOWS-1251\"?>\n" + cp1251) << false
            << QString::fromStdString(title);
        QTest::newRow("declaration and root on one line")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp1251) << false
            << QString::fromStdString(title);
        QTest::newRow("byte-order mark before the declaration")
            << bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + cp1251) << false
            << QString::fromStdString(title);
        QTest::newRow("windows-1251 named in a processing instruction")
            << bytes("<?xml-stylesheet href=\"windows-1251.css\"?>\n" + cp1251) << false
            << QString::fromStdString(title);
        // 0x98 between two letters leaves just the two letters.
        QTest::newRow("byte 0x98 vanishes")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + root + "\xC0\x98\xC1" + end)
            << false << "АБ";
        // The line ends at its CR, so the comment on the next line does not count.
        QTest::newRow("lone CR ends the first line")
            << bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<!-- windows-1251 -->\r" + root + title +
                     end)
            << false << QString::fromStdString(title);
        // Here the first line ends before the encoding is named, so decoding falls to the XML
        // reader, which must give the same title.
        QTest::newRow("windows-1251 declared on the second line, decoded by the XML reader")
            << bytes("<?xml version=\"1.0\"\r\n encoding=\"windows-1251\"?>\r\n" + cp1251) << false
            << QString::fromStdString(title);

        QTest::newRow("UTF-8 with byte-order mark")
            << bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + title + end) << false
            << QString::fromStdString(title);
        QTest::newRow("UTF-8 without declaration")
            << bytes(root + title + end) << false << QString::fromStdString(title);
        QTest::newRow("KOI8-R") << bytes("<?xml version=\"1.0\" encoding=\"koi8-r\"?>\n" + root +
                                         "\xf0\xd2\xc9\xd7\xc5\xd4" + end)
                                << false << "Привет";
        QTest::newRow("CP866") << bytes("<?xml version=\"1.0\" encoding=\"cp866\"?>\n" + root +
                                        "\x8f\xe0\xa8" + end)
                               << false << "При";
        QTest::newRow("ISO-8859-5") << bytes("<?xml version=\"1.0\" encoding=\"iso-8859-5\"?>\n" + root +
                                             "\xbf\xe0\xd8" + end)
                                    << false << "При";
        QTest::newRow("windows-1252")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + root + "Caf\xe9 \x80" + end)
            << false << "Café €";
        // An unassigned byte, invalid UTF-8 and an unknown encoding name each give false without a
        // document.
        QTest::newRow("windows-1252 with an unassigned byte")
            << bytes("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + root + "\x81" + end) << false
            << "";
        QTest::newRow("invalid UTF-8") << bytes(root + "\xC0\xC1" + end) << false << "";
        QTest::newRow("unknown encoding")
            << bytes("<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n" + root + "t" + end) << false << "";
        // č is U+010D and Ѝ is U+040D: their low byte is a CR, which must not become a line end.
        const std::string wide =
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + root + "čЍ" + end + "\r\n";
        QTest::newRow("UTF-16LE") << bytes(Utf8ToUtf16(wide, false)) << false << "čЍ";
        QTest::newRow("UTF-16BE") << bytes(Utf8ToUtf16(wide, true)) << true << "čЍ";
    }

    void encodings()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, zipped);
        QFETCH(QString, title);

        const std::string path = Path(zipped ? "enc.zip" : "enc.fb2");
        if (zipped)
            WriteZip(path, {{"enc.fb2", content.toStdString()}});
        else
            WriteTestFile(path, content.toStdString());
        // No stale document here; a failure must simply leave doc empty.
        std::unique_ptr<TXmlDocument> doc;
        const bool result = Open(path, doc);
        if (title.isEmpty()) {
            QVERIFY(!result);
            QVERIFY(!doc);
        } else {
            QVERIFY(result);
            QCOMPARE(QString::fromStdString(TitleOf(*doc)), title);
        }
    }

    // The fixture files: a book in Windows-1251 with CRLF line ends, and the same zipped.
    void fixtures()
    {
        // The plain fixture and its zipped twin must both open and give the same title.
        for (const char* name : {"books/cp1251_crlf.fb2", "books/cp1251_crlf.fb2.zip"}) {
            std::unique_ptr<TXmlDocument> doc;
            QVERIFY2(Open(TestData(name), doc), name);
            QCOMPARE(QString::fromStdString(TitleOf(*doc)), QString("Три повести"));
        }
    }

    // Inputs that once went wrong in the reader (found by fuzzing): each is read as a plain file and
    // as an archive, and read for the card; whatever the outcome, it is an answer or one of our failures.
    void fuzzFindings()
    {
        // Every file in the fuzz folder is tried. Any exception other than an ELirvelError escapes
        // and fails the test.
        QDirIterator it(QString::fromStdString(TestData("fuzz")), QDir::Files);
        int count = 0;
        while (it.hasNext()) {
            const std::string content = ReadTestFile(it.next().toStdString());
            for (const char* name : {"fuzz.fb2", "fuzz.zip"}) {
                const std::string path = Path(name);
                WriteTestFile(path, content);
                std::unique_ptr<TXmlDocument> doc;
                // A failure is allowed, but it must leave no document behind.
                try {
                    Open(path, doc);
                } catch (const ELirvelError&) {
                    QVERIFY(!doc);
                }
                // The card reads the same file for its annotation, publisher line and cover.
                TBookItem book;
                book.File.FileName = path;
                try {
                    // LoadDescription may fail the same way, but then DescriptionLoaded must stay
                    // false.
                    book.LoadDescription();
                } catch (const ELirvelError&) {
                    QVERIFY(!book.DescriptionLoaded);
                }
            }
            ++count;
        }
        // Stops an empty or missing folder from passing with no input tried.
        QVERIFY(count > 0);
    }
};

// Creates a core application without a GUI, then runs the slots.
QTEST_GUILESS_MAIN(TestBookFile)
#include "test_book_file.moc"
