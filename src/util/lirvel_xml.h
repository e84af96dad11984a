#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// A thin, read-only view of a libxml2 document tree. Names are the names as written in the
// document, prefix included ("l:href" is found by that name whether or not "l" is declared):
// namespaces play no part anywhere in the application.
class TXmlNode
{
  public:
    TXmlNode() = default;
    explicit TXmlNode(_xmlNode* node) : FNode(node) {}

    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const TXmlNode& other) const = default;

    bool IsElement() const;
    // A text node (CDATA reads as text too); comments and processing instructions are not.
    bool IsText() const;
    // The name as written: "prefix:local" for a prefixed name, the local name otherwise.
    // Text nodes are named "#text", comments "#comment", CDATA sections "#cdata-section".
    std::string Name() const;
    // Compares with the name as written without building it.
    bool HasName(std::string_view name) const;

    TXmlNode FirstChild() const;
    TXmlNode NextSibling() const;
    bool HasChildNodes() const { return static_cast<bool>(FirstChild()); }

    // The node's own value: the text of a text, CDATA or comment node, empty for an element.
    std::string Value() const;

    // Attributes of an element, by their names as written.
    bool HasAttributes() const;
    // Every attribute of an element in the order that Attribute looks them up: the attributes as
    // written, then the namespace declarations ("xmlns" or "xmlns:prefix").
    std::vector<std::pair<std::string, std::string>> Attributes() const;
    bool HasAttribute(std::string_view name) const;
    std::string Attribute(std::string_view name) const;

    _xmlNode* Raw() const { return FNode; }

  private:
    _xmlNode* FNode = nullptr;
};

// Iteration over the direct children of a node: for (TXmlNode c : Children(node)) ...
class TXmlChildren
{
  public:
    class iterator
    {
      public:
        explicit iterator(TXmlNode node) : FNode(node) {}
        TXmlNode operator*() const { return FNode; }
        iterator& operator++()
        {
            FNode = FNode.NextSibling();
            return *this;
        }
        bool operator!=(const iterator& other) const { return !(FNode == other.FNode); }

      private:
        TXmlNode FNode;
    };
    explicit TXmlChildren(TXmlNode parent) : FParent(parent) {}
    iterator begin() const { return iterator(FParent ? FParent.FirstChild() : TXmlNode()); }
    iterator end() const { return iterator(TXmlNode()); }

  private:
    TXmlNode FParent;
};
inline TXmlChildren Children(TXmlNode parent)
{
    return TXmlChildren(parent);
}

// What becomes of text nodes that hold only blanks, tabs and line breaks.
enum class TXmlBlanks
{
    // All of them are dropped: the layout between the elements of a data file.
    Drop,
    // Dropped, except inside an element that also holds other text, where a blank between two of
    // its nodes stands between words ("<p>a <b>b</b> <i>c</i></p>"). A blank before the element's
    // first node or after its last is dropped all the same, so that the first child of every
    // element stays what it is with Drop.
    KeepBetweenInMixedContent
};

// Bounds on what one parse may build, for input that nobody vouches for (a book found on disk). Some
// shapes make libxml2 spend time out of all proportion to their size: many attributes or namespace
// declarations on one element are checked pairwise, every element looks through the namespace
// declarations in scope, and a text that an entity reference interrupts is measured and copied whole
// to join what follows. And every node costs about a hundred bytes, whatever its input was. A parse
// that would go beyond a bound is stopped where it stands and its input rejected like malformed
// input. Zero leaves a bound off.
struct TXmlLimits
{
    // Attributes of one element, those that a DTD adds by default included.
    std::size_t Attributes = 0;
    // Namespace declarations in scope at one element, its own included.
    std::size_t Namespaces = 0;
    // Nodes of the tree (elements, attributes, texts, comments, copies of entities' content); an
    // attribute that a DTD adds by default counts as one as well, for the work it costs.
    std::size_t Nodes = 0;
    // Bytes of text measured and copied to join a text with what follows an entity reference.
    std::size_t JoinedBytes = 0;
};

