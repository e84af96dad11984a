#include "util/lirvel_xml.h"

#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_xml_skim.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Nothing outside the given bytes is ever read: no external entity, no external DTD, no network.
xmlParserInputPtr RefuseExternalEntity(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr /*ctxt*/)
{
    return nullptr;
}

void SilentError(void* /*ctx*/, const char* /*msg*/, ...) {}

// What one parse reported besides building the tree. libxml2 lets some faults pass as
// non-fatal errors: an undefined entity in a document with an external subset, bytes that the
// declared encoding cannot decode once the root element has ended, a text node cut short at its
// size limit. Each of them makes the input rejected here.
struct TParseReport
{
    bool Failed = false;
    bool DeclaresEntities = false;
    std::string Message;
    int Line = 0;
    // The bounds of this parse and what it has spent of them; none without bounds.
    const TXmlLimits* Limits = nullptr;
    xmlParserCtxtPtr Ctxt = nullptr;
    std::size_t Nodes = 0;
    std::size_t JoinedBytes = 0;
    // The bound that stopped the parse; empty while none did.
    std::string Exceeded;
};

thread_local TParseReport* CurrentReport = nullptr;

bool IsRejecting(const xmlError& error)
{
    if (error.level == XML_ERR_FATAL)
        return true;
    if (error.level != XML_ERR_ERROR)
        return false;
    // Undeclared namespace prefixes and the like are errors of the namespace layer only: names are
    // taken as written, so they do not matter.
    switch (error.domain) {
    case XML_FROM_PARSER:
    case XML_FROM_IO:
    case XML_FROM_I18N:
    case XML_FROM_MEMORY:
        return true;
    default:
        return false;
    }
}

void RecordError(void* /*ctx*/, xmlErrorPtr error)
{
    if (CurrentReport == nullptr || error == nullptr || CurrentReport->Failed || !IsRejecting(*error))
        return;
    CurrentReport->Failed = true;
    CurrentReport->Message = error->message ? error->message : "";
    while (!CurrentReport->Message.empty() &&
           (CurrentReport->Message.back() == '\n' || CurrentReport->Message.back() == ' '))
        CurrentReport->Message.pop_back();
    CurrentReport->Line = error->line;
}

entityDeclSAXFunc LibXmlEntityDecl = nullptr;
internalSubsetSAXFunc LibXmlInternalSubset = nullptr;
startElementNsSAX2Func LibXmlStartElementNs = nullptr;
charactersSAXFunc LibXmlCharacters = nullptr;
ignorableWhitespaceSAXFunc LibXmlIgnorableWhitespace = nullptr;
xmlReallocFunc LibXmlRealloc = nullptr;

const char* const AttributesBound = "слишком много атрибутов у одного элемента";
const char* const NamespacesBound = "слишком много объявлений пространств имён";
const char* const NodesBound = "слишком много узлов";
const char* const JoinedBound = "слишком много ссылок на сущности внутри текста";

// The report of the parse under way when it has bounds to keep.
TParseReport* BoundedReport()
{
    TParseReport* report = CurrentReport;
    return report != nullptr && report->Limits != nullptr && report->Ctxt != nullptr ? report : nullptr;
}

// Ends the parse where it stands. libxml2's xmlStopParser frees the input, which the parser function
// that called back may still be reading; this only tells every loop of the parser to end, and no
// callback follows.
void StopParse(TParseReport& report, const char* bound)
{
    if (report.Exceeded.empty())
        report.Exceeded = bound;
    report.Ctxt->instate = XML_PARSER_EOF;
    report.Ctxt->disableSAX = 1;
}

