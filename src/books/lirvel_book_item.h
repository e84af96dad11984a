#pragma once

#include "files/lirvel_dm_files.h"
#include "util/lirvel_xml_outline.h"

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXmlNode;

// The user's reading state of a book. The underlying type is fixed so that any number is a value
// of the type: a state outside 0 to 3 (never written by us, but held by a record) reads as bsNone.
enum TBookState : int
{
    bsNone = 0,
    bsRead = 1,
    bsDone = 2,
    bsEdit = 3
};

// "bsNone", "bsRead", "bsDone", "bsEdit"; "bsNone" for any number outside 1 to 3.
std::string BookStateToStr(TBookState state);
// The reverse, ignoring the case of A to Z; any other text (not trimmed) gives bsNone.
TBookState StrToBookState(const std::string& text);

using TStringList = std::vector<std::string>;

// One catalogued book. All texts are UTF-8.
class TBookItem
{
  public:
    TBookItem() = default; // an empty record: empty texts and lists, stamp 0, bsNone
    TBookItem(const TBookItem&) = delete;
    TBookItem& operator=(const TBookItem&) = delete;

    // A record for a newly found file, filled from its title-info. Fails when the file cannot
    // be opened or read; a file that is no FB2 document gives a record with an empty title.
    static std::unique_ptr<TBookItem> CreateFromFile(const TFilesListItem& fileItem);
    // A record restored from a stored Book element and the scanned file item it matches.
    static std::unique_ptr<TBookItem> CreateFromStored(const TXmlOutline::TNode& element,
                                                       const TFilesListItem& fileItem);
    static std::unique_ptr<TBookItem> CreateFromStored(const TXmlNode& element,
                                                       const TFilesListItem& fileItem);

    // Fills title, genres, authors and series from the book file.
    void ReadTitleInfo();
    // Appends the record's Book element, line by line, to the text of the configuration file.
    void WriteBook(std::string& text) const;
    // The same as separate lines.
    void WriteBook(TStringList& lines) const;
    // Reads annotation, publisher line and cover from the book file, once per run: a file that is
    // no FB2 document is tried again at the next call; a file that cannot be opened or read fails
    // with the reader's failure and leaves the record as it was.
    void LoadDescription();

    TFilesListItem File;
    std::string BookName;
    std::string SerieName;
    std::string SerieBook;
    TStringList Genres;
    TStringList AuthorLong;
    TStringList AuthorShort;
    bool DescriptionLoaded = false;
    std::string Annotation;
    std::string Publisher;
    bool IsFavorite = false;
    TBookState BookState = bsNone;
    QImage CoverPicture;
};

class QBuffer;

// Sets the book's CoverPicture from the Base64 text of a "binary" when the decoded bytes are a
// picture the toolkit reads (the kind is told by the bytes, not by the id); otherwise the picture
// stays as it was. A picture larger than AppHost().CoverBox() is held scaled down to fit it.
void LoadCover(TBookItem& book, std::string_view base64);
// Decodes Base64 into the stream, skipping every character outside the alphabet (line breaks and
// blanks among them); malformed input gives fewer bytes, never an error. The stream is left open
// and positioned at its start.
void DecodeBase64(QBuffer& stream, std::string_view text);
