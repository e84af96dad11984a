#include "files/lirvel_dm_files.h"

#include "files/lirvel_cp1251.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_text.h"
#include "util/lirvel_xml.h"
#include "util/lirvel_xml_outline.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// What one book may hold. A crafted book would otherwise cost time or memory out of all proportion
// to its size; a book beyond a bound is no book, like a malformed one. Real books stay far below
// each of them.
//
// Attributes of one element and namespace declarations in scope: real FB2 elements carry fewer
// than ten, and a book declares two or three namespaces. libxml2 checks both pairwise.
constexpr std::size_t MaxBookAttributes = 100;
constexpr std::size_t MaxBookNamespaces = 100;
// Nodes, the blanks between elements included, all of which exist until the parse ends: a 10 MB
// novel has some 100,000 paragraphs and 300,000 nodes, 2,000,000 are some 65 MB of prose. A node
// costs about 200 bytes besides its text, so that no book within MaxBookSize costs more than some
// 650 MB, its own bytes included; unbounded, a book of empty elements cost 35 bytes of memory per
// byte of its own.
constexpr std::size_t MaxBookNodes = 2'000'000;
// Text joined around entity references is copied whole at every reference: a paragraph of a few
// kilobytes with dozens of references costs some hundred kilobytes, a whole book a few hundred
// megabytes at most. 2 GiB of it take about a tenth of a second.
constexpr std::size_t MaxBookJoinedBytes = 2ull * 1024 * 1024 * 1024;
// Direct children of the title-info: the genres, authors, translators, keywords... of one book,
// tens at most, a few hundred for an anthology. Each author and genre becomes rows of the tree.
constexpr std::size_t MaxTitleInfoElements = 10'000;

constexpr TXmlLimits BookLimits{MaxBookAttributes, MaxBookNamespaces, MaxBookNodes, MaxBookJoinedBytes};

struct TZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileClose
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipDiscard>;
using TZipFile = std::unique_ptr<zip_file_t, TZipFileClose>;

std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// A FIFO or a device named like a book would block the reader or never end; only regular files
// are read, and the kind is checked on the opened descriptor, so nothing can take the name between
// the check and the open. Answers the descriptor and the file's size.
template <class TError> int OpenRegular(const std::string& path, const char* what, std::uint64_t& size)
{
    const int fd = OpenRegularFile(path, &size);
    if (fd < 0) {
        const int error = errno;
        throw TError(std::string(error == ENOTREGULAR ? "Не удалось прочитать " : "Не удалось открыть ") +
                     what + " " + path + ": " + OpenErrorText(error));
    }
    return fd;
}

struct TDecompressorFree
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates a deflated entry whose sizes and check sum the directory states in one call, some twice
// as fast as reading it through the archive library, which inflates piece by piece. Only an entry
// that comes out exactly as stated, in size and check sum, with all of its compressed bytes used,
// is taken: anything else (another method, encryption, a damaged or inconsistent entry) is left
// to the archive library, which reads it, or fails on it, as it always has. The caller has refused
// an entry stated larger than a book.
bool InflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, std::string& content)
{
    constexpr zip_uint64_t Needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & Needed) != Needed || st.comp_method != ZIP_CM_DEFLATE ||
        st.encryption_method != ZIP_EM_NONE || st.size == 0 || st.comp_size > MaxBookSize)
        return false;
    const TZipFile raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
    if (!raw)
        return false;
    std::string compressed(static_cast<std::size_t>(st.comp_size), '\0');
    std::size_t used = 0;
    while (used < compressed.size()) {
        const zip_int64_t n = zip_fread(raw.get(), compressed.data() + used, compressed.size() - used);
        if (n <= 0)
            return false;
        used += static_cast<std::size_t>(n);
    }
    thread_local const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    content.resize(static_cast<std::size_t>(st.size));
    std::size_t in = 0;
    std::size_t out = 0;
    if (libdeflate_deflate_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                         content.data(), content.size(), &in, &out) != LIBDEFLATE_SUCCESS ||
        in != compressed.size() || out != content.size() ||
        libdeflate_crc32(0, content.data(), content.size()) != st.crc) {
        content.clear();
        return false;
    }
    return true;
}

