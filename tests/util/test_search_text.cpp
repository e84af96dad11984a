/*
 * Tests search-text folding and word splitting. SearchFolded lowers UTF-8 text one letter for one
 * letter and maps ё and Ё to е; AppendSearchFolded does the same onto the end of an existing
 * string; SearchWords cuts text at ASCII blanks and no-break spaces and folds each word. Bytes
 * that are not valid UTF-8 (stray continuation bytes, cut sequences, overlong forms, surrogates,
 * values past U+10FFFF) are copied unchanged and never swallow the byte after them.
 */
#include "util/lirvel_search_text.h"

#include <QTest>

// Byte strings are written in pieces where a byte escape is followed by a character that would
// otherwise continue it.

class TestSearchText : public QObject
{
    Q_OBJECT
  private slots:
    void folded_data();
    void folded();
    void words_data();
    void words();
};

void TestSearchText::folded_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("folded");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("Cyrillic capitals")
        << QByteArray("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ") << QByteArray("абвгдеежзийклмнопрстуфхцчшщъыьэюя");
    QTest::newRow("Cyrillic small letters")
        << QByteArray("абвгдеёжзийклмнопрстуфхцчшщъыьэюя") << QByteArray("абвгдеежзийклмнопрстуфхцчшщъыьэюя");
    QTest::newRow("yo of either case is ye")
        << QByteArray("Ёлка, ёж, ЧЁРНЫЙ") << QByteArray("елка, еж, черный");
    // The first sixteen capitals fold sixteen places further than the rest; the historic letters
    // come in pairs.
    QTest::newRow("Cyrillic of other languages")
        << QByteArray("ЀЂЃЄЅІЇЈЉЊЋЌЍЎЏ ѣѢ ѲѳѴ ѾѿѠ") << QByteArray("ѐђѓєѕіїјљњћќѝўџ ѣѣ ѳѳѵ ѿѿѡ");
    // Ӏ folds to ӏ, fifteen code points further on, instead of to its neighbour as the other pairs
    // do.
    QTest::newRow("Cyrillic beyond U+047F") << QByteArray("ҐӁӀԀ") << QByteArray("ґӂӏԁ");
    QTest::newRow("Latin ASCII") << QByteArray("Hello, WORLD xyz") << QByteArray("hello, world xyz");
    QTest::newRow("Latin beyond ASCII")
        << QByteArray("ŁÓDŹ École ÀÇÑ Stanisław") << QByteArray("łódź école àçñ stanisław");
    // Simple folding: one letter for one letter, even where the folded letter is ASCII.
    QTest::newRow("one letter for one") << QByteArray("ẞ K Å") << QByteArray("ß k å");
    // Case folding rather than lowercasing: a final Σ becomes σ, never ς, and a written ς becomes
    // σ as well.
    QTest::newRow("Greek") << QByteArray("ΟΔΥΣΣΕΥΣ Άς") << QByteArray("οδυσσευσ άσ");
    // A four-byte sequence is decoded and folded like any other letter, and the result still takes
    // four bytes.
    QTest::newRow("outside the basic plane")
        << QByteArray("\xF0\x90\x90\x80") << QByteArray("\xF0\x90\x90\xA8");
    QTest::newRow("digits and punctuation")
        << QByteArray("0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ «»—№…")
        << QByteArray("0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ «»—№…");
    // Each stray continuation byte is copied alone, and the letter after it is still folded.
    QTest::newRow("lone continuation byte") << QByteArray("A\x80"
                                                          "B\xBF")
                                            << QByteArray("a\x80"
                                                          "b\xBF");
    // A lead byte whose sequence is cut short by the end of the string stays as it is.
    QTest::newRow("truncated two bytes at the end") << QByteArray("Я\xD0") << QByteArray("я\xD0");
    QTest::newRow("truncated three bytes at the end") << QByteArray("Б\xE2\x82") << QByteArray("б\xE2\x82");
    // The bytes of a broken sequence never take the next character with them.
    QTest::newRow("Cyrillic lead before ASCII") << QByteArray("\xD0"
                                                              "A")
                                                << QByteArray("\xD0"
                                                              "a");
    // The first lead byte lacks its continuation; the second lead and its continuation still form
    // a letter, and that letter folds.
    QTest::newRow("lead before a Cyrillic letter")
        << QByteArray("\xD0\xD0\x90") << QByteArray("\xD0\xD0\xB0");
    QTest::newRow("truncated before a letter") << QByteArray("\xE2\x82Ё") << QByteArray("\xE2\x82е");
    // Overlong forms of "A" and "А": decoded, they would fold to "a" and "а".
    QTest::newRow("overlong two bytes") << QByteArray("\xC1\x81") << QByteArray("\xC1\x81");
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x90\x90") << QByteArray("\xE0\x90\x90");
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x90\x90") << QByteArray("\xF0\x80\x90\x90");
    // Encoded surrogates are not valid UTF-8, so they are copied as they are, like every row after
    // them.
    QTest::newRow("encoded surrogates")
        << QByteArray("\xED\xA0\x80\xED\xBF\xBF") << QByteArray("\xED\xA0\x80\xED\xBF\xBF");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80\xF5\x80")
                                     << QByteArray("\xF4\x90\x80\x80\xF5\x80");
    QTest::newRow("bytes never in UTF-8") << QByteArray("\xFE\xFF") << QByteArray("\xFE\xFF");
}

