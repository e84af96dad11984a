/*
 * Tests how a book record reads the description of an FB2 file into its annotation text, publisher
 * line and cover picture, and tests the Base64 decoder and cover loader used on the way. Helpers
 * in the anonymous namespace build FB2 text, encode pictures in several formats, and forge headers
 * that claim huge sizes. Each test writes a fresh file into a temporary directory, calls
 * LoadDescription, and checks Annotation, Publisher, CoverPicture and DescriptionLoaded. A shared
 * TGlobals supplies the host's placeholder picture and the box that covers are scaled into.
 * initTestCase must run before any test to create it, and init clears the box before every test.
 */
#include "books/lirvel_book_item.h"
#include "testglobals.h"
#include "testsupport.h"
#include "util/lirvel_errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// What a book's CoverPicture should be after the description was read.
enum TCover
{
    // Placeholder means the cover equals the host's placeholder picture, Empty means a null image,
    // and Picture means a decoded image whose size the test row gives.
    Placeholder,
    Empty,
    Picture
};

// Wraps the parts into a whole FB2 document. genre and book-title always come first in title-info
// and titleInfo follows them. publishInfo sits after title-info inside description, and binaries
// are children of the root after body. The l and xlink prefixes are bound to the same namespace,
// so the rows can show which written prefix the reader follows.
std::string Fb2(const std::string& titleInfo, const std::string& publishInfo = "",
                const std::string& binaries = "", const std::string& body = "<section><p>x</p></section>")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
           "<description>\n <title-info>\n  <genre>sf</genre>\n  <book-title>T</book-title>\n" +
           titleInfo + "\n </title-info>\n" + publishInfo + "\n</description>\n<body>" + body + "</body>\n" +
           binaries + "\n</FictionBook>\n";
}

std::string Annotation(const std::string& inner)
{
    return "<annotation>" + inner + "</annotation>";
}

// The reference is written exactly as given; callers add the leading '#' themselves when they want
// it.
std::string Cover(const std::string& href)
{
    return "<coverpage><image l:href=\"" + href + "\"/></coverpage>";
}

// The id carries no '#', so it matches a Cover reference only once the reader drops that
// reference's first character.
std::string Binary(const std::string& id, const std::string& base64)
{
    // The content type says JPEG whatever the bytes are: it is never believed.
    return "<binary id=\"" + id + "\" content-type=\"image/jpeg\">" + base64 + "</binary>\n";
}

// Fills a picture of the given size with one colour and encodes it in the named format into
// memory. It throws when the toolkit cannot write that format, so a row fails loudly instead of
// building a book without its binary.
QByteArray ImageBytes(const char* format, QSize size, QImage::Format pixels = QImage::Format_RGB32)
{
    QImage image(size, pixels);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why bytes holds the whole encoded file once
    // save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("cannot write a picture as ") + format);
    return bytes;
}

// Standard alphabet with '=' padding, all on one line.
std::string Base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

std::string Base64(const char* format, QSize size)
{
    return Base64(ImageBytes(format, size));
}

// The toolkit writes no GIF: one pixel, written by hand.
const QByteArray OnePixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                             "!\xF9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                             "\x02\x02\x44\x01\x00;",
                             43);

// As books are often written: lines of 76 characters, each indented.
std::string Base64Lines(const QByteArray& bytes)
{
    // A 100-character text becomes two lines of 76 and 24 characters. Each line is led by CR LF,
    // four blanks and a tab, so the decoder has to skip all three kinds of whitespace.
    const std::string text = Base64(bytes);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); i += 76)
        lines += "\r\n    \t" + text.substr(i, 76);
    return lines + "\r\n";
}

// Writes the low size bytes of value at offset at, most significant byte first. For example, value
// 300 with size 2 writes 0x01 and then 0x2C.
void PutBigEndian(QByteArray& bytes, qsizetype at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFF);
}

// Computes the bitwise CRC-32 with the reflected polynomial that PNG chunks use: start at all
// ones, fold in each byte low bit first, and invert at the end. It lets a forged header keep a
// valid checksum, so only its claimed size is wrong.
std::uint32_t Crc32(const char* data, qsizetype size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims a picture of width × height.
QByteArray PngClaiming(std::uint32_t width, std::uint32_t height)
{
    // The real picture is only 8 x 8, so it stays tiny whatever the header is made to claim.
    QByteArray png = ImageBytes("PNG", QSize(8, 8));
    // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC (4).
    PutBigEndian(png, 16, width, 4);
    PutBigEndian(png, 20, height, 4);
    // The CRC covers the chunk type and the 13 data bytes, which are 17 bytes starting at offset
    // 12. It is stored right after them, at 12 + 17 = 29.
    PutBigEndian(png, 29, Crc32(png.constData() + 12, 17), 4);
    return png;
}

// A small JPEG whose frame header claims a picture of width × height.
QByteArray JpegClaiming(std::uint16_t width, std::uint16_t height)
{
    QByteArray jpeg = ImageBytes("JPEG", QSize(16, 16));
    // Only a baseline frame header (FF C0) is searched for. Any other frame kind makes the helper
    // throw instead of returning an unchanged picture that a row would wrongly accept.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        throw std::runtime_error("no baseline frame header");
    // Marker (2), length (2), precision (1), height (2), width (2).
    PutBigEndian(jpeg, sof + 5, height, 2);
    PutBigEndian(jpeg, sof + 7, width, 2);
    return jpeg;
}

// Russian letters and ASCII in the Windows-1251 code page.
std::string ToCp1251(const QString& text)
{
    // ASCII passes through unchanged. А..я (U+0410..U+044F) map in order onto 0xC0..0xFF, so
    // U+0416 becomes 0xC6. Ё and ё have their own places, and any other character throws, so a
    // test text can never silently lose a letter.
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += static_cast<char>(u);
        else if (u >= 0x410 && u <= 0x44F)
            out += static_cast<char>(0xC0 + (u - 0x410));
        else if (u == 0x401)
            out += '\xA8';
        else if (u == 0x451)
            out += '\xB8';
        else
            throw std::runtime_error("not in the test's code page");
    }
    return out;
}

