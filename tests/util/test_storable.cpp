/*
 * Tests UnstorablePathReason, which returns an empty string for a path it accepts and otherwise a
 * reason in Russian. Control characters, DEL and C1 controls included, give one reason; lone
 * surrogates, and a replacement character in a path that does not exist, give the not-UTF-8
 * reason.
 */
#include "util/lirvel_storable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestStorable : public QObject
{
    Q_OBJECT
  private slots:
    void reason_data();
    void reason();
    void replacementCharacterInAnExistingName();
};

void TestStorable::reason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString control = "содержит управляющий символ";
    const QString notUtf8 = "не в кодировке UTF-8";
    QTest::newRow("plain") << QString("/home/u/books") << QString();
    // An empty path needs no reason.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks, quotes, markup") << QString(" /opt/My Reader/run \"x\" <b>&amp;") << QString();
    QTest::newRow("Cyrillic and ё") << QString("/книги/Ёлки") << QString();
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("/books/\xF0\x9F\x93\x9A") << QString();
    // Tab, line feed, carriage return, escape, DEL and a C1 control each give the control reason.
    QTest::newRow("tab") << QString("/books\tnew") << control;
    QTest::newRow("line feed") << QString("/usr/bin/reader\n") << control;
    QTest::newRow("carriage return") << QString("/a\rb") << control;
    QTest::newRow("escape") << QString("/a") + QChar(0x1B) + "b" << control;
    QTest::newRow("delete") << QString("/a") + QChar(0x7F) << control;
    QTest::newRow("C1 control") << QString("/a") + QChar(0x85) << control;
    QTest::newRow("lone high surrogate") << QString("/a") + QChar(0xD83D) << notUtf8;
    QTest::newRow("lone low surrogate") << QString("/a") + QChar(0xDCA9) + "b" << notUtf8;
    // The replacement character counts against a path only where no such file exists; the next
    // test covers the other case.
    QTest::newRow("replacement, nothing there")
        << QString("/nonexistent/книги") + QChar(QChar::ReplacementCharacter) << notUtf8;
}

void TestStorable::reason()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(UnstorablePathReason(path), expected);
}

void TestStorable::replacementCharacterInAnExistingName()
{
    // A name that truly holds the character (its UTF-8 bytes) is a name like any other.
    QTemporaryDir dir;
    const QString path = dir.filePath(QString("a") + QChar(QChar::ReplacementCharacter));
    // The folder must really exist, since the same character in a path that does not exist gives
    // the not-UTF-8 reason.
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(UnstorablePathReason(path), QString());
}

QTEST_APPLESS_MAIN(TestStorable)
#include "test_storable.moc"