void TestSearchText::folded()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, folded);
    // The whole folded string must match byte for byte, invalid bytes included.
    QCOMPARE(QByteArray::fromStdString(SearchFolded(text.toStdString())), folded);

    // Appending keeps what was there.
    std::string out = "Ё:";
    // The prefix holds a capital Ё, so any folding of what out already held would show in the
    // comparison.
    AppendSearchFolded(out, text.toStdString());
    QCOMPARE(QByteArray::fromStdString(out), "Ё:" + folded);
}

void TestSearchText::words_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("words");

    QTest::newRow("empty") << QByteArray() << QByteArrayList();
    // Space, tab, line feed, carriage return, form feed, vertical tab and the two-byte no-break
    // space all separate words; a text of separators alone yields no word at all.
    QTest::newRow("blanks only") << QByteArray(" \t\n\r\f\v\xC2\xA0 ") << QByteArrayList();
    QTest::newRow("one word folded") << QByteArray("ПушКин") << QByteArrayList{"пушкин"};
    QTest::newRow("leading and trailing blanks") << QByteArray("  Ёлка\t\n") << QByteArrayList{"елка"};
    QTest::newRow("blanks of several kinds") << QByteArray("Пушкин \t\nМетель\r\nLEM\f\vŁódź")
                                             << QByteArrayList{"пушкин", "метель", "lem", "łódź"};
    // Runs of separators, also at either end, never produce empty words.
    QTest::newRow("no-break spaces") << QByteArray("\xC2\xA0"
                                                   "Александр\xC2\xA0\xC2\xA0"
                                                   "Пушкин\xC2\xA0")
                                     << QByteArrayList{"александр", "пушкин"};
    // "Р" is D0 A0: its second byte is that of a no-break space.
    QTest::newRow("letters ending in A0") << QByteArray("РАССКАЗ Р") << QByteArrayList{"рассказ", "р"};
    // A0 or C2 alone is not a separator: only the pair splits, and the lone bytes stay inside
    // their word.
    QTest::newRow("lone bytes of a no-break space") << QByteArray("a\xA0"
                                                                  "b c\xC2")
                                                    << QByteArrayList{"a\xA0"
                                                                      "b",
                                                                      "c\xC2"};
    // Only blanks split words; a comma stays attached to the word it follows.
    QTest::newRow("punctuation stays in the word")
        << QByteArray("Ильф, Петров") << QByteArrayList{"ильф,", "петров"};
}

void TestSearchText::words()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, words);
    QByteArrayList actual;
    // Each word is turned into a QByteArray so that the list compares with the row's.
    for (const std::string& word : SearchWords(text.toStdString()))
        actual << QByteArray::fromStdString(word);
    QCOMPARE(actual, words);
}

QTEST_GUILESS_MAIN(TestSearchText)
#include "test_search_text.moc"