// Reads the bytes as UTF-8, so Cyrillic produced by the helpers and by the reader compares
// correctly with QString literals.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

class TestDescription : public QObject
{
    Q_OBJECT

  private:
    // Holds every book file written by the tests; the directory goes away with the test object.
    QTemporaryDir FDir;
    // Raised before each use, so the books of one run are named book1, book2, and so on, and no
    // two records share a file.
    int FCount = 0;
    // Created in initTestCase and reset in cleanupTestCase. init and PlaceholderPicture
    // dereference it, so they work only between those two calls.
    std::unique_ptr<TGlobals> FGlobals;

    // With FCount at 2 and the default extension, the next call returns the path of book3.fb2
    // inside FDir.
    std::string NewPath(const std::string& ext = ".fb2")
    {
        return FDir.filePath(QString("book%1").arg(++FCount)).toStdString() + ext;
    }

    // A record for a book file with this content, not read yet.
    std::unique_ptr<TBookItem> BookFor(const std::string& content, const std::string& ext = ".fb2")
    {
        // The record starts unread, with only its file name set. The file is written afterwards so
        // that a later LoadDescription finds it.
        auto book = std::make_unique<TBookItem>();
        book->File.FileName = NewPath(ext);
        WriteTestFile(book->File.FileName, content);
        return book;
    }

    // Builds the file and reads it in one step, for tests that never need to touch the record
    // before the read.
    std::unique_ptr<TBookItem> Loaded(const std::string& content)
    {
        auto book = BookFor(content);
        book->LoadDescription();
        return book;
    }

    // The picture a book gets when it has no usable cover while the host is set. Tests compare it
    // pixel for pixel.
    const QImage& PlaceholderPicture() const { return FGlobals->Host.Placeholder; }

