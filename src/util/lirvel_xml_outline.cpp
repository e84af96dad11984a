/*
 * Builds compact outlines of XML trees. TOutlineBuilder receives document-order events (start,
 * end, text, other node) from a streaming parse or from Walk over a parsed tree, and appends
 * records, attribute records, interned names and texts to a TXmlOutline. Each record's End is the
 * index just past its subtree, so a node's children are visited by jumping from End to End.
 * TChildrenFilter sits between a stream and the builder to pass on only the root and its children
 * of one name, and ParseChildren parses a second time without skimming when such a child came
 * after skimming had begun. TNode reads everything back through the outline's vectors.
 */
#include "util/lirvel_xml_outline.h"

#include "util/lirvel_errors.h"

#include <limits>

namespace {

// Marks an open element below the kept levels in FOpen; Count rejects every count that reaches it,
// so no real record index can equal it.
constexpr std::uint32_t NotKept = std::numeric_limits<std::uint32_t>::max();

// A transparent hash, paired with std::equal_to<> on FNameIds, lets a string_view name be looked
// up without first building a std::string.
struct TNameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

} // namespace

// Builds an outline from the nodes of a streaming parse or of a tree, told in document order.
class TOutlineBuilder : public TXmlHandler
{
  public:
    TOutlineBuilder(TXmlOutline& outline, int levels) : FOutline(outline), FLevels(levels) {}

    // Discards everything built so far, so that events reported again from the start build the
    // outline anew rather than append to a partial one.
    void Restart() override
    {
        FOutline = TXmlOutline();
        FOpen.clear();
        FNameIds.clear();
    }

    // The element first counts as its open parent's first child with an empty value. Kept compares
    // the number of open ancestors with the levels: with levels 1, the root (0 open) and its
    // children (1 open) are kept, grandchildren (2 open) are not. An unkept element still pushes
    // NotKept so that EndElement pops in balance. A kept element's attributes go contiguously from
    // FirstAttribute, and the record's index is pushed before the record itself.
    void StartElement(std::string_view name, const std::vector<TAttribute>& attributes) override
    {
        NoteFirstChild({0, 0});
        if (!Kept()) {
            FOpen.push_back(NotKept);
            return;
        }
        TXmlOutline::TRecord record;
        record.Kind = TXmlOutline::okElement;
        record.Name = NameId(name);
        record.FirstAttribute = Count(FOutline.FAttributes.size());
        // Attributes is a 16-bit field, so more than 65535 cannot be recorded.
        if (attributes.size() > std::numeric_limits<std::uint16_t>::max())
            throw EXmlError("слишком много атрибутов у одного элемента");
        record.Attributes = static_cast<std::uint16_t>(attributes.size());
        for (const TAttribute& attribute : attributes) {
            const TSpan value = Store(attribute.Value);
            FOutline.FAttributes.push_back({NameId(attribute.Name), value.Offset, value.Length});
        }
        FOpen.push_back(Count(FOutline.FRecords.size()));
        FOutline.FRecords.push_back(record);
    }

    // End becomes the index the next record will take: an element at 3 whose two leaf children sit
    // at 4 and 5 gets End 6.
    void EndElement() override
    {
        if (FOpen.back() != NotKept)
            FOutline.FRecords[FOpen.back()].End = Count(FOutline.FRecords.size());
        FOpen.pop_back();
    }

    void Text(std::string_view text) override { Leaf(TXmlOutline::okText, text); }
    void OtherNode(std::string_view value) override { Leaf(TXmlOutline::okOther, value); }

  private:
    struct TSpan
    {
        std::uint32_t Offset;
        std::uint32_t Length;
    };

    // Whether a node opened now lies within the kept levels.
    bool Kept() const { return FOpen.size() <= static_cast<std::size_t>(FLevels); }

    // A leaf below the kept levels still counts when it is a kept element's first child: its text
    // is stored as the parent's value, but no record is made for it. A kept leaf's End is its own
    // index plus one, so its children range is empty.
    void Leaf(TXmlOutline::TKind kind, std::string_view value)
    {
        const bool kept = Kept();
        const bool first = ParentWantsFirstChild();
        if (!kept && !first)
            return;
        const TSpan span = Store(value);
        NoteFirstChild(span);
        if (kept) {
            TXmlOutline::TRecord record;
            record.Kind = kind;
            record.Value = span.Offset;
            record.Length = span.Length;
            record.End = Count(FOutline.FRecords.size() + 1);
            FOutline.FRecords.push_back(record);
        }
    }

