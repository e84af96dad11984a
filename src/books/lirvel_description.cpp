#include "books/lirvel_book_item.h"

#include "books/lirvel_doc_tree.h"
#include "util/lirvel_host.h"
#include "util/lirvel_xml.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Annotation, publisher line and cover are read when the book card first shows the book: the
// catalogue keeps only what the tree needs, and a cover alone may be larger than all of that.

namespace {

// FB2 elements that hold blocks rather than text. In an annotation each of their children stands
// for itself, so a poem gives a line per verse, not one line of all its stanzas run together.
bool IsBlockContainer(const TXmlNode& node)
{
    static constexpr std::string_view Containers[] = {"annotation", "section", "title", "epigraph", "poem",
                                                      "stanza",     "cite",    "table", "tr"};
    return std::any_of(std::begin(Containers), std::end(Containers),
                       [&](std::string_view name) { return node.HasName(name); });
}

// Appends all the text below the element in document order, the text of inline elements (emphasis,
// strong, links…) included; comments are no text. Iterative: inline elements may nest without end.
void AppendWholeText(std::string& text, const TXmlNode& element)
{
    std::vector<TXmlNode> resume; // for each element entered, the sibling that follows it
    TXmlNode node = element.FirstChild();
    while (node) {
        if (node.IsText())
            text += node.Value();
        if (const TXmlNode child = node.FirstChild()) {
            resume.push_back(node.NextSibling());
            node = child;
            continue;
        }
        node = node.NextSibling();
        while (!node && !resume.empty()) {
            node = resume.back();
            resume.pop_back();
        }
    }
}

// The annotation as lines joined by CR LF. Every element with content is a line of its own (a
// paragraph, a verse, a subtitle, a text-author, a date, a table cell, and any element that FB2
// does not know here), holding its whole text, unless it is a block container, whose children are
// taken by the same rule in its place. Nodes without content (the blanks between paragraphs,
// empty-line, image, comments, text straight inside a container) add nothing. Iterative, like the
// whole text: containers may nest as deep as the document does.
std::string AnnotationText(const TXmlNode& annotation)
{
    std::string text;
    std::vector<TXmlNode> resume;
    TXmlNode node = annotation.FirstChild();
    for (;;) {
        while (!node && !resume.empty()) {
            node = resume.back();
            resume.pop_back();
        }
        if (!node)
            break;
        if (node.HasChildNodes()) {
            if (IsBlockContainer(node)) {
                resume.push_back(node.NextSibling());
                node = node.FirstChild();
                continue;
            }
            // Lines are separated rather than terminated; an empty first line leaves no mark.
            if (!text.empty())
                text += "\r\n";
            AppendWholeText(text, node);
        }
        node = node.NextSibling();
    }
    return text;
}

// Publisher, city, year and ISBN as one line: "АСТ, Москва 2005, ISBN 5-17-000000-0". Each part
// that is there follows the ones before it with its separator; the first part comes bare.
std::string PublisherLine(const TXmlNode& publishInfo)
{
    std::string line;
    for (const auto& [name, separator] : {std::pair<const char*, const char*>{"publisher", ""},
                                          {"city", ", "},
                                          {"year", " "},
                                          {"isbn", ", ISBN "}}) {
        const std::string part = GetChildText(publishInfo, name);
        if (part.empty())
            continue;
        if (!line.empty())
            line += separator;
        line += part;
    }
    return line;
}

// The reference without its first character, which is the "#" of a local reference but is dropped
// whatever it is: a whole character, not a byte of one.
std::string WithoutFirstCharacter(const std::string& text)
{
    std::size_t i = text.empty() ? 0 : 1;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return text.substr(i);
}

// The last direct child of the root named "binary" whose "id" is the image id exactly; none when
// there is none.
TXmlNode FindBinary(const TXmlNode& root, const std::string& imageId)
{
    TXmlNode found;
    for (const TXmlNode child : Children(root))
        if (child.HasName("binary") && child.HasAttributes() && child.HasAttribute("id") &&
            child.Attribute("id") == imageId)
            found = child;
    return found;
}

constexpr std::array<std::int8_t, 256> Base64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < Alphabet.size(); ++i)
        values[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// A picture of this size would be held whole by some decoder before it is scaled, or cost the
// decoder that scales as much time as a picture of that size: beyond the reader's allocation limit it
// is not read at all, scaled or not.
bool BeyondAllocationLimit(const QSize& size)
{
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0)
        return false;
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4;
    return bytes > static_cast<std::uint64_t>(limitMb) * 1024 * 1024;
}

bool Exceeds(const QSize& size, const QSize& box)
{
    return !box.isEmpty() && (size.width() > box.width() || size.height() > box.height());
}

QSize FitInto(const QSize& size, const QSize& box)
{
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

void TBookItem::LoadDescription()
{
    if (DescriptionLoaded)
        return;
    std::unique_ptr<TXmlDocument> doc;
    if (!OpenBook(File, doc))
        return;
    // From here on the file counts as read, whatever it holds: nothing is retried for this record.
    DescriptionLoaded = true;

    const TXmlNode root = doc->DocumentElement();
    const TXmlNode titleInfo = GetTitleInfo(root);
    if (const TXmlNode annotation = FindChildNode(titleInfo, "annotation"))
        Annotation = AnnotationText(annotation);
    if (const TXmlNode publishInfo = GetPublishInfo(root))
        Publisher = PublisherLine(publishInfo);

    TXmlNode binary;
    const TXmlNode image = FindChildNode(FindChildNode(titleInfo, "coverpage"), "image");
    if (image.HasAttributes() && image.HasAttribute("l:href"))
        binary = FindBinary(root, WithoutFirstCharacter(image.Attribute("l:href")));
    const std::string coverText = binary ? FirstChildValue(binary) : std::string();
    if (!coverText.empty())
        LoadCover(*this, coverText);
    else
        CoverPicture = AppHost().PlaceholderCover();
}

void LoadCover(TBookItem& book, std::string_view base64)
{
    // The kind of picture is told by its bytes: ids such as "cover.jpeg", "cover" or a JPEG named
    // ".png" are common in books.
    QBuffer stream;
    DecodeBase64(stream, base64);
    QImageReader reader(&stream);
    reader.setDecideFormatFromContent(true);

    // A cover is held as long as its record: a scanned 4000 × 6000 page would hold 96 MB. The JPEG
    // decoder scales while it decodes, the others after reading.
    const QSize box = AppHost().CoverBox();
    if (const QSize size = reader.size(); size.isValid()) {
        if (BeyondAllocationLimit(size))
            return;
        if (Exceeds(size, box))
            reader.setScaledSize(FitInto(size, box));
    }
    QImage picture;
    if (!reader.read(&picture))
        return;
    if (Exceeds(picture.size(), box))
        picture = picture.scaled(FitInto(picture.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    book.CoverPicture = std::move(picture);
}

void DecodeBase64(QBuffer& stream, std::string_view text)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() / 4 * 3 + 3));
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = Base64Values[static_cast<unsigned char>(c)];
        if (value >= 0) {
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes.append(static_cast<char>(bits >> count));
                bits &= (1u << count) - 1;
            }
        } else if (c == '=') {
            // The pad ends a group of four: what is left of it is no byte. So pieces that were
            // encoded apart and joined decode each as it was, instead of shifted by the pad.
            bits = 0;
            count = 0;
        }
    }

    QIODevice::OpenMode mode = stream.isOpen() ? stream.openMode() : QIODevice::ReadWrite;
    mode &= ~(QIODevice::Truncate | QIODevice::Append);
    stream.close();
    stream.setData(bytes);
    stream.open(mode);
}
