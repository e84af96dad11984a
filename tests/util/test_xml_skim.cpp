#include "util/lirvel_errors.h"
#include "util/lirvel_xml.h"
#include "util/lirvel_xml_outline.h"
#include "util/lirvel_xml_skim.h"

#include <QRandomGenerator>
#include <QTest>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

namespace {

// The document as the parser would get it: `raw` bytes handed on untouched before the skimmer
// starts at `from`, then pieces of `piece` bytes.
std::string Skimmed(const std::string& document, std::size_t raw, std::size_t from, std::size_t piece)
{
    std::string out = document;
    TXmlSkimmer skimmer;
    bool started = false;
    for (std::size_t offset = raw; offset < document.size(); offset += piece) {
        if (!started) {
            skimmer.Start(document, from);
            started = true;
        }
        skimmer.Replace(out.data() + offset, offset, std::min(piece, document.size() - offset));
    }
    return out;
}

// A book of some 30 KB: the description first, then text in Cyrillic with everything that may
// stand between tags: inline elements, attributes holding ">" and Cyrillic, references, comments,
// CDATA sections, instructions, a cover.
std::string SeedBook(const std::string& declaration, const std::string& afterBody)
{
    std::string d =
        declaration +
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
        "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description>\n<title-info>\n"
        "<genre>sf</genre><genre><!--c-->prose</genre>\n<author><first-name>Анна</first-name>"
        "<last-name>Ёлкина</last-name></author>\n<book-title>Сказки &amp; были &#1025;</book-title>\n"
        "<annotation><p>О <emphasis>книге</emphasis> — всё.</p></annotation>\n"
        "<sequence name=\"Серия «Ё»\" number=\"2\"/>\n</title-info>\n</description>\n<body>\n";
    for (int i = 0; i < 160; ++i) {
        d +=
            "<section id=\"s" + std::to_string(i) + "\" title='глава > " + std::to_string(i) +
            "'>\n<p>Жили-были дед да баба, и была у них курочка Ряба. Ёж &amp; ёлка &#x401; &lt;ё&gt;.</p>\n";
        if (i % 7 == 0)
            d += "<!-- примечание — ё --><?pi ё?><p><![CDATA[ <ё> & ]]>текст</p>\n";
        if (i % 5 == 0)
            d += "<p>Mixed «кавычки» and 😀 and ﻿ and \xEF\xBF\xBD.</p>\n";
        d += "<p><strong>Сильно</strong> <emphasis>слабо</emphasis></p>\n</section>\n";
    }
    d += "</body>\n" + afterBody +
         "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">/9j/4AAQSkZJRgABAQ==</binary>\n"
         "</FictionBook>\n";
    return d;
}

constexpr std::string_view Tokens[] = {
    "<",
    ">",
    "&",
    ";",
    "\"",
    "'",
    "]]>",
    "<!--",
    "-->",
    "<![CDATA[",
    "<?x ",
    "?>",
    "</p>",
    "<p>",
    "ё",
    "\xD1",
    "\x91",
    "\xEF\xBF\xBE",
    "\xED\xA0\x80",
    "\xC0\x80",
    "\xF0\x9F\x98\x80",
    "\xF4\x90\x80\x80",
    "&amp;",
    "&ё;",
    "&#1025;",
    "&#xFFFE;",
    "<description>",
    "</description>",
    "<p ё='1' ж='2'>",
    "<ё></ж>",
    "a",
    " ",
    "=",
    "<p a='ё>'>",
    std::string_view("\0", 1),
    "\x01",
    "\xD0\xB6\xD0",
    "</section>",
    "<title-info>",
};

std::string Mutated(std::string document, QRandomGenerator& random)
{
    const int mutations = 1 + static_cast<int>(random.bounded(3));
    for (int m = 0; m < mutations; ++m) {
        const auto at = random.bounded(static_cast<quint32>(document.size()));
        switch (random.bounded(4)) {
        case 0:
            document.erase(at, 1 + random.bounded(6));
            break;
        case 1:
            document.insert(at, Tokens[random.bounded(static_cast<quint32>(std::size(Tokens)))]);
            break;
        case 2:
            document[at] = static_cast<char>(random.bounded(256));
            break;
        default:
            document.insert(at, document.substr(random.bounded(static_cast<quint32>(document.size())),
                                                1 + random.bounded(40)));
            break;
        }
    }
    return document;
}

struct TVerdict
{
    bool Decided = true;
    bool Ok = false;
    TXmlOutline Outline;
};

TVerdict ByTree(const std::string& document, const TXmlLimits& limits)
{
    TVerdict verdict;
    try {
        // The verdict of the book reader's parse; the outline of the tree without blanks, as the
        // stream tells of the nodes.
        TXmlDocument::ParseMemory(document, "book", TXmlBlanks::KeepBetweenInMixedContent, limits);
        const auto doc = TXmlDocument::ParseMemory(document, "book", TXmlBlanks::Drop, limits);
        verdict.Outline = TXmlOutline::OfChildren(doc->DocumentElement(), "description", 4);
        verdict.Ok = true;
    } catch (const EXmlError&) {
    }
    return verdict;
}

TVerdict ByStream(const std::string& document, const TXmlLimits& limits)
{
    TVerdict verdict;
    try {
        verdict.Decided =
            TXmlOutline::ParseChildren(document, "book", "description", 4, limits, verdict.Outline);
        verdict.Ok = true;
    } catch (const EXmlError&) {
    }
    return verdict;
}

} // namespace

