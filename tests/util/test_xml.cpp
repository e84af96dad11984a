/*
 * Tests TXmlDocument::ParseMemory and the TXmlNode tree it returns. Refused input must raise
 * EXmlError carrying the document name that was passed in; accepted input is checked through
 * Shape, which writes a subtree as name(children) with texts quoted, and through AllText, which
 * gathers every value. Generated documents probe entity expansion, huge texts, deep nesting,
 * blanks in mixed content, external reads, encodings and the TXmlLimits bounds, whose rows are
 * first parsed without bounds so that a refusal with bounds comes from them alone.
 */
#include "testsupport.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_xml.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Bytes(const std::string& s)
{
    // The explicit length keeps every byte, an embedded NUL included.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Ten entities, each ten times the one before: 10^depth copies of "lol".
std::string Laughs(int depth)
{
    // lol0 holds "lol" and each lolN holds ten references to lol(N-1), so the root's one reference
    // expands to 10^depth copies: depth 2 gives 100 copies, 300 bytes; depth 7 gives 30 MB; depth
    // 9 gives 3 GB.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= depth; ++i) {
        xml += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            xml += "&lol" + std::to_string(i - 1) + ";";
        xml += "\">\n";
    }
    return xml + "]>\n<a>&lol" + std::to_string(depth) + ";</a>\n";
}

// One large entity referenced many times: the growth is quadratic in the document's size.
std::string ManyCopies(std::size_t size, int copies)
{
    // With size 100000 and 20000 copies, as in rejected_data, about 160 KB of input would expand
    // to two thousand million bytes.
    std::string xml = "<!DOCTYPE a [<!ENTITY e \"" + std::string(size, 'x') + "\">]><a>";
    for (int i = 0; i < copies; ++i)
        xml += "&e;";
    return xml + "</a>";
}