// The attributes and the namespace declarations of a start tag are checked pairwise while the tag
// is read, before any callback sees it; the arrays that hold them grow through xmlRealloc. Refusing
// to grow them past twice the bound ends the tag there, whatever the encoding of the text; the
// start-element callback keeps the bound itself.
void* GuardedRealloc(void* block, std::size_t size)
{
    if (TParseReport* report = BoundedReport(); report != nullptr && block != nullptr) {
        const TXmlLimits& limits = *report->Limits;
        const std::size_t entries = size / sizeof(const xmlChar*);
        // Five entries per attribute, two per namespace declaration.
        if ((block == report->Ctxt->atts && limits.Attributes != 0 && entries / 5 > 2 * limits.Attributes) ||
            (block == report->Ctxt->nsTab && limits.Namespaces != 0 && entries / 2 > 2 * limits.Namespaces)) {
            StopParse(*report, block == report->Ctxt->atts ? AttributesBound : NamespacesBound);
            return nullptr;
        }
    }
    return LibXmlRealloc(block, size);
}

// A text appended to the element's last child, itself a text, joins it: libxml2 measures that text
// and copies it whole (after an entity reference, for the copy of the entity's text and for the text
// that follows). A text that many references interrupt thus costs the square of its length; the bytes
// measured are counted against the bound.
bool CountJoin(TParseReport& report, const xmlChar* joinedName)
{
    const xmlNode* parent = report.Ctxt->node;
    const xmlNode* last = parent != nullptr ? parent->last : nullptr;
    if (report.Limits->JoinedBytes == 0 || last == nullptr || last->type != XML_TEXT_NODE ||
        last->name != joinedName || last->content == nullptr)
        return true;
    report.JoinedBytes += static_cast<std::size_t>(xmlStrlen(last->content));
    if (report.JoinedBytes <= report.Limits->JoinedBytes)
        return true;
    StopParse(report, JoinedBound);
    return false;
}

// Every node that libxml2 creates: those of the parser's callbacks and the copies of an entity's
// content, which no callback sees.
void CountNode(xmlNodePtr node)
{
    TParseReport* report = BoundedReport();
    if (report == nullptr)
        return;
    if (report->Limits->Nodes != 0 && ++report->Nodes > report->Limits->Nodes)
        StopParse(*report, NodesBound);
    // A copied text is appended next, joining a text before it of the same kind.
    if (node->type == XML_TEXT_NODE && node->parent == nullptr)
        CountJoin(*report, node->name);
}

// Whether a start tag stays within the bounds of the parse; ends the parse when it does not.
bool StartTagWithinBounds(int nbAttributes, int nbDefaulted)
{
    if (TParseReport* report = BoundedReport()) {
        const TXmlLimits& limits = *report->Limits;
        const char* bound = nullptr;
        if (limits.Attributes != 0 && static_cast<std::size_t>(nbAttributes) > limits.Attributes)
            bound = AttributesBound;
        else if (limits.Namespaces != 0 &&
                 static_cast<std::size_t>(report->Ctxt->nsNr / 2) > limits.Namespaces)
            bound = NamespacesBound;
        // Attributes that a DTD adds by default become no node, but each costs the parser as much.
        else if (limits.Nodes != 0 && (report->Nodes += static_cast<std::size_t>(nbDefaulted)) > limits.Nodes)
            bound = NodesBound;
        if (bound != nullptr) {
            StopParse(*report, bound);
            return false;
        }
    }
    return true;
}

void GuardedStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                           int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                           const xmlChar** attributes)
{
    if (!StartTagWithinBounds(nbAttributes, nbDefaulted))
        return;
    LibXmlStartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                         attributes);
}

// Text right after an entity reference is joined to the text before it (see CountJoin); elsewhere
// libxml2 appends to a buffer of its own, which is linear.
bool TextJoins(const TParseReport& report)
{
    return report.Ctxt->nodemem == 0;
}

void GuardedCharacters(void* ctx, const xmlChar* text, int length)
{
    if (TParseReport* report = BoundedReport();
        report != nullptr && TextJoins(*report) && !CountJoin(*report, xmlStringText))
        return;
    LibXmlCharacters(ctx, text, length);
}

void GuardedIgnorableWhitespace(void* ctx, const xmlChar* text, int length)
{
    if (TParseReport* report = BoundedReport();
        report != nullptr && TextJoins(*report) && !CountJoin(*report, xmlStringText))
        return;
    LibXmlIgnorableWhitespace(ctx, text, length);
}

void NoteEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                    const xmlChar* systemId, xmlChar* content)
{
    if (CurrentReport != nullptr)
        CurrentReport->DeclaresEntities = true;
    LibXmlEntityDecl(ctx, name, type, publicId, systemId, content);
}

void InitLibXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Before anything of libxml2 is allocated. GuardedRealloc hands every other call on to
        // libxml2's own function.
        xmlFreeFunc freeFunc = nullptr;
        xmlMallocFunc mallocFunc = nullptr;
        xmlStrdupFunc strdupFunc = nullptr;
        xmlMemGet(&freeFunc, &mallocFunc, &LibXmlRealloc, &strdupFunc);
        xmlMemSetup(freeFunc, mallocFunc, GuardedRealloc, strdupFunc);
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        xmlSAXHandler sax;
        xmlSAXVersion(&sax, 2);
        LibXmlEntityDecl = sax.entityDecl;
        LibXmlInternalSubset = sax.internalSubset;
        LibXmlStartElementNs = sax.startElementNs;
        LibXmlCharacters = sax.characters;
        LibXmlIgnorableWhitespace = sax.ignorableWhitespace;
    });
    // The handlers are per thread in libxml2; the application parses on one thread only, but a
    // test or benchmark may not, so they are set on every call.
    xmlSetGenericErrorFunc(nullptr, SilentError);
    xmlSetStructuredErrorFunc(nullptr, RecordError);
    xmlRegisterNodeDefault(CountNode);
}

