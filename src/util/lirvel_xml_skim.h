#pragma once

#include <cstddef>
#include <string_view>

// Makes the rest of a UTF-8 document cheaper for libxml2 to check, without changing whether it is
// well-formed or what its markup is. libxml2 reads ASCII text in bulk but decodes and checks every
// other character one call at a time: text in Cyrillic costs it about eight times as much as the same
// amount of ASCII. Once nothing of the text is wanted any more, each character of the text between
// the tags (outside every tag, reference, comment, CDATA section and processing instruction) that
// is well-formed UTF-8 and allowed in XML is replaced by as many "a" as it has bytes. Text of such
// characters is well-formed wherever the plain letters are, and since sizes do not change either,
// no limit of the parser counts differently. Everything else, markup and malformed bytes included,
// is handed on as it is, to be checked as it stands.
//
// The document is cut into what is handed on in order, piece by piece, as the parser asks for it;
// a piece may end inside a character.
class TXmlSkimmer
{
  public:
    // The document that is handed on, and the offset from which its text may be replaced: right
    // after a tag, where text between tags begins.
    void Start(std::string_view document, std::size_t from);
    bool Started() const { return FStarted; }
    // The piece of the document at `offset` (at or after the last one), copied to `piece` as it is,
    // with the text replaced where it may be.
    void Replace(char* piece, std::size_t offset, std::size_t length);

  private:
    enum class TState
    {
        Text,        // between tags
        Reference,   // after "&", up to ";"
        Tag,         // a start or end tag, or a declaration, up to ">"
        Quoted,      // an attribute value within a tag, up to FQuote
        Comment,     // up to "-->"
        CData,       // up to "]]>"
        Instruction, // up to "?>"
    };

    // The length of the well-formed UTF-8 sequence of an allowed character at the position; 0 when
    // there is none.
    std::size_t AllowedCharacter(std::size_t at) const;
    std::size_t ScanText(char* piece, std::size_t begin, std::size_t end, std::size_t i);
    // Goes on from FNext up to `end`, replacing within [begin, end) of the document in `piece`.
    void Scan(char* piece, std::size_t begin, std::size_t end);
    bool Follows(std::size_t at, std::string_view text) const;
    // What ends the markup of the state that is passed over whole: an attribute value, a comment, a
    // CDATA section, an instruction.
    std::string_view Closing() const;

    std::string_view FDocument;
    bool FStarted = false;
    TState FState = TState::Text;
    char FQuote = 0;
    std::size_t FNext = 0;         // where scanning goes on
    std::size_t FReplaceUntil = 0; // a replaced character that the last piece cut ends here
};
