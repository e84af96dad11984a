#pragma once

#include "util/lirvel_xml.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The top levels of an XML element's tree, kept compactly: a configuration file of a hundred
// thousand books is millions of nodes, which as a document tree take ten times the file's size.
// Every node down to the given level is kept in document order, its texts in one buffer: an
// element with its name, its attributes, whether it has child nodes and the value of its first
// child node; a text, comment or processing instruction with its value. The values are those that
// TXmlNode gives for the same node of a tree parsed with TXmlBlanks::Drop.
class TXmlOutline
{
  public:
    class TNode;
    class TChildren;

    TXmlOutline() = default;

    // Parses strictly, as TXmlDocument::ParseMemory(data, name, TXmlBlanks::Drop, limits) does, and
    // fails as it does, keeping the levels below the root element down to `levels`.
    static TXmlOutline Parse(std::string_view data, const std::string& name, int levels,
                             const TXmlLimits& limits = {});
    // The outline of an element of a parsed tree, the element taking the place of the root.
    static TXmlOutline Of(const TXmlNode& element, int levels);

    // The outline of the root element with only those of its children that are elements named
    // `child` (with all they hold down to `levels`): nothing else of the root is kept, not even its
    // first child's value. Gives the verdict of TXmlDocument::ParseMemory with the same limits, and
    // reads the rest of the document faster once such an element has ended (see SkimXmlStream). False
    // when only the tree can tell; OfChildren of the tree parsed with TXmlBlanks::Drop then gives the
    // same outline.
    static bool ParseChildren(std::string_view data, const std::string& name, std::string_view child,
                              int levels, const TXmlLimits& limits, TXmlOutline& outline);
    static TXmlOutline OfChildren(const TXmlNode& element, std::string_view child, int levels);

    // The root element; an empty outline has none.
    TNode Root() const;

    bool operator==(const TXmlOutline& other) const;

  private:
    friend class TOutlineBuilder;

    enum TKind : std::uint8_t
    {
        okElement,
        okText,
        okOther,
    };

    struct TRecord
    {
        std::uint32_t End = 0;    // the record after the node's subtree: its next sibling, if any
        std::uint32_t Name = 0;   // of an element, among FNames
        std::uint32_t Value = 0;  // in FTexts: an element's first child's value, another node's own
        std::uint32_t Length = 0; // of the value
        std::uint32_t FirstAttribute = 0;
        std::uint16_t Attributes = 0;
        TKind Kind = okElement;
        bool HasChildren = false;
    };

    struct TAttributeRecord
    {
        std::uint32_t Name = 0;
        std::uint32_t Value = 0;
        std::uint32_t Length = 0;
    };

    std::string_view TextAt(std::uint32_t offset, std::uint32_t length) const
    {
        return std::string_view(FTexts).substr(offset, length);
    }

    std::vector<TRecord> FRecords;
    std::vector<TAttributeRecord> FAttributes;
    std::vector<std::string> FNames; // element and attribute names, each once
    std::string FTexts;
};

// A node of an outline; valid while its outline lives. An empty node stands for none.
class TXmlOutline::TNode
{
  public:
    TNode() = default;

    explicit operator bool() const { return FOutline != nullptr; }

    bool IsElement() const { return FOutline != nullptr && Record().Kind == okElement; }
    // A text node; comments and processing instructions are not.
    bool IsText() const { return FOutline != nullptr && Record().Kind == okText; }
    // The element's name as written; empty for another node.
    std::string_view Name() const;
    bool HasName(std::string_view name) const { return IsElement() && Name() == name; }
    // The node's own value: the text of a text, comment or instruction, empty for an element.
    std::string_view Value() const;
    // The value of the element's first child node, as FirstChild().Value() of a tree gives it.
    std::string_view FirstChildValue() const;
    bool HasChildNodes() const { return FOutline != nullptr && Record().HasChildren; }

    bool HasAttributes() const { return FOutline != nullptr && Record().Attributes != 0; }
    bool HasAttribute(std::string_view name) const;
    // The value of the first attribute of that name; empty when there is none.
    std::string_view Attribute(std::string_view name) const;
    std::vector<std::pair<std::string_view, std::string_view>> Attributes() const;

    // The child nodes kept in the outline: none below its deepest level.
    TChildren Children() const;
    // The last of them that is an element of that name, as the readers of a book find it; none when
    // there is none.
    TNode LastChild(std::string_view name) const;

  private:
    friend class TXmlOutline;
    friend class TXmlOutline::TChildren;
    TNode(const TXmlOutline* outline, std::uint32_t index) : FOutline(outline), FIndex(index) {}
    const TRecord& Record() const { return FOutline->FRecords[FIndex]; }

    const TXmlOutline* FOutline = nullptr;
    std::uint32_t FIndex = 0;
};

class TXmlOutline::TChildren
{
  public:
    class iterator
    {
      public:
        iterator(const TXmlOutline* outline, std::uint32_t index) : FOutline(outline), FIndex(index) {}
        TNode operator*() const { return TNode(FOutline, FIndex); }
        iterator& operator++()
        {
            FIndex = FOutline->FRecords[FIndex].End;
            return *this;
        }
        bool operator!=(const iterator& other) const { return FIndex != other.FIndex; }

      private:
        const TXmlOutline* FOutline;
        std::uint32_t FIndex;
    };

    iterator begin() const { return iterator(FOutline, FFirst); }
    iterator end() const { return iterator(FOutline, FEnd); }

  private:
    friend class TXmlOutline::TNode;
    TChildren(const TXmlOutline* outline, std::uint32_t first, std::uint32_t end)
        : FOutline(outline), FFirst(first), FEnd(end)
    {
    }
    const TXmlOutline* FOutline;
    std::uint32_t FFirst;
    std::uint32_t FEnd;
};