    // True only while the innermost open element is kept and has had no child yet; once
    // HasChildren is set, later children leave the value alone.
    bool ParentWantsFirstChild() const
    {
        return !FOpen.empty() && FOpen.back() != NotKept && !FOutline.FRecords[FOpen.back()].HasChildren;
    }

    void NoteFirstChild(TSpan value)
    {
        if (!ParentWantsFirstChild())
            return;
        TXmlOutline::TRecord& parent = FOutline.FRecords[FOpen.back()];
        parent.HasChildren = true;
        parent.Value = value.Offset;
        parent.Length = value.Length;
    }

    // Every stored text is appended to the shared buffer, repeats included; the check keeps offset
    // plus length within 32 bits before the append.
    TSpan Store(std::string_view text)
    {
        const std::size_t offset = FOutline.FTexts.size();
        if (text.size() > std::numeric_limits<std::uint32_t>::max() - offset)
            throw EXmlError("документ слишком велик для разбора");
        FOutline.FTexts.append(text);
        return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.size())};
    }

    // Throws for any n at or above NotKept, so indices and counts fit in 32 bits and never collide
    // with the marker.
    static std::uint32_t Count(std::size_t n)
    {
        if (n >= NotKept)
            throw EXmlError("документ слишком велик для разбора");
        return static_cast<std::uint32_t>(n);
    }

    // Element and attribute names share one table: each distinct name gets the next index in
    // FNames, and a repeated name returns the index it got first.
    std::uint32_t NameId(std::string_view name)
    {
        if (const auto found = FNameIds.find(name); found != FNameIds.end())
            return found->second;
        const std::uint32_t id = Count(FOutline.FNames.size());
        FOutline.FNames.emplace_back(name);
        FNameIds.emplace(std::string(name), id);
        return id;
    }

    TXmlOutline& FOutline;
    const int FLevels;
    // The elements open, innermost last: each one's record, or NotKept below the kept levels.
    std::vector<std::uint32_t> FOpen;
    std::unordered_map<std::string, std::uint32_t, TNameHash, std::equal_to<>> FNameIds;
};

namespace {

// Hands on to the builder the root element and those of its children that are elements of one name,
// with all they hold; nothing else. Once one of them has ended it lets the parse skim, unless it
// may not: a second one after it would then come without its texts, and is noted instead.
class TChildrenFilter : public TXmlHandler
{
  public:
    // FChild refers to the caller's `child`, which must outlive the filter.
    TChildrenFilter(TOutlineBuilder& builder, std::string_view child, bool maySkim)
        : FBuilder(builder), FChild(child), FMaySkim(maySkim)
    {
    }

    // A second element of the name came after the parse had begun to skim.
    bool Missed() const { return FMissed; }

    void Restart() override
    {
        FBuilder.Restart();
        FDepth = 0;
        FInside = false;
        FEnded = false;
        FMissed = false;
    }

    // Depth 1 is the root and depth 2 its children. FInside stays true for everything beneath a
    // matching child until that child ends. Skim is asked before FInside affects it, so it
    // reflects whether an earlier match had already ended.
    void StartElement(std::string_view name, const std::vector<TAttribute>& attributes) override
    {
        ++FDepth;
        if (FDepth == 2 && name == FChild) {
            FInside = true;
            // Asked after every element's end, the parse skims from the end of the first one on.
            FMissed = FMissed || Skim();
        }
        if (FDepth == 1 || FInside)
            FBuilder.StartElement(name, attributes);
    }

    // Ending a matching child clears FInside and sets FEnded, after which Skim answers true when
    // skimming is allowed.
    void EndElement() override
    {
        if (FDepth == 1 || FInside)
            FBuilder.EndElement();
        if (FDepth == 2 && FInside) {
            FInside = false;
            FEnded = true;
        }
        --FDepth;
    }