bool IsXmlBlank(const xmlChar* s)
{
    if (s == nullptr)
        return true;
    for (; *s != 0; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

std::string Str(const xmlChar* s)
{
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

const char* CStr(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

bool QualifiedNameIs(const xmlNs* ns, const xmlChar* local, std::string_view name)
{
    const char* localName = CStr(local);
    if (localName == nullptr)
        return false;
    if (ns == nullptr || ns->prefix == nullptr)
        return name == localName;
    const std::string_view prefix = CStr(ns->prefix);
    return name.size() == prefix.size() + 1 + std::strlen(localName) &&
           name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':' &&
           name.substr(prefix.size() + 1) == localName;
}

std::string QualifiedName(const xmlNs* ns, const xmlChar* local)
{
    if (ns == nullptr || ns->prefix == nullptr)
        return Str(local);
    return Str(ns->prefix) + ":" + Str(local);
}

std::string NsDeclName(const xmlNs* ns)
{
    return ns->prefix ? "xmlns:" + Str(ns->prefix) : std::string("xmlns");
}

bool IsBlankText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE && IsXmlBlank(node->content);
}

// In an element that holds text besides blanks, the first and the last of its children that are no
// blank text: blanks between them separate words. Both null for an element without such text.
void FindMixedContent(const xmlNode* element, const xmlNode*& first, const xmlNode*& last)
{
    first = nullptr;
    last = nullptr;
    bool hasText = false;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (IsBlankText(child))
            continue;
        hasText = hasText || child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
        if (first == nullptr)
            first = child;
        last = child;
    }
    if (!hasText) {
        first = nullptr;
        last = nullptr;
    }
}

// Drops the text nodes that hold only white space (as `blanks` says) and rejects entity references
// that were left unresolved (an entity that no declaration defines). Iterative: nesting may be deep.
void CleanTree(xmlNodePtr root, TXmlBlanks blanks)
{
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        const xmlNode* first = nullptr;
        const xmlNode* last = nullptr;
        if (blanks == TXmlBlanks::KeepBetweenInMixedContent)
            FindMixedContent(node, first, last);
        bool between = false;
        for (xmlNodePtr child = node->children; child != nullptr;) {
            xmlNodePtr next = child->next;
            if (child == last)
                between = false;
            if (IsBlankText(child)) {
                if (!between) {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                }
            } else if (child->type == XML_ENTITY_REF_NODE) {
                throw EXmlError("неизвестная сущность &" + Str(child->name) + ";");
            } else if (child->type == XML_ELEMENT_NODE) {
                stack.push_back(child);
            }
            if (child == first && child != last)
                between = true;
            child = next;
        }
    }
}

// The state of a streaming parse: the handler, and the text being gathered until the next node
// shows where it ends.
struct TStreamState
{
    TXmlHandler* Handler = nullptr;
    std::string Text;
    int Depth = 0; // elements open
    bool SawRoot = false;
    // The first reference to an entity that nothing declares, reported once the parse has ended.
    std::string UnknownEntity;
    std::vector<std::string> Names; // the qualified names of a start tag's attributes
    std::vector<TXmlHandler::TAttribute> Attributes;

    // A parse that is to answer as the tree's would (SkimXmlStream).
    bool AsTree = false;
    // It cannot: the document has a document type declaration, or its tree might reach the node
    // bound. The parse has stopped.
    bool Undecided = false;
    // At least as many nodes as the tree of the document would have.
    std::size_t NodesAtMost = 0;
    // The handler wants nothing but the check of the rest.
    bool Skimming = false;
    xmlParserCtxtPtr Ctxt = nullptr;
    std::string_view Document;
    TXmlSkimmer Skimmer;
};

// Per thread, as the report is: an entity's content is parsed with a context of its own, which the
// callbacks are given instead of the document's.
thread_local TStreamState* CurrentStream = nullptr;

// Stops the parse where it stands, as StopParse does, without a verdict.
void Undecide(TStreamState& stream)
{
    stream.Undecided = true;
    if (stream.Ctxt != nullptr) {
        stream.Ctxt->instate = XML_PARSER_EOF;
        stream.Ctxt->disableSAX = 1;
    }
}

// Counts nodes that the tree would have, at most; stops the parse when they might pass the bound.
// A text may be told in several calls, each of which is counted, but the tree makes at most one
// node of each: the count can only be too high.
void CountTreeNodes(TStreamState& stream, std::size_t nodes)
{
    if (!stream.AsTree)
        return;
    stream.NodesAtMost += nodes;
    const TParseReport* report = CurrentReport;
    if (report != nullptr && report->Limits != nullptr && report->Limits->Nodes != 0 &&
        stream.NodesAtMost > report->Limits->Nodes)
        Undecide(stream);
}

// The handler wants no more than the check: from the end of the element that has just ended, the
// text between tags is read faster, when libxml2 reads the bytes as they are (UTF-8, no conversion).
void StartSkimming(TStreamState& stream)
{
    stream.Skimming = true;
    stream.Text.clear();
    const xmlParserCtxtPtr ctxt = stream.Ctxt;
    if (ctxt == nullptr || ctxt->input == nullptr || ctxt->input->buf == nullptr ||
        ctxt->input->buf->encoder != nullptr || ctxt->input->base == nullptr)
        return;
    const std::size_t offset = static_cast<std::size_t>(ctxt->input->consumed) +
                               static_cast<std::size_t>(ctxt->input->cur - ctxt->input->base);
    // Right after the end tag, which only then is where the bytes say.
    if (offset == 0 || offset > stream.Document.size() || stream.Document[offset - 1] != '>')
        return;
    stream.Skimmer.Start(stream.Document, offset);
}

// The text gathered so far is a node of its own: the tree would hold it unless it is blank.
void FlushText(TStreamState& stream)
{
    if (stream.Text.empty())
        return;
    if (!IsXmlBlank(reinterpret_cast<const xmlChar*>(stream.Text.c_str())))
        stream.Handler->Text(stream.Text);
    stream.Text.clear();
}

std::string_view View(const xmlChar* s)
{
    return s ? std::string_view(CStr(s)) : std::string_view();
}

void QualifyInto(std::string& target, const xmlChar* prefix, const xmlChar* local)
{
    target.clear();
    if (prefix != nullptr)
        target.append(CStr(prefix)).append(":");
    target.append(CStr(local));
}

void StreamStartElementNs(void* /*ctx*/, const xmlChar* localname, const xmlChar* prefix,
                          const xmlChar* /*uri*/, int nbNamespaces, const xmlChar** namespaces,
                          int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    TStreamState* stream = CurrentStream;
    if (stream == nullptr || !StartTagWithinBounds(nbAttributes, nbDefaulted))
        return;
    // The element, and each attribute with the text node of its value.
    CountTreeNodes(*stream, 1 + 2 * static_cast<std::size_t>(nbAttributes));
    if (stream->Undecided)
        return;
    if (stream->Skimming) {
        stream->Names.resize(std::max<std::size_t>(stream->Names.size(), 1));
        QualifyInto(stream->Names[0], prefix, localname);
        ++stream->Depth;
        stream->Attributes.clear();
        stream->Handler->StartElement(stream->Names[0], stream->Attributes);
        return;
    }
    FlushText(*stream);
    // Attributes that a DTD adds by default are none of the tree's, the parse not asking for them.
    const int own = nbAttributes - nbDefaulted;
    const std::size_t count = static_cast<std::size_t>(own + nbNamespaces) + 1;
    if (stream->Names.size() < count)
        stream->Names.resize(count);
    stream->Attributes.clear();
    for (int i = 0; i < own; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        std::string& name = stream->Names[static_cast<std::size_t>(i) + 1];
        QualifyInto(name, attribute[1], attribute[0]);
        stream->Attributes.push_back(
            {name,
             std::string_view(CStr(attribute[3]), static_cast<std::size_t>(attribute[4] - attribute[3]))});
    }
    for (int i = 0; i < nbNamespaces; ++i) {
        const xmlChar* nsPrefix = namespaces[2 * i];
        std::string& name = stream->Names[static_cast<std::size_t>(own + i) + 1];
        name = nsPrefix ? "xmlns:" + Str(nsPrefix) : std::string("xmlns");
        stream->Attributes.push_back({name, View(namespaces[2 * i + 1])});
    }
    QualifyInto(stream->Names[0], prefix, localname);
    stream->SawRoot = true;
    ++stream->Depth;
    stream->Handler->StartElement(stream->Names[0], stream->Attributes);
}

void StreamEndElementNs(void* /*ctx*/, const xmlChar* /*localname*/, const xmlChar* /*prefix*/,
                        const xmlChar* /*uri*/)
{
    TStreamState* stream = CurrentStream;
    if (stream == nullptr || stream->Undecided)
        return;
    if (!stream->Skimming)
        FlushText(*stream);
    --stream->Depth;
    stream->Handler->EndElement();
    if (stream->AsTree && !stream->Skimming && stream->Handler->Skim())
        StartSkimming(*stream);
}

void StreamCharacters(void* /*ctx*/, const xmlChar* text, int length)
{
    TStreamState* stream = CurrentStream;
    if (stream == nullptr)
        return;
    CountTreeNodes(*stream, 1);
    if (stream->Depth > 0 && !stream->Skimming)
        stream->Text.append(CStr(text), static_cast<std::size_t>(length));
}

void StreamOtherNode(const xmlChar* value)
{
    TStreamState* stream = CurrentStream;
    if (stream == nullptr)
        return;
    // Those outside the root element are nodes of the tree's document as well.
    CountTreeNodes(*stream, 1);
    // Outside the root element: before it, after it, or in the DTD.
    if (stream->Depth == 0 || stream->Skimming)
        return;
    FlushText(*stream);
    stream->Handler->OtherNode(View(value));
}

void StreamComment(void* /*ctx*/, const xmlChar* value)
{
    StreamOtherNode(value);
}

void StreamInstruction(void* /*ctx*/, const xmlChar* /*target*/, const xmlChar* data)
{
    StreamOtherNode(data);
}

// A document type declaration may declare entities, whose references the tree holds as copies of
// their content, and attributes given by default: only the tree can tell what those cost.
void StreamInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    if (TStreamState* stream = CurrentStream; stream != nullptr && stream->AsTree) {
        Undecide(*stream);
        return;
    }
    LibXmlInternalSubset(ctx, name, externalId, systemId);
}

