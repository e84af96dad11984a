/*
 * Builds a book record from a file by reading the title-info of its FB2 description: the title,
 * genres, authors and series. When the description cannot be read, ReadTitleInfo returns before
 * the placeholders are set, so the title stays as it was and the new-book reader drops the file.
 * Genres are ordered by the system locale's collation with one collator per thread, because
 * several reader threads build records at once.
 */
#include "books/lirvel_book_item.h"

#include "util/lirvel_xml_outline.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

namespace {

// Ascending by the system locale's collation, letter case ignored; equal codes keep their order.
void SortGenres(TStringList& genres)
{
    // No collator is built for zero or one genre.
    if (genres.size() < 2)
        return;
    // One per thread: books are read on several threads at once, and a collator sets itself up on
    // its first comparison.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    std::vector<QString> keys;
    keys.reserve(genres.size());
    for (const std::string& g : genres)
        keys.push_back(QString::fromStdString(g));
    // Indices are sorted rather than strings, so each key is converted once and the genres are
    // then moved, not copied, into the stable order.
    std::vector<std::size_t> order(genres.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
    TStringList sorted;
    sorted.reserve(genres.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(genres[i]));
    genres.swap(sorted);
}

// The value of the first child node of the last child element of that name; not trimmed.
std::string ChildText(const TXmlOutline::TNode& node, std::string_view name)
{
    return std::string(node.LastChild(name).FirstChildValue());
}

} // namespace

std::unique_ptr<TBookItem> TBookItem::CreateFromFile(const TFilesListItem& fileItem)
{
    auto book = std::make_unique<TBookItem>();
    book->File.Assign(fileItem);
    book->ReadTitleInfo();
    return book;
}

void TBookItem::ReadTitleInfo()
{
    TXmlOutline description;
    if (!ReadBookDescription(File, description))
        return;

    const TXmlOutline::TNode ti = description.Root().LastChild("description").LastChild("title-info");
    BookName = ChildText(ti, "book-title");
    for (const TXmlOutline::TNode child : ti.Children()) {
        if (child.HasName("genre")) {
            // An empty genre element adds no code.
            if (child.HasChildNodes())
                Genres.emplace_back(child.FirstChildValue());
        } else if (child.HasName("author")) {
            const std::string last = ChildText(child, "last-name");
            const std::string first = ChildText(child, "first-name");
            const std::string middle = ChildText(child, "middle-name");
            // Parts are joined as they are: last "Smith", first "Anna" and no middle name give
            // "Smith Anna" and "Smith Anna " with a trailing space.
            AuthorShort.push_back(last + " " + first);
            AuthorLong.push_back(last + " " + first + " " + middle);
        }
    }

    if (const TXmlOutline::TNode seq = ti.LastChild("sequence")) {
        SerieName = "asd";
        if (seq.HasAttributes()) {
            if (seq.HasAttribute("name"))
                SerieName = seq.Attribute("name");
            if (seq.HasAttribute("number"))
                SerieBook = seq.Attribute("number");
        }
    }

    // Sorting comes before the fallback, and the fallbacks give every book at least one author
    // group and one genre group in the tree.
    SortGenres(Genres);
    if (Genres.empty())
        Genres.push_back("other");
    if (AuthorLong.empty())
        AuthorLong.push_back("unknown");
    if (AuthorShort.empty())
        AuthorShort.push_back("unknown");
    if (BookName.empty())
        BookName = "unknown";
}