class TestXmlSkim : public QObject
{
    Q_OBJECT

  private slots:
    void onlyTextIsReplaced_data();
    void onlyTextIsReplaced();
    void characterBegunBeforeTheStartStaysWhole();
    void streamAgreesWithTheTree_data();
    void streamAgreesWithTheTree();
    void nodeBoundAsTheTreeKeepsIt();
};

void TestXmlSkim::onlyTextIsReplaced_data()
{
    QTest::addColumn<std::string>("document");
    QTest::addColumn<int>("from"); // where the text after the first tag begins
    QTest::addColumn<std::string>("expected");
    QTest::newRow("Cyrillic text") << std::string("<r>Привет, мир</r>") << 3
                                   << std::string("<r>aaaaaaaaaaaa, aaaaaa</r>");
    QTest::newRow("three and four bytes")
        << std::string("<r>— 😀 \xEF\xBF\xBD</r>") << 3 << std::string("<r>aaa aaaa aaa</r>");
    QTest::newRow("names and attribute values")
        << std::string("<ё a=\"ж>з\" б='и'>й</ё>") << 22 << std::string("<ё a=\"ж>з\" б='и'>aa</ё>");
    QTest::newRow("reference") << std::string("<r>&ё;ё&#1025;</r>") << 3
                               << std::string("<r>&ё;aa&#1025;</r>");
    QTest::newRow("comment, CDATA, instruction")
        << std::string("<r><!-- ё -> ё -->ё<![CDATA[ ё ]] ё ]]>ё<?п ё ? ё?>ё</r>") << 3
        << std::string("<r><!-- ё -> ё -->aa<![CDATA[ ё ]] ё ]]>aa<?п ё ? ё?>aa</r>");
    QTest::newRow("not well-formed UTF-8 left as it is")
        << std::string("<r>\xD1 \xD1\x41 \xC0\x80 \xC1\xBF \xE0\x80\x80 \x91</r>") << 3
        << std::string("<r>\xD1 \xD1\x41 \xC0\x80 \xC1\xBF \xE0\x80\x80 \x91</r>");
    QTest::newRow("characters XML does not allow left as they are")
        << std::string("<r>\xED\xA0\x80 \xEF\xBF\xBE \xEF\xBF\xBF \xF4\x90\x80\x80 \xF0\x8F\xBF\xBF</r>") << 3
        << std::string("<r>\xED\xA0\x80 \xEF\xBF\xBE \xEF\xBF\xBF \xF4\x90\x80\x80 \xF0\x8F\xBF\xBF</r>");
    QTest::newRow("a character cut by the end of the document")
        << std::string("<r>ж\xD0") << 3 << std::string("<r>aa\xD0");
}

// Whatever the pieces, the same bytes are replaced: those of allowed characters between tags.
void TestXmlSkim::onlyTextIsReplaced()
{
    QFETCH(std::string, document);
    QFETCH(int, from);
    QFETCH(std::string, expected);
    QCOMPARE(document[static_cast<std::size_t>(from) - 1], '>');
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 4000u})
        QCOMPARE(Skimmed(document, 0, static_cast<std::size_t>(from), piece), expected);
}