// Nested(3) gives <a><a><a>deep</a></a></a>: depth elements, each the only child of the one above,
// around a single text.
std::string Nested(int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "deep";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

// The tree below the node in brief: an element as name(children), a text as 'text'.
std::string Shape(TXmlNode node)
{
    // A text prints as its quoted value and any other non-element, such as a comment, as its name,
    // so <p>a<!--c--><i/></p> becomes p('a',#comment,i()).
    if (!node.IsElement())
        return node.IsText() ? "'" + node.Value() + "'" : node.Name();
    std::string shape = node.Name() + "(";
    for (TXmlNode c : Children(node))
        shape += (shape.back() == '(' ? "" : ",") + Shape(c);
    return shape + ")";
}

std::string AllText(TXmlNode node)
{
    // The node's own value comes first, then each child's text, depth first and in document order.
    std::string text = node.Value();
    for (TXmlNode c : Children(node))
        text += AllText(c);
    return text;
}

std::string Utf16Le(const std::string& utf8)
{
    const std::u16string wide = u"\uFEFF" + QString::fromStdString(utf8).toStdU16String();
    // The code units are taken in the host's byte order; the byte-order mark written first tells
    // the parser which order that is.
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

// Bounds as a book is read with them, by and large.
TXmlLimits BookLike()
{
    // At most 100 attributes on an element, 100 namespace declarations in scope, 2,000,000 nodes
    // and 2 GiB of joined text bytes, in the field order that limits() uses.
    return TXmlLimits{100, 100, 2'000'000, 2ull * 1024 * 1024 * 1024};
}

} // namespace

// Under the address sanitizer every copy of memory is checked byte by byte: the gigabytes that the
// join bound allows take seconds there instead of a tenth of one.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 CostlyShapeBudgetMs = 60000;
#else
constexpr qint64 CostlyShapeBudgetMs = 5000;
#endif

class TestXml : public QObject
{
    Q_OBJECT

  private slots:
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("unescaped ampersand") << QByteArray("<a>fish & chips</a>");
        QTest::newRow("unescaped less-than") << QByteArray("<a>1 < 2</a>");
        QTest::newRow("unescaped less-than in attribute") << QByteArray("<a x=\"1 < 2\"/>");
        QTest::newRow("mismatched tags") << QByteArray("<a><b></a></b>");
        QTest::newRow("unclosed root") << QByteArray("<a><b/>");
        QTest::newRow("duplicate attribute") << QByteArray("<a x=\"1\" x=\"2\"/>");
        // A prefix declared twice on one element is refused like any repeated attribute.
        QTest::newRow("duplicate namespace declaration") << QByteArray("<a xmlns:l=\"u\" xmlns:l=\"v\"/>");
        QTest::newRow("undefined entity") << QByteArray("<a>&nbsp;</a>");
        QTest::newRow("undefined entity in attribute") << QByteArray("<a x=\"&nbsp;\"/>");
        // Declaring an external subset does not excuse an undefined entity, since that subset is
        // never read.
        QTest::newRow("undefined entity, external subset declared")
            << QByteArray("<!DOCTYPE a SYSTEM \"a.dtd\"><a>&nbsp;</a>");
        QTest::newRow("undefined entity in attribute, external subset declared")
            << QByteArray("<!DOCTYPE a SYSTEM \"a.dtd\"><a x=\"&nbsp;\"/>");
        QTest::newRow("invalid UTF-8") << QByteArray("<a>\xC3\x28</a>");
        QTest::newRow("overlong UTF-8") << QByteArray("<a>\xC0\xBC</a>");
        // A declared single-byte encoding must still map every byte, and this one leaves the given
        // byte undefined.
        QTest::newRow("bytes undefined in windows-1252")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x81</a>");
        // A decoding error counts even after the root element has closed.
        QTest::newRow("undecodable bytes after the root")
            << QByteArray("<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>t</a>\n<!-- \xFF\xFF -->");
        QTest::newRow("unsupported encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a/>");
        // The length is given so that the NUL stays in the input.
        QTest::newRow("NUL character") << QByteArray("<a>t\0</a>", 9);
        QTest::newRow("control character") << QByteArray("<a>t\x01</a>");
        QTest::newRow("invalid character reference") << QByteArray("<a>&#1;</a>");
        QTest::newRow("text after the root") << QByteArray("<a/>text");
        QTest::newRow("two roots") << QByteArray("<a/><b/>");
        QTest::newRow("no root") << QByteArray("<?xml version=\"1.0\"?>\n<!-- nothing -->\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks only") << QByteArray(" \n\t\r\n");
        // A newline before the XML declaration already misplaces it, since the declaration must be
        // the document's very first characters.
        QTest::newRow("declaration not at the start") << QByteArray("\n<?xml version=\"1.0\"?><a/>");
        // Laughs(9) would expand to 10^9 copies, 3 GB, and Laughs(7) to 30 MB; both must be
        // refused.
        QTest::newRow("entity expansion: ten levels of ten") << Bytes(Laughs(9));
        QTest::newRow("entity expansion: thirty megabytes") << Bytes(Laughs(7));
        // Each reference is small in the input but copies 100,000 bytes, 2 GB in all.
        QTest::newRow("entity expansion: many copies of a large one") << Bytes(ManyCopies(100000, 20000));
        // A recursive entity must be caught instead of being expanded without end.
        QTest::newRow("entity referring to itself")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"x&e;\">]><a>&e;</a>");
    }

    void rejected()
    {
        QFETCH(QByteArray, xml);
        // The exception type is checked first; the input is then parsed again so that its message
        // can be read.
        QVERIFY_THROWS_EXCEPTION(EXmlError,
                                 TXmlDocument::ParseMemory(xml.constData(), xml.size(), "test.xml"));
        try {
            TXmlDocument::ParseMemory(xml.constData(), xml.size(), "test.xml");
        } catch (const EXmlError& e) {
            // The name given as the third argument must appear in the message.
            QVERIFY2(std::string(e.what()).find("test.xml") != std::string::npos, e.what());
        }
    }

    void prefixedNames()
    {
        // Prefixes need not be declared: l is used without any xmlns:l.
        const auto doc =
            TXmlDocument::ParseMemory("<FictionBook xmlns:x=\"http://www.w3.org/1999/xlink\">"
                                      "<image l:href=\"#a\" x:href=\"#b\" href=\"#c\"/><l:p/><x:p/><P/>"
                                      "</FictionBook>");
        const TXmlNode root = doc->DocumentElement();
        QVERIFY(root.HasName("FictionBook"));
        QVERIFY(!root.HasName("fictionbook"));
        QVERIFY(root.HasAttributes());
        // A namespace declaration reads like any other attribute.
        QCOMPARE(root.Attribute("xmlns:x"), std::string("http://www.w3.org/1999/xlink"));
        const TXmlNode image = root.FirstChild();
        QCOMPARE(image.Name(), std::string("image"));
        QCOMPARE(image.Attribute("l:href"), std::string("#a"));
        QCOMPARE(image.Attribute("x:href"), std::string("#b"));
        QCOMPARE(image.Attribute("href"), std::string("#c"));
        // Attributes are found by the name as written, prefix included: the namespace that x is
        // bound to gives no other way to reach x:href, and case matters.
        QVERIFY(!image.HasAttribute("xlink:href"));
        QVERIFY(!image.HasAttribute("HREF"));
        std::vector<std::string> names;
        for (TXmlNode c : Children(root))
            names.push_back(c.Name());
        QCOMPARE(names, (std::vector<std::string>{"image", "l:p", "x:p", "P"}));
        QVERIFY(image.NextSibling().HasName("l:p"));
        // A prefixed name does not match its local part alone.
        QVERIFY(!image.NextSibling().HasName("p"));
        // The third child, x:p, differs from l:p by its prefix only.
        QVERIFY(!image.NextSibling().NextSibling().HasName("l:p"));
    }

    void whitespaceTextDropped()
    {
        const auto doc =
            TXmlDocument::ParseMemory("<a>\n  <b> </b>\r\n\t<c>\n</c> <d> x </d>&#32;<e/>&#160;</a>");
        const TXmlNode root = doc->DocumentElement();
        std::vector<std::string> names;
        for (TXmlNode c : Children(root))
            names.push_back(c.Name());
        // The character reference to a blank is a blank like any other; a no-break space is text.
        QCOMPARE(names, (std::vector<std::string>{"b", "c", "d", "e", "#text"}));
        // b and c keep no text child, since each held blanks only.
        QVERIFY(!root.FirstChild().HasChildNodes());
        QVERIFY(!root.FirstChild().NextSibling().HasChildNodes());
        // A text with any non-blank character keeps its blanks at both ends.
        QCOMPARE(root.FirstChild().NextSibling().NextSibling().FirstChild().Value(), std::string(" x "));
    }

    // A book's paragraph keeps the blanks between its inline elements; only there, and never as the
    // first or last child. The configuration file and anything else read by default drops them all.
    void blanksInMixedContent_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("blanks between inline elements") << "<p>Роман <i>Война</i> <b>и мир</b>\t<i>x</i></p>"
                                                        << "p('Роман ',i('Война'),' ',b('и мир'),'\t',i('x'))"
                                                        << "p('Роман ',i('Война'),b('и мир'),i('x'))";
        // The blanks that open and close p are dropped in both modes; ' b ' holds a letter and is
        // always kept.
        QTest::newRow("leading and trailing blanks") << "<p>\n <i>a</i> b <i>c</i>\n</p>"
                                                     << "p(i('a'),' b ',i('c'))"
                                                     << "p(i('a'),' b ',i('c'))";
        // Blanks appear only at the two ends, so nothing is kept even in the keeping mode.
        QTest::newRow("one node besides blanks") << "<p> <i>a</i> </p>"
                                                 << "p(i('a'))"
                                                 << "p(i('a'))";
        // s holds no text of its own, so the blanks between its children are not mixed content.
        QTest::newRow("elements only") << "<s>\n <p>a</p>\n <p>b</p>\n</s>"
                                       << "s(p('a'),p('b'))"
                                       << "s(p('a'),p('b'))";
        // The blank between i and b is dropped in both modes because p itself has no non-blank
        // text.
        QTest::newRow("inline elements without text of the parent") << "<p><i>a</i> <b>b</b></p>"
                                                                    << "p(i('a'),b('b'))"
                                                                    << "p(i('a'),b('b'))";
        // p has its own text, so the blank between its inline children stays; the first i has
        // none, so the blanks inside it go.
        QTest::newRow("each element by its own text") << "<p>a <i> <b>b</b> <b>c</b> </i> <i>d</i></p>"
                                                      << "p('a ',i(b('b'),b('c')),' ',i('d'))"
                                                      << "p('a ',i(b('b'),b('c')),i('d'))";
        // A character reference and a CDATA section side by side join into one text, ' x', which
        // is not blank; the lone &#32; at first and last place are dropped.
        QTest::newRow("references and CDATA") << "<p>&#32;<i/>&#32;<![CDATA[x]]><i/>&#32;</p>"
                                              << "p(i(),' x',i())"
                                              << "p(i(),' x',i())";
        // With comments as the last children, the blanks before them are no longer at the end and
        // are kept in the keeping mode.
        QTest::newRow("comments count as nodes") << "<p>a<!--c--> <i/> <!--d--></p>"
                                                 << "p('a',#comment,' ',i(),' ',#comment)"
                                                 << "p('a',#comment,i(),#comment)";
    }

    void blanksInMixedContent()
    {
        QFETCH(QString, xml);
        QFETCH(QString, kept);
        QFETCH(QString, dropped);
        // Each row's element is placed inside r, and Shape starts from r's first child, the row's
        // own element.
        const std::string text = "<r>" + xml.toStdString() + "</r>";
        // Only this call asks for blanks in mixed content; the call below uses the defaults, which
        // drop them all.
        const auto keep = TXmlDocument::ParseMemory(text, "book", TXmlBlanks::KeepBetweenInMixedContent);
        QCOMPARE(QString::fromStdString(Shape(keep->DocumentElement().FirstChild())), kept);
        const auto drop = TXmlDocument::ParseMemory(text);
        QCOMPARE(QString::fromStdString(Shape(drop->DocumentElement().FirstChild())), dropped);
    }

    void referencesResolved()
    {
        // The &amp; inside the entity value is kept as a reference when declared and resolved when
        // name is used, giving Лир&вель; empty expands to nothing; CDATA content is taken
        // literally, &amp; included.
        const auto doc =
            TXmlDocument::ParseMemory("<!DOCTYPE a [<!ENTITY name \"Лир&amp;вель\"><!ENTITY empty \"\">]>"
                                      "<a "
                                      "x=\"&lt;&name;&#x41;&#1046;&quot;&apos;\">&amp;&lt;&gt;&#65;&#x416;&"
                                      "name;&empty;<![CDATA[<c>&amp;]]></a>");
        const TXmlNode root = doc->DocumentElement();
        // &#x41; and &#1046; are the same letters as &#65; and &#x416; in the text: A and Ж.
        QCOMPARE(root.Attribute("x"), std::string("<Лир&вельAЖ\"'"));
        QCOMPARE(AllText(root), std::string("&<>AЖЛир&вель<c>&amp;"));
        // The content begins with a plain text node, not a reference node.
        QCOMPARE(root.FirstChild().Name(), std::string("#text"));
    }

    // A cover picture in Base64 may exceed libxml2's 10 MB limit on one text node; it is kept whole,
    // also when a reference splits it into pieces that the parser joins.
    void hugeTextNode_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("one run") << false;
        QTest::newRow("joined around a reference") << true;
    }

    void hugeTextNode()
    {
        QFETCH(bool, split);
        // 12,000,000 bytes, above the 10 MB limit that the comment above names.
        const std::size_t size = 12 * 1000 * 1000;
        std::string text(size, 'A');
        // When split, the first 6,000,000 letters, then &#x42;, then 5,999,999 more: still
        // 12,000,000 once the reference gives B.
        std::string xml = "<binary id=\"cover.jpg\">" +
                          (split ? text.substr(0, size / 2) + "&#x42;" + text.substr(size / 2 + 1) : text) +
                          "</binary>";
        if (split)
            text[size / 2] = 'B';
        const auto doc = TXmlDocument::ParseMemory(xml);
        const TXmlNode root = doc->DocumentElement();
        QVERIFY(root.FirstChild());
        // Exactly one text child: the pieces around the reference are joined, not left as
        // siblings.
        QVERIFY(!root.FirstChild().NextSibling());
        const std::string value = root.FirstChild().Value();
        QCOMPARE(value.size(), size);
        QVERIFY(value == text);
    }

    void deepNesting()
    {
        const auto doc = TXmlDocument::ParseMemory(Nested(1000));
        TXmlNode node = doc->DocumentElement();
        int depth = 0;
        // The walk follows first children without recursion and stops at the text "deep", the one
        // node that is not an element.
        while (node.IsElement()) {
            ++depth;
            node = node.FirstChild();
        }
        QCOMPARE(depth, 1000);
        QCOMPARE(node.Value(), std::string("deep"));
        // Far deeper than any stack would allow a recursive walk: built and freed all the same.
        QVERIFY(TXmlDocument::ParseMemory(Nested(100000)));
    }

    // Entities that the document itself declares in moderation are resolved as always.
    void modestEntities()
    {
        std::string xml = "<!DOCTYPE a [<!ENTITY nbsp \"&#160;\"><!ENTITY mdash \"&#8212;\">]><a>";
        // 50,000 paragraphs with two references each make 100,000 small expansions, which the
        // entity guards must let through when no limits are given.
        for (int i = 0; i < 50000; ++i)
            xml += "<p>a&nbsp;b&mdash;c</p>";
        xml += "</a>";
        const auto doc = TXmlDocument::ParseMemory(xml);
        // Both expansions join with the letters around them into one text.
        QCOMPARE(doc->DocumentElement().FirstChild().FirstChild().Value(), std::string("a\u00A0b\u2014c"));
    }

    // Nothing outside the given bytes is read: neither an external entity nor an external subset.
    void noExternalEntity()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string secret = dir.filePath("secret.txt").toStdString();
        WriteTestFile(secret, "SECRET");
        const std::string dtd = dir.filePath("book.dtd").toStdString();
        WriteTestFile(dtd, "<!ENTITY word \"SECRET\">");

        // An external entity by path and by file URL, one used in an attribute, an external
        // parameter entity, an external subset, and an XInclude of the file as text.
        const std::vector<std::string> documents = {
            "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>",
            "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
            "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a x=\"&e;\"/>",
            "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><a>&word;</a>",
            "<!DOCTYPE a SYSTEM \"" + dtd + "\"><a>&word;</a>",
            "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
                "\" parse=\"text\"/></a>",
        };
        for (const std::string& xml : documents) {
            try {
                const auto doc = TXmlDocument::ParseMemory(xml);
                const std::string text = AllText(doc->DocumentElement());
                QVERIFY2(text.find("SECRET") == std::string::npos, xml.c_str());
                // Walks the chain of first children from the root, where the attribute case puts
                // x.
                for (TXmlNode n = doc->DocumentElement(); n; n = n.FirstChild())
                    QVERIFY(n.Attribute("x").find("SECRET") == std::string::npos);
            } catch (const EXmlError&) {
                // rejecting it is as good
            }
        }
    }

    // Each bound is kept exactly, whatever way the document takes past it: in its own markup, in an
    // entity's, in attributes a DTD adds, in another encoding. Within the bounds the tree is the one
    // read without them.
    void limits_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("attributes");
        QTest::addColumn<int>("namespaces");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("joinedBytes");
        QTest::addColumn<bool>("accepted");

        const auto bytes = [](const std::string& s) { return Bytes(s); };
        const std::string fiveAttributes = "<a" + Repeat(" x%=''", 5) + "/>";
        const std::string sixAttributes = "<a" + Repeat(" x%=''", 6) + "/>";
        // Rows expect a zero column to leave its bound off: this document passes with 0 for nodes,
        // though it holds an element and five attributes.
        QTest::newRow("attributes at the bound") << bytes(fiveAttributes) << 5 << 0 << 0 << 0 << true;
        QTest::newRow("attributes beyond the bound") << bytes(sixAttributes) << 5 << 0 << 0 << 0 << false;
        // The same six attributes in UTF-16 with a byte-order mark are still counted after
        // decoding.
        QTest::newRow("attributes in UTF-16") << bytes(Utf16Le(sixAttributes)) << 5 << 0 << 0 << 0 << false;
        // The ATTLIST gives defaults to four attributes, which with the two written make six, one
        // past the bound of five.
        QTest::newRow("attributes a DTD adds")
            << bytes("<!DOCTYPE a [<!ATTLIST a " + Repeat("d% CDATA 'v' ", 4) + ">]><a x='' y=''/>") << 5 << 0
            << 0 << 0 << false;
        QTest::newRow("attributes in an entity's markup")
            << bytes("<!DOCTYPE a [<!ENTITY e \"<b" + Repeat(" x%=''", 6) + "/>\">]><a>&e;</a>") << 5 << 0
            << 0 << 0 << false;
        // Character references in an entity value are replaced when it is declared, so &#60; and
        // &#61; still become markup with six attributes.
        QTest::newRow("attributes in an entity's markup, written as references")
            << bytes("<!DOCTYPE a [<!ENTITY e \"&#60;b" + Repeat(" x%&#61;''", 6) + "/>\">]><a>&e;</a>") << 5
            << 0 << 0 << 0 << false;
        // No element has more than three declarations in scope: c sees p0, p1 and p2, the last b
        // sees p0 and p3; four are declared in all, so the bound counts scope, not the document.
        QTest::newRow("namespace declarations in scope at the bound")
            << bytes("<a xmlns:p0='u'><b xmlns:p1='u'><c xmlns:p2='u'/></b><b xmlns:p3='u'/></a>") << 0 << 3
            << 0 << 0 << true;
        // The default namespace on b counts too, so c sees four: p0, p1, the default and p2.
        QTest::newRow("namespace declarations in scope beyond the bound")
            << bytes("<a xmlns:p0='u'><b xmlns:p1='u' xmlns='v'><c xmlns:p2='u'/></b></a>") << 0 << 3 << 0
            << 0 << false;
        QTest::newRow("namespace declarations on one element")
            << bytes("<a" + Repeat(" xmlns:p%='u'", 4) + "/>") << 0 << 3 << 0 << 0 << false;
        // a and ten b make eleven nodes, within twenty; the thirty-one of the next row are not.
        QTest::newRow("nodes within the bound")
            << bytes("<a>" + Repeat("<b/>", 10) + "</a>") << 0 << 0 << 20 << 0 << true;
        QTest::newRow("nodes beyond the bound")
            << bytes("<a>" + Repeat("<b/>", 30) + "</a>") << 0 << 0 << 20 << 0 << false;
        // Only seven elements, yet the row is refused: each b's attribute and text also count
        // toward the twenty.
        QTest::newRow("attributes and texts are nodes")
            << bytes("<a>" + Repeat("<b x='1'>t</b>", 6) + "</a>") << 0 << 0 << 20 << 0 << false;
        // Five elements copied at each of six references make thirty elements.
        QTest::newRow("copies of an entity's content are nodes")
            << bytes("<!DOCTYPE a [<!ENTITY e \"" + Repeat("<b/>", 5) + "\">]><a>" + Repeat("&e;", 6) +
                     "</a>")
            << 0 << 0 << 20 << 0 << false;
        // Six b elements fit under twenty, but each gets three defaulted attributes, eighteen
        // more.
        QTest::newRow("attributes a DTD adds cost as nodes")
            << bytes("<!DOCTYPE a [<!ATTLIST b " + Repeat("d% CDATA 'v' ", 3) + ">]><a>" + Repeat("<b/>", 6) +
                     "</a>")
            << 0 << 0 << 20 << 0 << false;
        // Each paragraph joins only its own short text of some 13 bytes, so a hundred of them stay
        // far below 20,000.
        QTest::newRow("references in texts of their own")
            << bytes("<!DOCTYPE a [<!ENTITY e \"b\">]><a>" + Repeat("<p>aaaaaaaaaa&e;aa</p>", 100) + "</a>")
            << 0 << 0 << 0 << 20000 << true;
        // Here the hundred references grow one text; with that text copied whole at each join, the
        // copies add up to some 55,000 bytes, past 20,000.
        QTest::newRow("references in one text")
            << bytes("<!DOCTYPE a [<!ENTITY e \"b\">]><a>" + Repeat("aaaaaaaaaa&e;", 100) + "</a>") << 0 << 0
            << 0 << 20000 << false;
        // Three hundred one-byte expansions in a row: copies of 1, 2, … 300 bytes sum to 45,150.
        QTest::newRow("references side by side")
            << bytes("<!DOCTYPE a [<!ENTITY e \"b\">]><a>" + Repeat("&e;", 300) + "</a>") << 0 << 0 << 0
            << 20000 << false;
    }

    void limits()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, attributes);
        QFETCH(int, namespaces);
        QFETCH(int, nodes);
        QFETCH(int, joinedBytes);
        QFETCH(bool, accepted);
        // The columns fill the TXmlLimits fields in order: attributes, namespaces, nodes, joined
        // bytes.
        const TXmlLimits limits{static_cast<std::size_t>(attributes), static_cast<std::size_t>(namespaces),
                                static_cast<std::size_t>(nodes), static_cast<std::size_t>(joinedBytes)};
        // Every row must parse without bounds, so a refusal below comes from the bounds alone, and
        // an accepted row's tree is compared with this one.
        const auto unbounded = TXmlDocument::ParseMemory(xml.constData(), xml.size());
        if (accepted) {
            const auto doc =
                TXmlDocument::ParseMemory(xml.constData(), xml.size(), "test.xml", TXmlBlanks::Drop, limits);
            QCOMPARE(Shape(doc->DocumentElement()), Shape(unbounded->DocumentElement()));
            return;
        }
        try {
            TXmlDocument::ParseMemory(xml.constData(), xml.size(), "test.xml", TXmlBlanks::Drop, limits);
            QFAIL("accepted");
        } catch (const EXmlError& e) {
            QVERIFY2(std::string(e.what()).find("test.xml") != std::string::npos, e.what());
            // The message must also say that there were too many of something, which sets a bound
            // apart from other errors.
            QVERIFY2(std::string(e.what()).find("слишком много") != std::string::npos, e.what());
        }
    }

    // Shapes on which libxml2 alone spends minutes (pairwise checks of one element's attributes or
    // namespace declarations, texts copied whole at every entity reference) are stopped before that
    // work: a fraction of a second here, where the bound were kept afterwards in a minute or more.
    void costlyShapesStopEarly_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // With BookLike's bound of 100, the parse must stop at the 101st attribute instead of
        // after all 300,000 have been checked against each other.
        QTest::newRow("300,000 attributes on one element")
            << Bytes("<a" + Repeat(" attr%='xy'", 300000) + "/>");
        QTest::newRow("300,000 namespace declarations on one element")
            << Bytes("<a" + Repeat(" xmlns:p%='u'", 300000) + "/>");
        // The defaults are added to b, so the attribute bound is passed as soon as b is read.
        QTest::newRow("100,000 attributes a DTD adds")
            << Bytes("<!DOCTYPE a [<!ATTLIST b " + Repeat("d% CDATA 'v' ", 100000) + ">]><a><b/></a>");
        // More than 100 declarations are in scope by the 101st s, long before the 100,000 p
        // elements.
        QTest::newRow("namespace declarations nested deep")
            << Bytes("<a>" + Repeat("<s xmlns:p%='u'>", 30000) + Repeat("<p/>", 100000) +
                     Repeat("</s>", 30000) + "</a>");
        // With the text copied whole at each of the 200,000 references, about 2 bytes longer each
        // time, the copies would total some 40,000 million bytes, far past BookLike's 2 GiB.
        QTest::newRow("200,000 references in one text")
            << Bytes("<!DOCTYPE a [<!ENTITY e \"b\">]><a>" + Repeat("a&e;", 200000) + "</a>");
    }

    void costlyShapesStopEarly()
    {
        QFETCH(QByteArray, xml);
        QElapsedTimer timer;
        timer.start();
        // BookLike's bounds apply; the exception is expected, and what is measured is how long it
        // takes to arrive.
        QVERIFY_THROWS_EXCEPTION(EXmlError, TXmlDocument::ParseMemory(xml.constData(), xml.size(), "test.xml",
                                                                      TXmlBlanks::Drop, BookLike()));
        // The elapsed time is printed if the budget is exceeded.
        QVERIFY2(timer.elapsed() < CostlyShapeBudgetMs, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 without declaration") << QByteArray("<a>Привет</a>") << "Привет";
        QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF<a>Привет</a>") << "Привет";
        QTest::newRow("KOI8-R") << QByteArray(
                                       "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a>\xf0\xd2\xc9</a>")
                                << "При";
        // windows-1251 is decoded by the parser itself, like KOI8-R above.
        QTest::newRow("windows-1251 left to the XML reader")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xcf\xf0\xe8</a>") << "При";
        // The code units are written in host byte order after the byte-order mark, as Utf16Le
        // does.
        const std::u16string wide = u"\uFEFF<a>Пр</a>";
        QTest::newRow("UTF-16LE with byte-order mark")
            << QByteArray(reinterpret_cast<const char*>(wide.data()), static_cast<qsizetype>(wide.size() * 2))
            << "Пр";
    }

    void encodings()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, text);
        const auto doc = TXmlDocument::ParseMemory(xml.constData(), xml.size());
        // The root's first child holds the decoded text.
        QCOMPARE(QString::fromStdString(doc->DocumentElement().FirstChild().Value()), text);
    }
};

QTEST_GUILESS_MAIN(TestXml)
#include "test_xml.moc"
