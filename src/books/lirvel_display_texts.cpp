/*
 * Turns a book record into the texts shown for it and fills its tree row: genres and authors
 * joined by ", ", the series line, a group's count text, and a row's image and ordering tag.
 */
#include "books/lirvel_display_texts.h"

#include "books/lirvel_book_item.h"
#include "books/lirvel_genres.h"
#include "books/lirvel_tree_list.h"

#include <charconv>
#include <cstdint>

namespace {

void AppendJoined(std::string& text, std::string_view element)
{
    if (!text.empty())
        text += ", ";
    text += element;
}

} // namespace

std::string GenresText(const TBookItem& book)
{
    std::string text;
    for (const std::string& code : book.Genres)
        AppendJoined(text, GenreName(code));
    return text;
}

std::string AuthorsText(const TBookItem& book)
{
    std::string text;
    for (const std::string& author : book.AuthorLong)
        AppendJoined(text, author);
    return text;
}

std::string SerieText(const TBookItem& book)
{
    if (book.SerieName.empty())
        return {};
    if (book.SerieBook.empty())
        return book.SerieName;
    return "«" + book.SerieName + "», № " + book.SerieBook;
}

// Children 5 and books 12 give "5 (12)"; when both counts are equal, only "5".
std::string GroupCountText(int children, int books)
{
    std::string text = std::to_string(children);
    if (books != children)
        text += " (" + std::to_string(books) + ")";
    return text;
}

std::optional<int> SerieNumber(std::string_view text)
{
    // from_chars takes a minus sign but no plus sign, and no blanks on either side.
    if (!text.empty() && text.front() == '+') {
        // Only a single plus is dropped: "+7" gives 7, while "+-7" is refused before from_chars
        // could read it as -7.
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Empty text, a value beyond 32 bits, or trailing characters such as "3a" give none.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

void FillBookRow(TBookItem* book, TTreeRow* row)
{
    row->SetBookTexts(book);
    // These are the bsNone image and key; the switch sets those of the other three states.
    int image = 3;
    int tag = 2;
    switch (book->BookState) {
    case bsEdit:
        image = 6;
        tag = 0;
        break;
    case bsDone:
        image = 5;
        tag = 4;
        break;
    case bsRead:
        image = 4;
        tag = 1;
        break;
    default:
        break;
    }
    row->SetImageIndex(image);
    row->SetData(book);
    // A number that is no whole decimal number or does not fit keeps the state's key: the row is
    // still placed, among the books without a number.
    if (!book->SerieBook.empty()) {
        // For example, SerieBook "3" makes the tag 3, whatever the state.
        if (const std::optional<int> number = SerieNumber(book->SerieBook))
            tag = *number;
    }
    row->SetTag(tag);
}