// The tree keeps a reference to an entity that nothing declares as a node of its own, which the
// clean-up rejects.
void StreamReference(void* /*ctx*/, const xmlChar* name)
{
    if (TStreamState* stream = CurrentStream; stream != nullptr && stream->UnknownEntity.empty())
        stream->UnknownEntity = Str(name);
}

} // namespace

bool TXmlNode::IsElement() const
{
    return FNode && FNode->type == XML_ELEMENT_NODE;
}

bool TXmlNode::IsText() const
{
    return FNode && (FNode->type == XML_TEXT_NODE || FNode->type == XML_CDATA_SECTION_NODE);
}

std::string TXmlNode::Name() const
{
    if (!FNode)
        return {};
    switch (FNode->type) {
    case XML_ELEMENT_NODE:
        return QualifiedName(FNode->ns, FNode->name);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    default:
        return Str(FNode->name);
    }
}

bool TXmlNode::HasName(std::string_view name) const
{
    return FNode && FNode->type == XML_ELEMENT_NODE && QualifiedNameIs(FNode->ns, FNode->name, name);
}

TXmlNode TXmlNode::FirstChild() const
{
    if (!FNode || FNode->type != XML_ELEMENT_NODE)
        return TXmlNode();
    return TXmlNode(FNode->children);
}