void TestXmlSkim::characterBegunBeforeTheStartStaysWhole()
{
    // The first "ё" (bytes 3 and 4) is cut by the piece handed on before the skimmer started.
    QCOMPARE(Skimmed("<r>ёё</r>", 4, 3, 2), std::string("<r>\xD1\x91"
                                                        "aa</r>"));
}

void TestXmlSkim::streamAgreesWithTheTree_data()
{
    QTest::addColumn<std::string>("seed");
    QTest::addColumn<int>("nodes"); // the node bound
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    QTest::newRow("a book") << SeedBook(utf8, "") << 2'000'000;
    QTest::newRow("without declaration") << SeedBook("", "") << 2'000'000;
    QTest::newRow("with a byte-order mark") << SeedBook("\xEF\xBB\xBF" + utf8, "") << 2'000'000;
    QTest::newRow("a second description after the body")
        << SeedBook(utf8,
                    "<description><title-info><book-title>Вторая</book-title></title-info></description>\n")
        << 2'000'000;
    QTest::newRow("Latin-1 declared")
        << SeedBook("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "") << 2'000'000;
    QTest::newRow("with a document type")
        << SeedBook(utf8 + "<!DOCTYPE FictionBook [<!ENTITY ё \"ёлка\">]>\n", "") << 2'000'000;
}

// Mutated books, most of them broken somewhere in the skimmed part: whenever the stream decides, it
// decides as the tree does, and a book read both ways gives the same description.
void TestXmlSkim::streamAgreesWithTheTree()
{
    QFETCH(std::string, seed);
    QFETCH(int, nodes);
    const TXmlLimits limits{100, 100, static_cast<std::size_t>(nodes), 2ull * 1024 * 1024 * 1024};
    QRandomGenerator random(static_cast<quint32>(seed.size()));
    int decided = 0;
    int accepted = 0;
    // LIRVEL_SKIM_ROUNDS raises the rounds for a long run by hand.
    const int rounds = std::max(400, qEnvironmentVariableIntValue("LIRVEL_SKIM_ROUNDS"));
    for (int round = 0; round < rounds; ++round) {
        const std::string document = round == 0 ? seed : Mutated(seed, random);
        const TVerdict tree = ByTree(document, limits);
        const TVerdict stream = ByStream(document, limits);
        if (round == 0)
            QCOMPARE(stream.Decided, QByteArray(QTest::currentDataTag()) != "with a document type");
        if (!stream.Decided)
            continue;
        ++decided;
        if (stream.Ok != tree.Ok)
            QFAIL(qPrintable(QString("round %1: the stream %2, the tree %3")
                                 .arg(round)
                                 .arg(stream.Ok ? "accepts" : "rejects", tree.Ok ? "accepts" : "rejects")));
        if (tree.Ok) {
            ++accepted;
            QVERIFY2(stream.Outline == tree.Outline, qPrintable(QString("round %1").arg(round)));
        }
    }
    // The rounds did try both ways (a mutation may take away the document type).
    if (QByteArray(QTest::currentDataTag()) != "with a document type") {
        QVERIFY(decided > 100);
        QVERIFY(accepted > 20);
        QVERIFY(decided - accepted > 20);
    }
}

// The stream counts the nodes a tree would have, at most: it never accepts a book whose tree passes
// the bound, and leaves to the tree those it cannot tell.
void TestXmlSkim::nodeBoundAsTheTreeKeepsIt()
{
    const std::string book = SeedBook("", "");
    const auto limits = [](std::size_t nodes) { return TXmlLimits{100, 100, nodes, 0}; };
    // The fewest nodes the tree needs.
    std::size_t low = 1;
    std::size_t high = 1'000'000;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (ByTree(book, limits(middle)).Ok)
            high = middle;
        else
            low = middle + 1;
    }
    const std::size_t tree = low;
    QVERIFY(tree > 1000);
    for (std::size_t nodes = tree - 3; nodes <= tree + 3; ++nodes) {
        const TVerdict stream = ByStream(book, limits(nodes));
        QVERIFY2(!(stream.Decided && stream.Ok && nodes < tree), qPrintable(QString::number(nodes)));
        QVERIFY2(!(stream.Decided && !stream.Ok && nodes >= tree), qPrintable(QString::number(nodes)));
    }
    const TVerdict roomy = ByStream(book, limits(3 * tree));
    QVERIFY(roomy.Decided);
    QVERIFY(roomy.Ok);
}

QTEST_GUILESS_MAIN(TestXmlSkim)
#include "test_xml_skim.moc"
