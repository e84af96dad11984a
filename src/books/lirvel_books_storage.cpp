#include "books/lirvel_books_storage.h"

#include "books/lirvel_dm_books.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_text.h"
#include "util/lirvel_xml.h"
#include "util/lirvel_xml_escape.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits with an optional sign, fraction and exponent ("1", "-0.5", ".5", "2.", "1e5"), whose value
// is not zero. Decided on the text alone: nan, inf and hexadecimal forms are no decimal numbers,
// and a number beyond the range of a double is neither refused nor taken for zero.
bool NonZeroDecimal(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    bool nonZero = false;
    const auto mantissaDigits = [&] {
        for (; i < n && IsDigit(text[i]); ++i) {
            digits = true;
            nonZero = nonZero || text[i] != '0';
        }
    };
    mantissaDigits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissaDigits();
    }
    if (!digits)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == n && nonZero;
}

// "True" in any letter case, or a decimal number other than zero: anything else is false.
bool StoredTextToBool(std::string_view text)
{
    return SameTextAscii(text, "true") || NonZeroDecimal(text);
}

// Whether the path can stand in the UTF-8 configuration file at all: a file name is any bytes,
// but one that is not valid UTF-8, or holds a control character that XML forbids, would make the
// whole file unreadable at the next start, losing every other book and setting with it.
bool PathFitsXml(std::string_view path)
{
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (s[i + k] & 0x3Fu);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

// One line of a field: "      <name>text</name>".
void AddElement(std::string& text, std::string_view name, std::string_view value)
{
    text.append("      <").append(name).append(">");
    AppendEscapedXmlText(text, value);
    text.append("</").append(name).append(">\n");
}

// The lines of a text that ends with a line break.
void AppendLines(TStringList& lines, std::string_view text)
{
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        lines.emplace_back(text.substr(start, end - start));
}

} // namespace

bool SameStamp(TDateTime stored, TDateTime current)
{
    if (stored == 0)
        return false;
    // Rounded as doubles: no conversion to an integer type that a wild stored value could overflow.
    return std::round(stored * 86400.0) == std::round(current * 86400.0);
}

void TdmBooks::WriteBooksList(std::string& text) const
{
    text.append("  <BooksList>\n");
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteBook(text);
    // A folder taken out of the settings takes its carried books with it.
    const auto configured = [](const std::string& folder) {
        return dmParams != nullptr && std::find(dmParams->Folders.begin(), dmParams->Folders.end(), folder) !=
                                          dmParams->Folders.end();
    };
    for (const TCarriedBook& book : Carried)
        if (configured(book.Folder))
            book.WriteBook(text);
    text.append("  </BooksList>\n");
}

void TdmBooks::WriteBooksList(TStringList& lines) const
{
    std::string text;
    WriteBooksList(text);
    AppendLines(lines, text);
}

void TBookItem::WriteBook(TStringList& lines) const
{
    std::string text;
    WriteBook(text);
    AppendLines(lines, text);
}

void TCarriedBook::WriteBook(std::string& text) const
{
    text.append("    <").append(Name).append(" File=\"");
    AppendEscapedXmlAttr(text, File);
    text.append("\"");
    if (Changed) {
        text.append(" Changed=\"");
        AppendEscapedXmlAttr(text, *Changed);
        text.append("\"");
    }
    text.append(">\n");
    for (const auto& [name, value] : Fields)
        AddElement(text, name, value);
    text.append("    </").append(Name).append(">\n");
}

void TBookItem::WriteBook(std::string& text) const
{
    // Such a book is read again as a new one at every start; that is far better than a
    // configuration file that no longer loads.
    if (!PathFitsXml(File.FileName))
        return;
    text.append("    <Book File=\"");
    AppendEscapedXmlAttr(text, File.FileName);
    text.append("\" Changed=\"");
    AppendEscapedXmlAttr(text, DateTimeToText(File.Changed));
    text.append("\">\n");
    AddElement(text, "BookName", BookName);
    for (const std::string& genre : Genres)
        AddElement(text, "genre", genre);
    for (const std::string& author : AuthorShort)
        AddElement(text, "AuthorShort", author);
    for (const std::string& author : AuthorLong)
        AddElement(text, "AuthorLong", author);
    AddElement(text, "SerieName", SerieName);
    AddElement(text, "SerieBook", SerieBook);
    AddElement(text, "IsFavorite", IsFavorite ? "True" : "False");
    AddElement(text, "BookState", BookStateToStr(BookState));
    text.append("    </Book>\n");
}

std::unique_ptr<TBookItem> TBookItem::CreateFromStored(const TXmlNode& element,
                                                       const TFilesListItem& fileItem)
{
    const TXmlOutline outline = TXmlOutline::Of(element, 1);
    return CreateFromStored(outline.Root(), fileItem);
}

std::unique_ptr<TBookItem> TBookItem::CreateFromStored(const TXmlOutline::TNode& element,
                                                       const TFilesListItem& fileItem)
{
    auto book = std::make_unique<TBookItem>();
    book->File.Assign(fileItem);

    TDateTime stored = 0;
    if (element.HasAttributes() && element.HasAttribute("Changed"))
        stored = TextToDateTime(element.Attribute("Changed"));
    const bool same = SameStamp(stored, book->File.Changed);

    // One walk over the children rather than one per element read: the catalogue may hold a hundred
    // thousand books. Of a repeated single-valued child the last one counts, as with FindChildNode.
    TXmlOutline::TNode favorite, state, title, serie, serieBook;
    for (const TXmlOutline::TNode child : element.Children()) {
        TStringList* list = nullptr;
        if (child.HasName("genre"))
            list = &book->Genres;
        else if (child.HasName("AuthorShort"))
            list = &book->AuthorShort;
        else if (child.HasName("AuthorLong"))
            list = &book->AuthorLong;
        else if (child.HasName("BookName"))
            title = child;
        else if (child.HasName("SerieName"))
            serie = child;
        else if (child.HasName("SerieBook"))
            serieBook = child;
        else if (child.HasName("IsFavorite"))
            favorite = child;
        else if (child.HasName("BookState"))
            state = child;
        if (same && list != nullptr && child.HasChildNodes())
            list->emplace_back(child.FirstChildValue());
    }
    book->IsFavorite = StoredTextToBool(favorite.FirstChildValue());
    book->BookState = StrToBookState(std::string(state.FirstChildValue()));

    if (!same) {
        // The file changed since it was stored: only the user's own marks are kept.
        book->ReadTitleInfo();
        return book;
    }
    // The stored texts as they are: neither sorted again nor given defaults.
    book->BookName = title.FirstChildValue();
    book->SerieName = serie.FirstChildValue();
    book->SerieBook = serieBook.FirstChildValue();
    return book;
}