    // Texts directly under the root are dropped, so the root never gets a first-child value.
    void Text(std::string_view text) override
    {
        if (FInside)
            FBuilder.Text(text);
    }

    void OtherNode(std::string_view value) override
    {
        if (FInside)
            FBuilder.OtherNode(value);
    }

    bool Skim() const override { return FMaySkim && FEnded; }

  private:
    TOutlineBuilder& FBuilder;
    const std::string_view FChild;
    const bool FMaySkim;
    int FDepth = 0;
    bool FInside = false; // within an element of the name
    bool FEnded = false;  // one has ended
    bool FMissed = false;
};

// The element's attributes as a parse reports them; they refer to `pairs`.
std::vector<TXmlHandler::TAttribute>
AttributesOf(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // The returned attributes refer to `pairs`, which is why the callers keep the pairs in a named
    // local that lives through the StartElement call.
    std::vector<TXmlHandler::TAttribute> attributes;
    attributes.reserve(pairs.size());
    for (const auto& [name, value] : pairs)
        attributes.push_back({name, value});
    return attributes;
}

// Tells the builder of the node and, down to the kept levels and the first children below them,
// of what it holds.
void Walk(const TXmlNode& node, int level, int levels, TXmlHandler& builder)
{
    // Level counts depth from the element given, at 0. Children are walked while level is below
    // levels; at level equal to levels only the first child is walked. With levels 1: the root
    // walks every child at level 1, each of those walks only its first child at level 2, and that
    // one walks nothing further.
    if (!node.IsElement()) {
        if (node.IsText())
            builder.Text(node.Value());
        else
            builder.OtherNode(node.Value());
        return;
    }
    const std::vector<std::pair<std::string, std::string>> pairs = node.Attributes();
    builder.StartElement(node.Name(), AttributesOf(pairs));
    if (level < levels) {
        for (const TXmlNode child : Children(node))
            Walk(child, level + 1, levels, builder);
    } else if (const TXmlNode first = node.FirstChild(); first && level == levels) {
        // Below the kept levels only the first child counts, for its parent's value.
        Walk(first, levels + 1, levels, builder);
    }
    builder.EndElement();
}

} // namespace

// The builder is fed directly by the stream parse; whatever that parse does on bad input happens
// here too.
TXmlOutline TXmlOutline::Parse(std::string_view data, const std::string& name, int levels,
                               const TXmlLimits& limits)
{
    TXmlOutline outline;
    TOutlineBuilder builder(outline, levels);
    ParseXmlStream(data, name, limits, builder);
    return outline;
}

// A node that is not an element gives an empty outline, which has no root.
TXmlOutline TXmlOutline::Of(const TXmlNode& element, int levels)
{
    TXmlOutline outline;
    if (element.IsElement()) {
        TOutlineBuilder builder(outline, levels);
        Walk(element, 0, levels, builder);
    }
    return outline;
}

// The first pass allows skimming. A failing parse leaves an empty outline and false. If a second
// matching child arrived while skimming, its texts may already be replaced, so the outline is
// cleared and the document parsed again without skimming. In that pass Skim never answers true, so
// Missed stays false and the loop returns.
bool TXmlOutline::ParseChildren(std::string_view data, const std::string& name, std::string_view child,
                                int levels, const TXmlLimits& limits, TXmlOutline& outline)
{
    for (const bool maySkim : {true, false}) {
        outline = TXmlOutline();
        TOutlineBuilder builder(outline, levels);
        TChildrenFilter filter(builder, child, maySkim);
        if (!SkimXmlStream(data, name, limits, filter)) {
            outline = TXmlOutline();
            return false;
        }
        if (!filter.Missed())
            return true;
    }
    return true;
}

// Replays on the tree what ParseChildren's filter sees. The root is started at depth 1, each
// matching child is walked at level 1 through the filter, which sees it at depth 2 and forwards
// it, and other children of the root are never visited.
TXmlOutline TXmlOutline::OfChildren(const TXmlNode& element, std::string_view child, int levels)
{
    TXmlOutline outline;
    if (!element.IsElement())
        return outline;
    TOutlineBuilder builder(outline, levels);
    TChildrenFilter filter(builder, child, false);
    const std::vector<std::pair<std::string, std::string>> pairs = element.Attributes();
    filter.StartElement(element.Name(), AttributesOf(pairs));
    for (const TXmlNode node : Children(element))
        if (node.HasName(child))
            Walk(node, 1, levels, filter);
    filter.EndElement();
    return outline;
}