  private slots:
    void initTestCase()
    {
        // Every test writes into FDir, so a directory that could not be created stops the run
        // here.
        QVERIFY(FDir.isValid());
        FGlobals = std::make_unique<TGlobals>();
        // Told apart from any cover of the tests by its size and colour.
        FGlobals->Host.Placeholder = QImage(174, 250, QImage::Format_RGB32);
        FGlobals->Host.Placeholder.fill(Qt::magenta);
        // Rows for these four formats expect a decoded picture, so a missing image plugin shows up
        // here as the cause rather than as many cover failures.
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const char* format : {"jpeg", "png", "gif", "bmp"})
            QVERIFY2(formats.contains(format), format);
    }

    // Box is the size covers are scaled into. coverScaledToBox sets it per row, and resetting it
    // here keeps one row's box from carrying into the next test.
    void init() { FGlobals->Host.Box = QSize(); }

    // Drops the globals before the test object and its directory are destroyed.
    void cleanupTestCase() { FGlobals.reset(); }

    // Each row is the inside of an annotation element. Paragraph-like elements become lines joined
    // by CR LF, inline elements add their text to the current line, and whitespace lying between
    // block elements is dropped.
    void annotation_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("expected");

        QTest::newRow("three paragraphs, blanks and empty-line between them")
            << "\n  <p>Первый</p>\n  <empty-line/>\n  <p>Второй</p> <empty-line/> <p>Третий</p>\n"
            << "Первый\r\nВторой\r\nТретий";
        QTest::newRow("inline element in the middle")
            << "<p>Роман <emphasis>Война и мир</emphasis> о войне</p>"
            << "Роман Война и мир о войне";
        QTest::newRow("inline element at the start of a later paragraph")
            << "<p>А</p><p><strong>Жирный</strong> текст</p>"
            << "А\r\nЖирный текст";
        QTest::newRow("paragraph of one inline element first") << "<p><strong>Начало</strong></p><p>Б</p>"
                                                               << "Начало\r\nБ";
        QTest::newRow("inline element at the end") << "<p>Текст <emphasis>конец</emphasis></p>"
                                                   << "Текст конец";
        QTest::newRow("blanks between inline elements")
            << "<p>Роман <emphasis>Война</emphasis> <strong>и мир</strong></p>"
            << "Роман Война и мир";
        // A character reference for a blank is text inside the paragraph, so it is kept just like
        // a literal blank.
        QTest::newRow("blank written as a reference between inline elements")
            << "<p>Роман <emphasis>Война</emphasis>&#32;<strong>и мир</strong></p>"
            << "Роман Война и мир";
        QTest::newRow("inline elements nested")
            << "<p>а <emphasis>б <strong>в</strong> <a l:href=\"#n\">г</a></emphasis> д</p>"
            << "а б в г д";
        // Inside poem, the title, epigraph, each v, text-author and date each give a line. Inside
        // cite, p, subtitle and text-author do the same.
        QTest::newRow("poem, stanza and cite give a line per paragraph")
            << "<p>Вступление</p>\n<poem>\n <title><p>Стихи</p></title>\n "
               "<epigraph><p>Эпиграф</p></epigraph>\n"
               " <stanza>\n  <v>Строка один</v>\n  <v>Строка <emphasis>два</emphasis></v>\n </stanza>\n"
               " <stanza><v>Три</v></stanza>\n <text-author>Поэт</text-author>\n <date>1900</date>\n</poem>\n"
               "<cite><p>Цитата</p><subtitle>Подзаголовок</subtitle><text-author>Кто-то</text-author></cite>"
            << "Вступление\r\nСтихи\r\nЭпиграф\r\nСтрока один\r\nСтрока два\r\nТри\r\nПоэт\r\n1900\r\n"
               "Цитата\r\nПодзаголовок\r\nКто-то";
        // Each th and td is a line of its own, even within one tr. Inline elements inside a cell
        // stay on the cell's line.
        QTest::newRow("table cells") << "<table><tr><th>Год</th><th>Тираж</th></tr><tr><td>2005</"
                                        "td><td><strong>10</strong> тыс.</td></tr>"
                                        "</table>"
                                     << "Год\r\nТираж\r\n2005\r\n10 тыс.";
        // Empty elements, a blank-only paragraph, an image and empty containers add neither text
        // nor an empty line.
        QTest::newRow("elements without content add nothing")
            << "<p>А</p><empty-line/><p/><p></p><p>  </p><image "
               "l:href=\"#x.png\"/><cite/><poem><stanza/></poem>"
               "<p>Б</p>"
            << "А\r\nБ";
        // A paragraph holding only a picture gives no text, and no empty line is left before Б.
        QTest::newRow("paragraph with only a picture as the first line leaves no mark")
            << "<p><image l:href=\"#x.png\"/></p><p>Б</p>"
            << "Б";
        // Text lying directly in annotation, outside any element, is dropped, as the result shows.
        QTest::newRow("text straight in the annotation adds nothing") << "Просто текст<p>А</p>хвост"
                                                                      << "А";
        QTest::newRow("comments are no text") << "<!-- о книге --><p>А<!-- заметка --> Б</p>"
                                              << "А Б";
        QTest::newRow("references and CDATA read as text")
            << "<p>&lt;Тег&gt; &amp; <![CDATA[<b>сырой</b>]]></p>"
            << "<Тег> & <b>сырой</b>";
        // Only whitespace between elements is dropped. Blanks and a tab inside a paragraph are
        // kept exactly as written.
        QTest::newRow("text not trimmed inside a paragraph") << "<p> а </p><p>б\tв</p>"
                                                             << " а \r\nб\tв";
        // div and a prefixed fb:p each start a line of their own. The b inside div adds its text
        // to the div's line.
        QTest::newRow("element of another name is a line of its own")
            << "<div>Один <b>два</b></div><fb:p xmlns:fb=\"urn:x\">Три</fb:p>"
            << "Один два\r\nТри";
        QTest::newRow("empty annotation") << ""
                                          << "";
    }

    // DescriptionLoaded is checked first, because only a read that succeeded makes the text
    // meaningful.
    void annotation()
    {
        QFETCH(QString, inner);
        QFETCH(QString, expected);
        const auto book = Loaded(Fb2(Annotation(inner.toStdString())));
        QVERIFY(book->DescriptionLoaded);
        QCOMPARE(Q(book->Annotation), expected);
    }

    // The last annotation of the title-info is the one read; one elsewhere is not.
    void annotationFound_data()
    {
        QTest::addColumn<QString>("titleInfo");
        QTest::addColumn<QString>("otherParts");
        QTest::addColumn<QString>("expected");
        // A later annotation replaces the earlier one instead of being appended to it.
        QTest::newRow("last of two")
            << "<annotation><p>Раз</p></annotation><annotation><p>Два</p></annotation>"
            << ""
            << "Два";
        // Annotations outside title-info are never read, so Annotation keeps its initial empty
        // value.
        QTest::newRow("in publish-info and src-title-info only")
            << ""
            << "<publish-info><annotation><p>Нет</p></annotation></publish-info>"
               "<src-title-info><annotation><p>Нет</p></annotation></src-title-info>"
            << "";
        // Element names are matched with their letter case, so Annotation is not an annotation.
        QTest::newRow("name in another letter case") << "<Annotation><p>Нет</p></Annotation>"
                                                     << ""
                                                     << "";
    }

    void annotationFound()
    {
        QFETCH(QString, titleInfo);
        QFETCH(QString, otherParts);
        QFETCH(QString, expected);
        const auto book = Loaded(Fb2(titleInfo.toStdString(), otherParts.toStdString()));
        QCOMPARE(Q(book->Annotation), expected);
    }

    // Publisher is joined as "publisher, city year, ISBN n". A comma comes before city and before
    // "ISBN" only when something precedes them, and a blank comes before the year. An ISBN alone
    // has no "ISBN" prefix. The "all four" row lists the elements as year, isbn, city, publisher,
    // yet the result keeps the fixed order.
    void publisher_data()
    {
        QTest::addColumn<QString>("publishInfo");
        QTest::addColumn<QString>("expected");

        const QString p = "<publisher>АСТ</publisher>";
        const QString c = "<city>Москва</city>";
        const QString y = "<year>2005</year>";
        const QString i = "<isbn>5-17-000000-0</isbn>";
        QTest::newRow("all four") << y + i + c + p << "АСТ, Москва 2005, ISBN 5-17-000000-0";
        QTest::newRow("city and year") << c + y << "Москва 2005";
        QTest::newRow("year only") << y << "2005";
        QTest::newRow("city only") << c << "Москва";
        QTest::newRow("ISBN only") << i << "5-17-000000-0";
        QTest::newRow("none of the four") << "<book-name>Книга</book-name>"
                                          << "";
        QTest::newRow("publisher and ISBN") << p + i << "АСТ, ISBN 5-17-000000-0";
        QTest::newRow("publisher and year") << p + y << "АСТ 2005";
        QTest::newRow("publisher and city") << p + c << "АСТ, Москва";
        QTest::newRow("city and ISBN") << c + i << "Москва, ISBN 5-17-000000-0";
        QTest::newRow("year and ISBN") << y + i << "2005, ISBN 5-17-000000-0";
        // Empty and blank-only elements are treated as absent, so only the year is left.
        QTest::newRow("empty elements count as missing") << "<publisher/><city></city>" + y + "<isbn> </isbn>"
                                                         << "2005";
        // A later publisher replaces the earlier one.
        QTest::newRow("last of two publishers")
            << "<publisher>Первое</publisher><publisher>Второе</publisher>"
            << "Второе";
        QTest::newRow("names in another letter case are not read")
            << "<Publisher>АСТ</Publisher><CITY>Москва</CITY>" + y << "2005";
    }

    void publisher()
    {
        QFETCH(QString, publishInfo);
        QFETCH(QString, expected);
        // Only publish-info carries data here; title-info has just its genre and title.
        const auto book = Loaded(Fb2("", "<publish-info>" + publishInfo.toStdString() + "</publish-info>"));
        QCOMPARE(Q(book->Publisher), expected);
    }

    // Without the parts a record keeps what it had; the cover becomes the placeholder.
    void missingPartsKeepValues()
    {
        // The misspelled publish-info-x hides the publisher, and the empty coverpage holds no
        // image.
        auto book =
            BookFor(Fb2("<coverpage/>", "<publish-info-x><publisher>Нет</publisher></publish-info-x>"));
        book->Annotation = "прежняя";
        book->Publisher = "прежний";
        book->LoadDescription();
        QVERIFY(book->DescriptionLoaded);
        QCOMPARE(Q(book->Annotation), QString("прежняя"));
        QCOMPARE(Q(book->Publisher), QString("прежний"));
        // Unlike the text fields, the cover is set to the placeholder even though nothing was
        // found.
        QCOMPARE(book->CoverPicture, PlaceholderPicture());
    }

    // The size column is checked only for Picture rows; the other rows pass an empty size.
    void cover_data()
    {
        QTest::addColumn<QString>("coverpage");
        QTest::addColumn<QString>("binaries");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QSize>("size");

        // The expected sizes show that a 30 x 40 picture is held unscaled in the box that init
        // leaves.
        const QSize s(30, 40);
        const QSize none;
        const std::string jpg = Base64("JPEG", s);
        const std::string png = Base64("PNG", s);

        QTest::newRow("JPEG") << Q(Cover("#cover.jpg")) << Q(Binary("cover.jpg", jpg)) << int(Picture) << s;
        QTest::newRow("PNG") << Q(Cover("#cover.png")) << Q(Binary("cover.png", png)) << int(Picture) << s;
        QTest::newRow("GIF") << Q(Cover("#c.gif")) << Q(Binary("c.gif", Base64(OnePixelGif))) << int(Picture)
                             << QSize(1, 1);
        QTest::newRow("BMP") << Q(Cover("#c.bmp")) << Q(Binary("c.bmp", Base64("BMP", s))) << int(Picture)
                             << s;
        QTest::newRow("id with the extension jpeg")
            << Q(Cover("#cover.jpeg")) << Q(Binary("cover.jpeg", jpg)) << int(Picture) << s;
        QTest::newRow("id without extension")
            << Q(Cover("#cover")) << Q(Binary("cover", png)) << int(Picture) << s;
        // The picture is recognised from its bytes, not from the id's extension or the content
        // type.
        QTest::newRow("PNG bytes under a .jpg id")
            << Q(Cover("#cover.jpg")) << Q(Binary("cover.jpg", png)) << int(Picture) << s;
        QTest::newRow("id in capitals")
            << Q(Cover("#Cover.PNG")) << Q(Binary("Cover.PNG", png)) << int(Picture) << s;
        // The reference names cover.jpg but the binary's id is Cover.jpg, so nothing matches and
        // the placeholder stays.
        QTest::newRow("id compared with letter case")
            << Q(Cover("#cover.jpg")) << Q(Binary("Cover.jpg", jpg)) << int(Placeholder) << none;
        // Although Fb2 binds l and xlink to the same namespace, only an attribute written as
        // l:href is followed.
        QTest::newRow("xlink:href instead of l:href")
            << "<coverpage><image xlink:href=\"#cover.jpg\"/></coverpage>" << Q(Binary("cover.jpg", jpg))
            << int(Placeholder) << none;
        QTest::newRow("href without prefix") << "<coverpage><image href=\"#cover.jpg\"/></coverpage>"
                                             << Q(Binary("cover.jpg", jpg)) << int(Placeholder) << none;
        // The reference loses its first character without that character being checked for '#', so
        // "xcover.jpg" finds cover.jpg.
        QTest::newRow("first character dropped whatever it is")
            << Q(Cover("xcover.jpg")) << Q(Binary("cover.jpg", jpg)) << int(Picture) << s;
        // № is one character but three UTF-8 bytes. The whole character has to be removed for the
        // rest to match the id.
        QTest::newRow("first character dropped whole, not a byte of it")
            << Q(Cover("№cover.jpg")) << Q(Binary("cover.jpg", jpg)) << int(Picture) << s;
        // Two images in one coverpage: the later reference decides, so the 20 x 20 picture is
        // loaded.
        QTest::newRow("last of two images")
            << "<coverpage><image l:href=\"#a.png\"/><image l:href=\"#b.png\"/></coverpage>"
            << Q(Binary("a.png", Base64("PNG", QSize(10, 10))) +
                 Binary("b.png", Base64("PNG", QSize(20, 20))))
            << int(Picture) << QSize(20, 20);
        // The last binary with the matching id wins, even with an unrelated binary between the
        // two.
        QTest::newRow("last of two binaries with the id")
            << Q(Cover("#c.png"))
            << Q(Binary("c.png", Base64("PNG", QSize(10, 10))) + Binary("other.png", png) +
                 Binary("c.png", Base64("PNG", QSize(20, 20))))
            << int(Picture) << QSize(20, 20);
        // The later, empty binary with the same id wins, and an empty binary leaves the
        // placeholder rather than a null picture.
        QTest::newRow("last of two binaries with the id is empty")
            << Q(Cover("#c.png")) << Q(Binary("c.png", png) + "<binary id=\"c.png\"/>") << int(Placeholder)
            << none;
        QTest::newRow("Base64 in lines of 76 with blanks")
            << Q(Cover("#c.jpg")) << Q(Binary("c.jpg", Base64Lines(ImageBytes("JPEG", QSize(300, 200)))))
            << int(Picture) << QSize(300, 200);
        // Bytes that decode but form no picture give a null cover (Empty). A missing or empty
        // binary gives the placeholder instead.
        QTest::newRow("bytes that are no picture")
            << Q(Cover("#c.jpg")) << Q(Binary("c.jpg", Base64(QByteArray("Это не картинка, а текст."))))
            << int(Empty) << none;
        QTest::newRow("JPEG cut short")
            << Q(Cover("#c.jpg")) << Q(Binary("c.jpg", Base64(ImageBytes("JPEG", s).left(20)))) << int(Empty)
            << none;
        QTest::newRow("empty binary")
            << Q(Cover("#c.jpg")) << "<binary id=\"c.jpg\"></binary>" << int(Placeholder) << none;
        QTest::newRow("binary of blanks")
            << Q(Cover("#c.jpg")) << "<binary id=\"c.jpg\">\n  \n</binary>" << int(Placeholder) << none;
        QTest::newRow("no binary with the id")
            << Q(Cover("#c.jpg")) << Q(Binary("d.jpg", jpg)) << int(Placeholder) << none;
        // Only binaries that are direct children of the root are looked at.
        QTest::newRow("binary not a child of the root")
            << Q(Cover("#c.jpg")) << "<x>" + Q(Binary("c.jpg", jpg)) + "</x>" << int(Placeholder) << none;
        // Cover("#") leaves an empty id once its first character is dropped, and a binary without
        // an id does not match it.
        QTest::newRow("binary without id")
            << Q(Cover("#")) << "<binary>" + Q(jpg) + "</binary>" << int(Placeholder) << none;
        QTest::newRow("image without reference")
            << "<coverpage><image/></coverpage>" << Q(Binary("c.jpg", jpg)) << int(Placeholder) << none;
        QTest::newRow("coverpage without image")
            << "<coverpage/>" << Q(Binary("c.jpg", jpg)) << int(Placeholder) << none;
        QTest::newRow("no coverpage") << "" << Q(Binary("c.jpg", jpg)) << int(Placeholder) << none;
    }

    // expected arrives as an int and is compared against the enumerators; the default branch
    // handles Picture.
    void cover()
    {
        QFETCH(QString, coverpage);
        QFETCH(QString, binaries);
        QFETCH(int, expected);
        QFETCH(QSize, size);
        const auto book = Loaded(Fb2(coverpage.toStdString(), "", binaries.toStdString()));
        QVERIFY(book->DescriptionLoaded);
        switch (expected) {
        case Placeholder:
            QCOMPARE(book->CoverPicture, PlaceholderPicture());
            break;
        case Empty:
            QVERIFY(book->CoverPicture.isNull());
            break;
        default:
            QVERIFY(!book->CoverPicture.isNull());
            QCOMPARE(book->CoverPicture.size(), size);
            break;
        }
    }

    // Without a window the placeholder is no picture at all.
    void windowlessPlaceholder()
    {
        // Without a host there is no placeholder, so a book without a cover gets a null picture.
        // The host is restored before any check, so a failed QVERIFY cannot leave later tests
        // without one.
        SetAppHost(nullptr);
        const auto book = Loaded(Fb2(""));
        SetAppHost(&FGlobals->Host);
        QVERIFY(book->DescriptionLoaded);
        QVERIFY(book->CoverPicture.isNull());
    }

    // A cover larger than the box is held scaled down into it, proportions kept; others as they are.
    void coverScaledToBox_data()
    {
        // The scale factor is the smaller of box/picture on each side. 300 x 600 into 200 x 100
        // takes 100/600 = 1/6, giving 50 x 100. 800 x 300 takes 200/800 = 1/4, giving 200 x 75.
        // 400 x 400 takes 1/4, giving 100 x 100.
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("JPEG taller than the box")
            << QByteArray("JPEG") << QSize(200, 100) << QSize(300, 600) << QSize(50, 100);
        QTest::newRow("PNG wider than the box")
            << QByteArray("PNG") << QSize(200, 100) << QSize(800, 300) << QSize(200, 75);
        QTest::newRow("BMP too large both ways")
            << QByteArray("BMP") << QSize(200, 100) << QSize(400, 400) << QSize(100, 100);
        QTest::newRow("smaller than the box")
            << QByteArray("JPEG") << QSize(200, 100) << QSize(150, 90) << QSize(150, 90);
        // A picture that fits the box exactly, or is smaller, is kept at its own size.
        QTest::newRow("exactly the box")
            << QByteArray("PNG") << QSize(200, 100) << QSize(200, 100) << QSize(200, 100);
        // Scaled by 200/2000, the height would become 0.1 of a pixel. It is held at 1 instead of
        // vanishing.
        QTest::newRow("a sliver keeps one pixel")
            << QByteArray("PNG") << QSize(200, 100) << QSize(2000, 1) << QSize(200, 1);
        // An empty Box is what init leaves. The row expects 4000 x 6000 scaled by 0.18 to 720 x
        // 1080, which keeps the 2:3 proportion.
        QTest::newRow("4000 x 6000 JPEG in the windowless box")
            << QByteArray("JPEG") << QSize() << QSize(4000, 6000) << QSize(720, 1080);
    }

    void coverScaledToBox()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, box);
        QFETCH(QSize, picture);
        QFETCH(QSize, expected);
        FGlobals->Host.Box = box;
        // Grayscale uses one byte per pixel, a quarter of RGB32, which keeps the 4000 x 6000
        // source picture small.
        const std::string base64 = Base64(ImageBytes(format.constData(), picture, QImage::Format_Grayscale8));
        // The id "c" has no extension, so the format can only come from the bytes.
        const auto book = Loaded(Fb2(Cover("#c"), "", Binary("c", base64)));
        QCOMPARE(book->CoverPicture.size(), expected);
    }

    // A header may claim any size: such a picture is not read at all, rather than costing gigabytes
    // or the time of decoding them.
    void hugeClaimedCover_data()
    {
        // Each picture is really 8 x 8 or 16 x 16; only its header is changed. A header of 100000
        // x 100000 claims 10^10 pixels.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PNG of 100000 x 100000") << PngClaiming(100000, 100000);
        QTest::newRow("JPEG of 60000 x 60000") << JpegClaiming(60000, 60000);
        // Only the width is extreme here, yet such a picture is still refused.
        QTest::newRow("JPEG of 65000 x 5000") << JpegClaiming(65000, 5000);
    }

    void hugeClaimedCover()
    {
        QFETCH(QByteArray, bytes);
        const auto book = Loaded(Fb2(Cover("#c"), "", Binary("c", Base64(bytes))));
        QVERIFY(book->DescriptionLoaded);
        // A refused picture gives a null cover, not the placeholder.
        QVERIFY(book->CoverPicture.isNull());
    }

    // A failed load leaves the picture the record has; a good one replaces it.
    void loadCoverKeepsPictureOnFailure()
    {
        // LoadCover is called directly with Base64 text, without any file.
        TBookItem book;
        QImage before(5, 5, QImage::Format_RGB32);
        before.fill(Qt::yellow);
        book.CoverPicture = before;
        // Undecodable bytes and empty text both leave the earlier picture in place; only a decoded
        // picture replaces it.
        LoadCover(book, Base64(QByteArray("no picture")));
        QCOMPARE(book.CoverPicture, before);
        LoadCover(book, "");
        QCOMPARE(book.CoverPicture, before);
        LoadCover(book, Base64("PNG", QSize(7, 9)));
        QCOMPARE(book.CoverPicture.size(), QSize(7, 9));
    }

    void decodeBase64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("padded") << QByteArray("SGVsbG8=") << QByteArray("Hello");
        // Padding may be missing: seven characters hold 42 bits, which give five whole bytes.
        QTest::newRow("without padding") << QByteArray("SGVsbG8") << QByteArray("Hello");
        // CR, LF, blanks and tabs may appear anywhere, even before the padding.
        QTest::newRow("line breaks, blanks and tabs skipped")
            << QByteArray("\r\n  SGV\tsb\n G8\r\n=\r\n") << QByteArray("Hello");
        // Any character outside A-Z, a-z, 0-9, + and / is skipped rather than treated as an error.
        QTest::newRow("characters outside the alphabet skipped")
            << QByteArray("S*G!V@s#b%G^8=") << QByteArray("Hello");
        // '-' and '_' are skipped like any other foreign character, so the remaining characters
        // still decode to Hello.
        QTest::newRow("the URL alphabet is not this one") << QByteArray("SG-V_sbG8=") << QByteArray("Hello");
        // Bytes above 0x7F, including a UTF-8 pair, are skipped one by one.
        QTest::newRow("bytes above ASCII skipped") << QByteArray("SGVs\xD0\x96\xFF"
                                                                 "bG8=")
                                                   << QByteArray("Hello");
        // Nine characters: the first eight give six bytes, and the ninth alone holds only 6 bits,
        // less than a byte, so it adds nothing.
        QTest::newRow("a lone last character gives no byte")
            << QByteArray("SGVsbG8hI") << QByteArray("Hello!");
        // Each padded piece decodes on its own and the results are joined. If '=' were skipped
        // like other characters, the bits of the later pieces would shift and the text would come
        // out wrong.
        QTest::newRow("pieces padded apart and joined")
            << QByteArray("SGk=IA==dGhlcmU=") << QByteArray("Hi there");
        // 64 characters carry 64 x 6 = 384 bits, which make 48 bytes, with each value from 0 to 63
        // appearing once in order.
        QTest::newRow("all 64 characters")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
            << QByteArray::fromHex("00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc"
                                   "31cb3d35db7e39ebbf3dfbf");
        // Zero and high bytes come through unchanged.
        QTest::newRow("binary bytes") << QByteArray("AP8Agw==") << QByteArray("\x00\xFF\x00\x83", 4);
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("nothing of the alphabet") << QByteArray("!!== \n") << QByteArray("");
    }

    void decodeBase64()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        // The buffer is passed unopened. The decoder has to leave it open and rewound to 0 so the
        // caller can read at once.
        QBuffer stream;
        DecodeBase64(stream, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QVERIFY(stream.isOpen());
        QCOMPARE(stream.pos(), 0);
        QCOMPARE(stream.readAll(), expected);
    }

    // A stream that held something before holds the decoded bytes only, from its start.
    void decodeBase64IntoUsedStream()
    {
        // The earlier write leaves the position at the end of the longer text. The decoder has to
        // drop that content and rewind, so nothing of it survives after "Hi".
        QBuffer stream;
        QVERIFY(stream.open(QIODevice::ReadWrite));
        stream.write("a much longer text than the result");
        DecodeBase64(stream, "SGk=");
        QVERIFY(stream.isOpen());
        QCOMPARE(stream.pos(), 0);
        QCOMPARE(stream.readAll(), QByteArray("Hi"));
    }

    // The file is read once per record: later calls neither reopen nor refresh it.
    void readOnce()
    {
        // One file carries all three parts, so the test can show that none of them is refreshed.
        auto book = BookFor(Fb2(Annotation("<p>Первая</p>") + Cover("#c"),
                                "<publish-info><year>2001</year></publish-info>",
                                Binary("c", Base64("PNG", QSize(12, 13)))));
        book->LoadDescription();
        QVERIFY(book->DescriptionLoaded);
        QCOMPARE(Q(book->Annotation), QString("Первая"));
        QCOMPARE(Q(book->Publisher), QString("2001"));
        QCOMPARE(book->CoverPicture.size(), QSize(12, 13));

        // The rewritten file has other values and no cover at all, yet the second call keeps
        // everything from the first read.
        WriteTestFile(book->File.FileName,
                      Fb2(Annotation("<p>Вторая</p>"), "<publish-info><year>2002</year></publish-info>"));
        book->LoadDescription();
        QCOMPARE(Q(book->Annotation), QString("Первая"));
        QCOMPARE(Q(book->Publisher), QString("2001"));
        QCOMPARE(book->CoverPicture.size(), QSize(12, 13));

        // As missingFileFails shows, LoadDescription throws for a file that is missing.
        QVERIFY(QFile::remove(Q(book->File.FileName)));
        book->LoadDescription(); // would fail if it opened the file again
        QCOMPARE(Q(book->Annotation), QString("Первая"));
    }

    // Read once also when the cover failed: the flag is set as soon as the file opened.
    void readOnceWhateverFollows()
    {
        // The cover fails to decode, yet DescriptionLoaded is still set, and the later rewrite
        // with a good JPEG is ignored.
        auto book = BookFor(Fb2(Cover("#c.jpg"), "", Binary("c.jpg", Base64(QByteArray("no picture")))));
        book->LoadDescription();
        QVERIFY(book->DescriptionLoaded);
        QVERIFY(book->CoverPicture.isNull());
        WriteTestFile(book->File.FileName,
                      Fb2(Cover("#c.jpg"), "", Binary("c.jpg", Base64("JPEG", QSize(8, 8)))));
        book->LoadDescription();
        QVERIFY(book->CoverPicture.isNull());
    }

    // A file that is no FB2 document changes nothing and is tried again at the next call.
    void notFb2RetriedUntilFixed_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("another root") << "<html><description><title-info><annotation><p>Нет</p></annotation>"
                                         "</title-info></description></html>";
        // The root's local name matches, but its prefix and namespace make it some other element
        // than FictionBook.
        QTest::newRow("prefixed root")
            << "<fb:FictionBook xmlns:fb=\"urn:x\"><description><title-info><annotation><p>Нет</p>"
               "</annotation></title-info></description></fb:FictionBook>";
        // The first 200 characters end inside the document, so the XML is not well formed.
        QTest::newRow("malformed") << Q(Fb2(Annotation("<p>Нет</p>")).substr(0, 200));
        // A file of zero bytes is treated like any other non-FB2 file.
        QTest::newRow("empty file") << "";
    }

    void notFb2RetriedUntilFixed()
    {
        QFETCH(QString, content);
        auto book = BookFor(content.toStdString());
        book->LoadDescription();
        // Nothing on the record changes, and the flag stays clear so that the next call reads the
        // file again.
        QVERIFY(!book->DescriptionLoaded);
        QVERIFY(book->Annotation.empty());
        QVERIFY(book->Publisher.empty());
        QVERIFY(book->CoverPicture.isNull());

        WriteTestFile(book->File.FileName,
                      Fb2(Annotation("<p>Есть</p>"), "<publish-info><year>2005</year></publish-info>"));
        book->LoadDescription();
        QVERIFY(book->DescriptionLoaded);
        QCOMPARE(Q(book->Annotation), QString("Есть"));
        QCOMPARE(Q(book->Publisher), QString("2005"));
        // Once the read succeeds, the missing coverpage gives the placeholder.
        QCOMPARE(book->CoverPicture, PlaceholderPicture());
    }

    // A file that cannot be read at all fails with the reader's failure and leaves the record
    // unread; once the file is back, the next call reads it.
    void missingFileFails_data()
    {
        QTest::addColumn<bool>("zipped");
        QTest::newRow("plain book") << false;
        QTest::newRow("zipped book") << true;
    }

    // A failure counts only when the error kind matches the file kind: a missing zip has to raise
    // EArchiveError and a missing plain book EFileError. No exception, or the other kind, leaves
    // failed false.
    void missingFileFails()
    {
        QFETCH(bool, zipped);
        TBookItem book;
        book.File.FileName = NewPath(zipped ? ".fb2.zip" : ".fb2");
        bool failed = false;
        try {
            book.LoadDescription();
        } catch (const EArchiveError&) {
            failed = zipped;
        } catch (const EFileError&) {
            failed = !zipped;
        }
        QVERIFY(failed);
        QVERIFY(!book.DescriptionLoaded);
        QVERIFY(book.Annotation.empty());
        QVERIFY(book.Publisher.empty());
        QVERIFY(book.CoverPicture.isNull());

        const std::string content = Fb2(Annotation("<p>Вернулась</p>"));
        // For a zip, the document is stored inside the archive under the name book.fb2.
        if (zipped)
            WriteTestZip(book.File.FileName, "book.fb2", content);
        else
            WriteTestFile(book.File.FileName, content);
        book.LoadDescription();
        QVERIFY(book.DescriptionLoaded);
        QCOMPARE(Q(book.Annotation), QString("Вернулась"));
    }

    // The archive name ends in .zip alone and its entry has a Cyrillic name, yet the book inside
    // is still read.
    void zippedBook()
    {
        TBookItem book;
        book.File.FileName = NewPath(".zip");
        WriteTestZip(book.File.FileName, "Книга.fb2",
                     Fb2(Annotation("<p>Из <emphasis>архива</emphasis></p>") + Cover("#c.jpg"),
                         "<publish-info><publisher>Изд</publisher></publish-info>",
                         Binary("c.jpg", Base64Lines(ImageBytes("JPEG", QSize(64, 96))))));
        book.LoadDescription();
        QVERIFY(book.DescriptionLoaded);
        QCOMPARE(Q(book.Annotation), QString("Из архива"));
        QCOMPARE(Q(book.Publisher), QString("Изд"));
        QCOMPARE(book.CoverPicture.size(), QSize(64, 96));
    }

    void windows1251Book()
    {
        // The text declares no xlink prefix and uses CR LF line ends. It is converted to
        // Windows-1251 bytes and the XML declaration names that encoding, so the results compared
        // below in UTF-8 must come from converting the declared encoding.
        const QString text =
            "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">\r\n<description><title-info>"
            "<annotation>\r\n<p>Ёлки <emphasis>зелёные</emphasis> и ёжики</p>\r\n<p>Вторая</p>\r\n"
            "</annotation></title-info>\r\n<publish-info><publisher>Северное</publisher>"
            "<city>Санкт-Петербург</city><year>1999</year></publish-info></description>\r\n"
            "<body><section><p>Текст</p></section></body></FictionBook>\r\n";
        const auto book = Loaded("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + ToCp1251(text));
        QVERIFY(book->DescriptionLoaded);
        // The CR LF pairs in the source annotation are whitespace between paragraphs and vanish;
        // the CR LF in the result is the paragraph separator.
        QCOMPARE(Q(book->Annotation), QString("Ёлки зелёные и ёжики\r\nВторая"));
        QCOMPARE(Q(book->Publisher), QString("Северное, Санкт-Петербург 1999"));
    }

    // Nesting far deeper than a recursive walk could survive.
    void deepNesting_data()
    {
        // Each row nests one kind of element 100000 levels deep.
        const int depth = 100000;
        QTest::addColumn<QString>("titleInfo");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // The deep part lies in body, outside description; the read still has to succeed and find
        // the annotation.
        QTest::newRow("sections in the body")
            << Q(Annotation("<p>Кратко</p>"))
            << Q(Repeat("<section>", depth) + "<p>x</p>" + Repeat("</section>", depth)) << "Кратко";
        QTest::newRow("inline elements in an annotation paragraph")
            << Q(Annotation("<p>а " + Repeat("<emphasis>", depth) + "глубоко" + Repeat("</emphasis>", depth) +
                            " я</p><p>б</p>"))
            << "<section><p>x</p></section>"
            << "а глубоко я\r\nб";
        // Nested cite containers around a paragraph still give that paragraph as a single line.
        QTest::newRow("containers in the annotation")
            << Q(Annotation(Repeat("<cite>", depth) + "<p>глубоко</p>" + Repeat("</cite>", depth) +
                            "<p>б</p>"))
            << "<section><p>x</p></section>"
            << "глубоко\r\nб";
    }

    void deepNesting()
    {
        QFETCH(QString, titleInfo);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Loading must neither exhaust the stack nor stop early, and the text after the deep part
        // must still be read.
        const auto book = Loaded(Fb2(titleInfo.toStdString(), "", "", body.toStdString()));
        QVERIFY(book->DescriptionLoaded);
        QCOMPARE(Q(book->Annotation), expected);
    }
};

// Runs the tests under a QCoreApplication, with no window system.
QTEST_GUILESS_MAIN(TestDescription)
#include "test_description.moc"