TXmlNode TXmlNode::NextSibling() const
{
    return FNode ? TXmlNode(FNode->next) : TXmlNode();
}

std::string TXmlNode::Value() const
{
    if (!FNode)
        return {};
    switch (FNode->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Str(FNode->content);
    default:
        return {};
    }
}

bool TXmlNode::HasAttributes() const
{
    return IsElement() && (FNode->properties != nullptr || FNode->nsDef != nullptr);
}

bool TXmlNode::HasAttribute(std::string_view name) const
{
    if (!IsElement())
        return false;
    for (xmlAttrPtr a = FNode->properties; a != nullptr; a = a->next)
        if (QualifiedNameIs(a->ns, a->name, name))
            return true;
    for (xmlNsPtr ns = FNode->nsDef; ns != nullptr; ns = ns->next)
        if (NsDeclName(ns) == name)
            return true;
    return false;
}

std::vector<std::pair<std::string, std::string>> TXmlNode::Attributes() const
{
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!IsElement())
        return attributes;
    for (xmlAttrPtr a = FNode->properties; a != nullptr; a = a->next) {
        std::string value;
        for (xmlNodePtr t = a->children; t != nullptr; t = t->next)
            if (t->content)
                value += CStr(t->content);
        attributes.emplace_back(QualifiedName(a->ns, a->name), std::move(value));
    }
    for (xmlNsPtr ns = FNode->nsDef; ns != nullptr; ns = ns->next)
        attributes.emplace_back(NsDeclName(ns), Str(ns->href));
    return attributes;
}

std::string TXmlNode::Attribute(std::string_view name) const
{
    if (!IsElement())
        return {};
    for (xmlAttrPtr a = FNode->properties; a != nullptr; a = a->next) {
        if (!QualifiedNameIs(a->ns, a->name, name))
            continue;
        // Entities are substituted while parsing, so the value is the text children joined.
        std::string value;
        for (xmlNodePtr t = a->children; t != nullptr; t = t->next)
            if (t->content)
                value += CStr(t->content);
        return value;
    }
    for (xmlNsPtr ns = FNode->nsDef; ns != nullptr; ns = ns->next)
        if (NsDeclName(ns) == name)
            return Str(ns->href);
    return {};
}

TXmlDocument::~TXmlDocument()
{
    xmlFreeDoc(FDoc);
}

TXmlNode TXmlDocument::DocumentElement() const
{
    return TXmlNode(xmlDocGetRootElement(FDoc));
}