// What a streaming parse (ParseXmlStream) reports, in document order: the nodes inside the root
// element, the root included, exactly as TXmlDocument::ParseMemory with TXmlBlanks::Drop would build
// them. Texts come whole (references resolved, CDATA joined in, neighbouring pieces joined), and a
// text of nothing but blanks, tabs and line breaks is not reported. Comments and processing
// instructions before or after the root element, and those of the DTD, are not reported either.
class TXmlHandler
{
  public:
    struct TAttribute
    {
        std::string_view Name; // as written, prefix included; namespace declarations follow as "xmlns[:p]"
        std::string_view Value;
    };

    virtual ~TXmlHandler() = default;
    // A parse begins, possibly again after an attempt that failed: whatever an earlier attempt
    // reported is void.
    virtual void Restart() = 0;
    virtual void StartElement(std::string_view name, const std::vector<TAttribute>& attributes) = 0;
    virtual void EndElement() = 0;
    virtual void Text(std::string_view text) = 0;
    // A comment or a processing instruction: its value as TXmlNode::Value gives it.
    virtual void OtherNode(std::string_view value) = 0;
    // Asked by SkimXmlStream after each element's end: whether the rest of the document needs only
    // to be checked. Once it is true, the handler is told only of elements, by name, without their
    // attributes: no texts, comments or instructions.
    virtual bool Skim() const { return false; }
};

// Parses as TXmlDocument::ParseMemory(data, name, TXmlBlanks::Drop, limits) does, with the same
// strictness and the same failures, but builds no tree: the handler is told of every node. When
// the parse fails, the handler may have been told of part of the document; nothing it was told
// counts. The bound on joined text plays no part: no text is joined more than once here.
void ParseXmlStream(std::string_view data, const std::string& name, const TXmlLimits& limits,
                    TXmlHandler& handler);

// Parses as ParseXmlStream does, but gives the verdict of TXmlDocument::ParseMemory(data, name,
// blanks, limits) exactly, the node bound included, whatever the blanks: fails when that would, and
// when the document refers to an entity that nothing declares. Once the handler's Skim() is true,
// the rest is read faster (see lirvel_xml_skim.h). False, with nothing that the handler was told
// counting, when only the tree can tell: a document with a document type declaration (which may
// declare entities and attributes given by default), or one whose tree might pass the node bound.
bool SkimXmlStream(std::string_view data, const std::string& name, const TXmlLimits& limits,
                   TXmlHandler& handler);

// A parsed document. Owns the libxml2 tree.
class TXmlDocument
{
  public:
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    TXmlNode DocumentElement() const;

    // Parses strict XML 1.0: malformed input (an unescaped "&" or "<", mismatched tags, a duplicate
    // attribute, an undefined entity, bytes not valid in the declared encoding) fails with an
    // EXmlError. Character and entity references are resolved, CDATA reads as text, and text nodes
    // that hold only blanks, tabs and line breaks are dropped as `blanks` says. Nothing is ever
    // fetched: no network, no external entities, no external DTD. Input beyond one of the `limits`
    // fails with an EXmlError too.
    static std::unique_ptr<TXmlDocument> ParseMemory(const char* data, std::size_t size,
                                                     const std::string& name = "memory",
                                                     TXmlBlanks blanks = TXmlBlanks::Drop,
                                                     const TXmlLimits& limits = {});
    static std::unique_ptr<TXmlDocument> ParseMemory(std::string_view data,
                                                     const std::string& name = "memory",
                                                     TXmlBlanks blanks = TXmlBlanks::Drop,
                                                     const TXmlLimits& limits = {})
    {
        return ParseMemory(data.data(), data.size(), name, blanks, limits);
    }
    // Reads the whole file and parses it; a file that cannot be read fails with an EFileError.
    static std::unique_ptr<TXmlDocument> ParseFile(const std::string& path);

  private:
    explicit TXmlDocument(_xmlDoc* doc) : FDoc(doc) {}
    _xmlDoc* FDoc;
};