// The first entry of the archive's directory, extracted by its stored name. False for an archive
// without entries and for an entry too large to be a book, which is never read into memory.
bool ReadFirstEntry(const std::string& path, std::string& content)
{
    std::uint64_t size = 0;
    const int fd = OpenRegular<EArchiveError>(path, "архив", size);
    // An empty file holds no entry; the archive reader would call it no archive at all.
    if (size == 0) {
        ::close(fd);
        return false;
    }
    int code = 0;
    // On success the archive owns the descriptor; on failure it is still ours.
    const TZipArchive archive(zip_fdopen(fd, 0, &code));
    if (!archive) {
        ::close(fd);
        throw EArchiveError("Не удалось открыть архив " + path + ": " + ZipErrorText(code));
    }
    if (zip_get_num_entries(archive.get(), 0) <= 0)
        return false;

    const char* stored = zip_get_name(archive.get(), 0, 0);
    if (stored == nullptr)
        throw EArchiveError("Не удалось прочитать оглавление архива " + path + ": " +
                            zip_strerror(archive.get()));
    const std::string name = stored;
    // Several entries may bear the same name; the lookup by name finds the first of them, which is
    // the entry at position 0. A name that does not survive the lookup (a NUL inside it) still
    // names that entry.
    zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
    if (index < 0)
        index = 0;
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    auto extractError = [&](const std::string& reason) {
        return EArchiveError("Не удалось извлечь " + name + " из архива " + path + ": " + reason);
    };

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), entryIndex, 0, &st) != 0)
        throw extractError(zip_strerror(archive.get()));
    const bool sizeKnown = (st.valid & ZIP_STAT_SIZE) != 0;
    if (sizeKnown && st.size > MaxBookSize)
        return false;
    if (InflateWhole(archive.get(), entryIndex, st, content))
        return true;

    const TZipFile entry(zip_fopen_index(archive.get(), entryIndex, 0));
    if (!entry)
        throw extractError(zip_strerror(archive.get()));

    // The stated size is only a claim. The data is read up to one byte past the limit, so an entry
    // that inflates beyond it is caught without holding more; and beyond the first 16 MiB the
    // buffer grows with what really arrives, not with what is stated. The spare byte leaves room
    // for the line end that the text may need.
    constexpr std::uint64_t FirstBuffer = 16ull * 1024 * 1024;
    std::uint64_t capacity = (sizeKnown ? std::min(st.size, FirstBuffer) : FirstBuffer) + 1;
    content.resize(static_cast<std::size_t>(capacity));
    std::uint64_t used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > MaxBookSize)
                return false;
            capacity = std::min<std::uint64_t>(std::max<std::uint64_t>(capacity * 2, 65536), MaxBookSize + 1);
            content.resize(static_cast<std::size_t>(capacity));
        }
        const zip_int64_t n = zip_fread(entry.get(), content.data() + used, capacity - used);
        if (n < 0)
            throw extractError(zip_file_strerror(entry.get()));
        if (n == 0)
            break;
        used += static_cast<std::uint64_t>(n);
    }
    if (used > MaxBookSize)
        return false;
    content.resize(static_cast<std::size_t>(used));
    return true;
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Where the first line ends, at its LF, CR or CRLF, and where the next line begins.
void FindFirstLine(std::string_view text, std::size_t& lineEnd, std::size_t& nextLine)
{
    lineEnd = 0;
    while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
        ++lineEnd;
    nextLine = lineEnd;
    if (nextLine < text.size())
        nextLine +=
            text[nextLine] == '\r' && nextLine + 1 < text.size() && text[nextLine + 1] == '\n' ? 2 : 1;
}

bool ContainsAsciiNoCase(std::string_view text, std::string_view lowerNeedle)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [&](char a, char b) { return lower(a) == b; }) != text.end();
}

// The text as lines that end at LF, CR or CRLF, joined again with one LF after each: CR and CRLF
// become LF in place, and a last line without an end gets its LF. `endsWithLineEnd` tells about the
// original text, whose last byte may have been dropped by a conversion.
void JoinLines(std::string& text, bool endsWithLineEnd)
{
    std::size_t read = text.find('\r');
    if (read != std::string::npos) {
        char* const data = text.data();
        const std::size_t size = text.size();
        std::size_t write = read;
        while (read < size) {
            // data[read] is a CR: it ends a line, together with an LF right after it.
            data[write++] = '\n';
            ++read;
            if (read < size && data[read] == '\n')
                ++read;
            const void* cr = std::memchr(data + read, '\r', size - read);
            const std::size_t next =
                cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : size;
            std::memmove(data + write, data + read, next - read);
            write += next - read;
            read = next;
        }
        text.resize(write);
    }
    if (!endsWithLineEnd)
        text.push_back('\n');
}

// Text in UTF-16 or UTF-32 (by its byte-order mark or by how "<" is encoded at its start) is handed
// over as it is: its line ends are two or four bytes long, and a CR byte inside a character (the
// low byte of U+010D, for instance) is no line end at all. The XML reader treats line ends itself.
bool IsWideText(std::string_view text)
{
    static constexpr std::string_view Starts[] = {
        std::string_view("\xFE\xFF", 2), std::string_view("\xFF\xFE", 2), std::string_view("\0\0\xFE\xFF", 4),
        std::string_view("\0\0\0<", 4),  std::string_view("<\0\0\0", 4),  std::string_view("\0<\0?", 4),
        std::string_view("<\0?\0", 4),
    };
    return std::any_of(std::begin(Starts), std::end(Starts),
                       [&](std::string_view s) { return text.starts_with(s); });
}