namespace {

using TParserContext = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// Where the error handler records while one parse runs.
struct TReportScope
{
    explicit TReportScope(TParseReport& report) : Previous(CurrentReport) { CurrentReport = &report; }
    ~TReportScope() { CurrentReport = Previous; }
    TReportScope(const TReportScope&) = delete;
    TReportScope& operator=(const TReportScope&) = delete;
    TParseReport* Previous;
};

// The bytes handed to libxml2 piece by piece: read from memory in one piece, they would be copied
// whole into a buffer of its own first, doubling what a large book costs.
struct TMemoryInput
{
    const char* Data;
    std::size_t Left;
    std::size_t Offset = 0;
    TXmlSkimmer* Skimmer = nullptr;
};

int ReadMemoryInput(void* context, char* buffer, int length)
{
    auto* input = static_cast<TMemoryInput*>(context);
    const std::size_t n = std::min(input->Left, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(buffer, input->Data, n);
    if (input->Skimmer != nullptr && input->Skimmer->Started())
        input->Skimmer->Replace(buffer, input->Offset, n);
    input->Data += n;
    input->Left -= n;
    input->Offset += n;
    return static_cast<int>(n);
}

// One parse with or without libxml2's size limits; no document when anything was rejected.
// With a stream, the nodes go to its handler instead of a tree, and a parse that succeeds answers
// an empty document.
xmlDocPtr ParseOnce(const char* data, std::size_t size, bool lifted, const std::string& name,
                    const TXmlLimits& limits, TParseReport& report, TStreamState* stream = nullptr)
{
    TParserContext ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt)
        throw EXmlError(name + ": не хватает памяти для разбора XML");
    ctxt->sax->entityDecl = NoteEntityDecl;
    if (stream != nullptr) {
        ctxt->sax->startElementNs = StreamStartElementNs;
        ctxt->sax->endElementNs = StreamEndElementNs;
        ctxt->sax->characters = StreamCharacters;
        ctxt->sax->ignorableWhitespace = StreamCharacters;
        ctxt->sax->comment = StreamComment;
        ctxt->sax->processingInstruction = StreamInstruction;
        ctxt->sax->reference = StreamReference;
        ctxt->sax->internalSubset = StreamInternalSubset;
        stream->Ctxt = ctxt.get();
        stream->Document = std::string_view(data, size);
        // The document node.
        CountTreeNodes(*stream, 1);
    } else {
        ctxt->sax->startElementNs = GuardedStartElementNs;
        ctxt->sax->characters = GuardedCharacters;
        ctxt->sax->ignorableWhitespace = GuardedIgnorableWhitespace;
    }
    // NOENT resolves the entities the document declares itself (external ones are refused by the
    // loader above).
    int options =
        XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (lifted)
        options |= XML_PARSE_HUGE;
    const TReportScope scope(report);
    const bool bounded =
        limits.Attributes != 0 || limits.Namespaces != 0 || limits.Nodes != 0 || limits.JoinedBytes != 0;
    if (bounded) {
        report.Limits = &limits;
        report.Ctxt = ctxt.get();
    }
    TMemoryInput input{data, size, 0, stream != nullptr ? &stream->Skimmer : nullptr};
    xmlDocPtr doc = xmlCtxtReadIO(ctxt.get(), ReadMemoryInput, nullptr, &input, nullptr, nullptr, options);
    report.Ctxt = nullptr;
    if (stream != nullptr)
        stream->Ctxt = nullptr;
    if (!report.Exceeded.empty()) {
        xmlFreeDoc(doc);
        doc = nullptr;
        report.Failed = true;
        report.Message = report.Exceeded;
        report.Line = 0;
        return doc;
    }
    const bool rooted =
        stream != nullptr ? stream->SawRoot : doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    if (doc != nullptr && (!ctxt->wellFormed || report.Failed || !rooted)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (doc == nullptr && !report.Failed) {
        report.Failed = true;
        if (const xmlError* error = xmlCtxtGetLastError(ctxt.get()); error && error->message) {
            report.Message = error->message;
            while (!report.Message.empty() && (report.Message.back() == '\n' || report.Message.back() == ' '))
                report.Message.pop_back();
            report.Line = error->line;
        }
    }
    return doc;
}

// Parses into a tree, or into the stream's handler; fails as ParseMemory says.
xmlDocPtr Parse(const char* data, std::size_t size, const std::string& name, const TXmlLimits& limits,
                TStreamState* stream)
{
    InitLibXml();
    if (size > static_cast<std::size_t>(INT_MAX))
        throw EXmlError(name + ": документ слишком велик");

    // First with libxml2's limits, which bound the expansion of entities: a few lines of
    // declarations can otherwise grow into gigabytes. The same limits cap one text node at 10 MB,
    // which a cover picture may exceed, and the nesting at 256 levels; a document that declares
    // no entity cannot grow that way and is read again without them. A document beyond our own
    // bounds stays beyond them.
    const auto attempt = [&](bool lifted, TParseReport& report) {
        if (stream != nullptr) {
            TXmlHandler* handler = stream->Handler;
            const bool asTree = stream->AsTree;
            *stream = TStreamState();
            stream->Handler = handler;
            stream->AsTree = asTree;
            stream->Handler->Restart();
        }
        return ParseOnce(data, size, lifted, name, limits, report, stream);
    };
    const auto undecided = [&] { return stream != nullptr && stream->Undecided; };
    TParseReport report;
    xmlDocPtr raw = attempt(false, report);
    if (undecided()) {
        xmlFreeDoc(raw);
        return nullptr;
    }
    if (raw == nullptr && !report.DeclaresEntities && report.Exceeded.empty()) {
        report = TParseReport();
        raw = attempt(true, report);
        if (undecided()) {
            xmlFreeDoc(raw);
            return nullptr;
        }
    }
    if (raw == nullptr) {
        std::string message = report.Message.empty() ? std::string("документ XML повреждён") : report.Message;
        if (report.Line > 0)
            message = "строка " + std::to_string(report.Line) + ": " + message;
        throw EXmlError("Ошибка XML в " + name + ", " + message);
    }
    return raw;
}

// Makes the streaming callbacks report to the state for the lifetime of the object.
struct TStreamScope
{
    explicit TStreamScope(TStreamState& stream) : Previous(CurrentStream) { CurrentStream = &stream; }
    ~TStreamScope() { CurrentStream = Previous; }
    TStreamScope(const TStreamScope&) = delete;
    TStreamScope& operator=(const TStreamScope&) = delete;
    TStreamState* Previous;
};

} // namespace

void ParseXmlStream(std::string_view data, const std::string& name, const TXmlLimits& limits,
                    TXmlHandler& handler)
{
    TStreamState stream;
    stream.Handler = &handler;
    {
        const TStreamScope scope(stream);
        xmlFreeDoc(Parse(data.data(), data.size(), name, limits, &stream));
    }
    if (!stream.UnknownEntity.empty())
        throw EXmlError("неизвестная сущность &" + stream.UnknownEntity + ";");
}

bool SkimXmlStream(std::string_view data, const std::string& name, const TXmlLimits& limits,
                   TXmlHandler& handler)
{
    TStreamState stream;
    stream.Handler = &handler;
    stream.AsTree = true;
    {
        const TStreamScope scope(stream);
        xmlFreeDoc(Parse(data.data(), data.size(), name, limits, &stream));
    }
    if (stream.Undecided)
        return false;
    if (!stream.UnknownEntity.empty())
        throw EXmlError("неизвестная сущность &" + stream.UnknownEntity + ";");
    return true;
}

std::unique_ptr<TXmlDocument> TXmlDocument::ParseMemory(const char* data, std::size_t size,
                                                        const std::string& name, TXmlBlanks blanks,
                                                        const TXmlLimits& limits)
{
    xmlDocPtr raw = Parse(data, size, name, limits, nullptr);
    std::unique_ptr<TXmlDocument> doc(new TXmlDocument(raw));
    CleanTree(xmlDocGetRootElement(raw), blanks);
    return doc;
}

std::unique_ptr<TXmlDocument> TXmlDocument::ParseFile(const std::string& path)
{
    const std::string content = ReadWholeFile(path);
    return ParseMemory(content, path);
}
