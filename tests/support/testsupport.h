#pragma once

#include <QString>
#include <QStringList>
#include <string>

class TTreeRow;

// The folder of the small fixture files under tests/data.
inline std::string TestData(const std::string& name)
{
    return std::string(LIRVEL_TEST_DATA) + "/" + name;
}

// Writes a file with exactly these bytes, creating its folder.
void WriteTestFile(const std::string& path, const std::string& content);
// Writes a ZIP archive holding one entry with these bytes.
void WriteTestZip(const std::string& path, const std::string& entryName, const std::string& data);
// Reads a whole file.
std::string ReadTestFile(const std::string& path);
// Pieces repeated, each "%" in a piece its number: Repeat(" x%=''", 2) gives " x0='' x1=''".
std::string Repeat(const std::string& piece, int count);
// Writes the lines to the test log, one per line: what a failed comparison of lines actually got.
void DumpLines(const QStringList& lines);

// Compares two lists of lines; when they differ, the actual lines are written out first, as they
// are easier to read there than in the comparison's message.
#define COMPARE_LINES(actual, expected)                                                                      \
    do {                                                                                                     \
        const QStringList actualLines = (actual);                                                            \
        if (actualLines != (expected))                                                                       \
            DumpLines(actualLines);                                                                          \
        QCOMPARE(actualLines, (expected));                                                                   \
    } while (false)

// The captions of a tree row's children, in their order.
QStringList ChildCaptions(const TTreeRow* parent);