// Turns the loaded content into the text for the XML reader. A first line that declares
// windows-1251 loses its XML declaration and the rest is converted to UTF-8; the reader then takes
// it as UTF-8, which is what a document without a declaration is. Only the declaration goes: a
// root start tag on the same line stays.
void PrepareText(std::string& content)
{
    if (IsWideText(content))
        return;
    std::size_t lineEnd = 0;
    std::size_t nextLine = 0;
    FindFirstLine(content, lineEnd, nextLine);
    const std::string_view firstLine = std::string_view(content).substr(0, lineEnd);
    if (!ContainsAsciiNoCase(firstLine, "<?") || !ContainsAsciiNoCase(firstLine, "windows-1251")) {
        JoinLines(content, IsLineEnd(content.back()));
        return;
    }
    std::size_t start = nextLine;
    const std::size_t open = firstLine.find("<?");
    const std::size_t close = firstLine.find("?>", open + 2);
    if (close != std::string_view::npos && close + 2 < lineEnd)
        start = close + 2;
    const std::string_view rest = std::string_view(content).substr(start);
    if (rest.empty()) {
        content.clear();
        return;
    }
    const bool endsWithLineEnd = IsLineEnd(rest.back());
    std::string converted;
    AppendCp1251AsUtf8(rest, converted);
    JoinLines(converted, endsWithLineEnd);
    content.swap(converted);
}

// The last element of that name among the node's direct children, as the readers of the book find it.
TXmlNode LastChild(TXmlNode node, std::string_view name)
{
    TXmlNode found;
    for (const TXmlNode child : Children(node))
        if (child.HasName(name))
            found = child;
    return found;
}

// Whether the title-info's children (as the tree or the outline gives them) stay within the bound.
template <class TChildRange> bool TitleInfoWithinBounds(const TChildRange& children)
{
    std::size_t elements = 0;
    for (const auto child : children)
        if (child.IsElement() && ++elements > MaxTitleInfoElements)
            return false;
    return true;
}

} // namespace

namespace {

// The book's text as the XML reader takes it; false for another extension, empty content, an
// archive without entries, and a book larger than MaxBookSize.
bool LoadBookText(const std::string& path, std::string& content)
{
    if (HasExtension(path, ".fb2")) {
        if (!ReadWholeFileLimited(path, MaxBookSize, content))
            return false;
    } else if (HasExtension(path, ".zip")) {
        if (!ReadFirstEntry(path, content))
            return false;
    } else {
        return false;
    }
    if (content.empty())
        return false;
    PrepareText(content);
    return true;
}

// Blanks between the inline elements of a paragraph are words' separators in a book; the description
// of the catalogue has none of them, as a streaming parse tells of the nodes. Either way the same
// books are accepted.
std::unique_ptr<TXmlDocument> ParseBook(const std::string& content, const std::string& path,
                                        TXmlBlanks blanks = TXmlBlanks::KeepBetweenInMixedContent)
{
    try {
        return TXmlDocument::ParseMemory(content, path, blanks, BookLimits);
    } catch (const EXmlError&) {
        return nullptr;
    }
}

bool IsFictionBook(std::string_view rootName)
{
    return SameTextAscii(rootName, "FictionBook");
}

// The levels of the description kept: description, title-info, its children (genre, author,
// sequence...) and theirs (first-name...), each with its first child's value.
constexpr int DescriptionLevels = 4;

} // namespace

bool Tdm_files::OpenBookFile(const TFilesListItem& item, std::unique_ptr<TXmlDocument>& doc) const
{
    doc.reset();
    std::string content;
    if (!LoadBookText(item.FileName, content))
        return false;
    doc = ParseBook(content, item.FileName);
    if (!doc || !IsFictionBook(doc->DocumentElement().Name()))
        return false;
    if (!TitleInfoWithinBounds(
            Children(LastChild(LastChild(doc->DocumentElement(), "description"), "title-info")))) {
        doc.reset();
        return false;
    }
    return true;
}

bool Tdm_files::ReadBookDescription(const TFilesListItem& item, TXmlOutline& description) const
{
    description = TXmlOutline();
    std::string content;
    if (!LoadBookText(item.FileName, content))
        return false;
    try {
        if (!TXmlOutline::ParseChildren(content, item.FileName, "description", DescriptionLevels, BookLimits,
                                        description)) {
            // Only the tree can tell: it is built, as for the card.
            const std::unique_ptr<TXmlDocument> doc = ParseBook(content, item.FileName, TXmlBlanks::Drop);
            if (!doc)
                return false;
            description = TXmlOutline::OfChildren(doc->DocumentElement(), "description", DescriptionLevels);
        }
    } catch (const EXmlError&) {
        description = TXmlOutline();
        return false;
    }
    const TXmlOutline::TNode root = description.Root();
    if (!IsFictionBook(root.Name()) ||
        !TitleInfoWithinBounds(root.LastChild("description").LastChild("title-info").Children())) {
        description = TXmlOutline();
        return false;
    }
    return true;
}

bool OpenBook(const TFilesListItem& item, std::unique_ptr<TXmlDocument>& doc)
{
    // The reader keeps no state of the data module; without one (a tool, a test) any will do.
    if (dm_files != nullptr)
        return dm_files->OpenBookFile(item, doc);
    const Tdm_files reader;
    return reader.OpenBookFile(item, doc);
}

bool ReadBookDescription(const TFilesListItem& item, TXmlOutline& description)
{
    if (dm_files != nullptr)
        return dm_files->ReadBookDescription(item, description);
    const Tdm_files reader;
    return reader.ReadBookDescription(item, description);
}