// Records are in document order, so record 0 is the root whenever there are any.
TXmlOutline::TNode TXmlOutline::Root() const
{
    return FRecords.empty() ? TNode() : TNode(this, 0);
}

// Nodes are compared through TNode so that names and texts match by content, not by name ids or
// buffer offsets; outlines whose names were interned in another order can still be equal.
bool TXmlOutline::operator==(const TXmlOutline& other) const
{
    if (FRecords.size() != other.FRecords.size())
        return false;
    for (std::uint32_t i = 0; i < FRecords.size(); ++i) {
        const TNode a(this, i);
        const TNode b(&other, i);
        const TRecord& ra = FRecords[i];
        const TRecord& rb = other.FRecords[i];
        if (ra.Kind != rb.Kind || ra.End != rb.End || ra.HasChildren != rb.HasChildren ||
            a.Name() != b.Name() || a.Value() != b.Value() || a.FirstChildValue() != b.FirstChildValue() ||
            a.Attributes() != b.Attributes())
            return false;
    }
    return true;
}

std::string_view TXmlOutline::TNode::Name() const
{
    return IsElement() ? std::string_view(FOutline->FNames[Record().Name]) : std::string_view();
}

// Value and Length serve both kinds of record: a leaf's own text, or an element's first child's
// value, which this method hides.
std::string_view TXmlOutline::TNode::Value() const
{
    if (FOutline == nullptr || IsElement())
        return {};
    return FOutline->TextAt(Record().Value, Record().Length);
}

// An element without children keeps Value and Length at 0, which gives an empty view.
std::string_view TXmlOutline::TNode::FirstChildValue() const
{
    if (!IsElement())
        return {};
    return FOutline->TextAt(Record().Value, Record().Length);
}

// A linear scan over this element's attributes comparing names by content; a leaf has zero
// attributes, so the loop does not run.
bool TXmlOutline::TNode::HasAttribute(std::string_view name) const
{
    if (FOutline == nullptr)
        return false;
    const TRecord& record = Record();
    for (std::uint32_t i = 0; i < record.Attributes; ++i)
        if (FOutline->FNames[FOutline->FAttributes[record.FirstAttribute + i].Name] == name)
            return true;
    return false;
}

// Attributes are scanned in stored order, so the first of a repeated name wins.
std::string_view TXmlOutline::TNode::Attribute(std::string_view name) const
{
    if (FOutline == nullptr)
        return {};
    const TRecord& record = Record();
    for (std::uint32_t i = 0; i < record.Attributes; ++i) {
        const TAttributeRecord& attribute = FOutline->FAttributes[record.FirstAttribute + i];
        if (FOutline->FNames[attribute.Name] == name)
            return FOutline->TextAt(attribute.Value, attribute.Length);
    }
    return {};
}

std::vector<std::pair<std::string_view, std::string_view>> TXmlOutline::TNode::Attributes() const
{
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    if (FOutline == nullptr)
        return attributes;
    const TRecord& record = Record();
    for (std::uint32_t i = 0; i < record.Attributes; ++i) {
        const TAttributeRecord& attribute = FOutline->FAttributes[record.FirstAttribute + i];
        attributes.emplace_back(FOutline->FNames[attribute.Name],
                                FOutline->TextAt(attribute.Value, attribute.Length));
    }
    return attributes;
}

// Children run from the record right after this one up to End; for a leaf, or an element with no
// kept children, the two are equal and the range is empty.
TXmlOutline::TChildren TXmlOutline::TNode::Children() const
{
    if (FOutline == nullptr)
        return TChildren(nullptr, 0, 0);
    return TChildren(FOutline, FIndex + 1, Record().End);
}

// Every child is checked and the last match is kept, so a later element of the name overrides
// earlier ones.
TXmlOutline::TNode TXmlOutline::TNode::LastChild(std::string_view name) const
{
    TNode found;
    for (const TNode child : Children())
        if (child.HasName(name))
            found = child;
    return found;
}
