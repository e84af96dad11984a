/*
 * Tests StartDetached by running a generated shell script that records its arguments and then
 * blocks on a named pipe. The first test shows that each argument reaches the program whole, even
 * when the program's own path holds a blank, and that the call returns while the program still
 * runs. The second test checks that a program that cannot start raises ELirvelError naming both
 * the path and the system's reason. Each row gets its own temporary folder and fresh files.
 */
#include "testsupport.h"
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"
#include "util/lirvel_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// A stand-in program that writes each of its arguments on a line of its own, then waits until the
// test lets it go, so that the test sees that nobody waited for it.
std::string Recorder(const QTemporaryDir& dir)
{
    const std::string path = dir.filePath("recorder").toStdString();
    // The script writes args.part and renames it to args only once every argument is written, so
    // the test, polling for args, never reads a half-written file; it then blocks reading the gate
    // before it writes finished.
    WriteTestFile(path, "#!/bin/sh\n"
                        "out=\"$(dirname \"$0\")/args\"\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                        "mv \"$out.part\" \"$out\"\n"
                        "read -r line < \"$(dirname \"$0\")/gate\"\n"
                        "echo done > \"$(dirname \"$0\")/finished\"\n");
    ::chmod(path.c_str(), 0755);
    ::mkfifo(dir.filePath("gate").toLocal8Bit().constData(), 0600);
    return path;
}

void ReleaseGate(const QTemporaryDir& dir)
{
    QFile gate(dir.filePath("gate"));
    // Opening a named pipe for writing waits until the script has it open for reading; the line is
    // delivered when gate is closed as it leaves the function.
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.write("go\n");
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT
  private slots:
    void argumentsArriveWhole_data();
    void argumentsArriveWhole();
    void failureToStartNamesTheReason_data();
    void failureToStartNamesTheReason();
};

void TestProcess::argumentsArriveWhole_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("plain") << QString("/books/a.fb2");
    QTest::newRow("blanks") << QString("/books/My Book.fb2");
    QTest::newRow("Cyrillic and blanks") << QString("/книги/Ночной дозор.fb2.zip");
    QTest::newRow("quotes") << QString("/books/\"Quoted\" 'single'.fb2");
    QTest::newRow("tab") << QString("/books/a\tb.fb2");
    QTest::newRow("shell characters") << QString("/books/$HOME; rm -rf `x` & |.fb2");
}

void TestProcess::argumentsArriveWhole()
{
    QFETCH(QString, argument);
    QTemporaryDir dir;
    // A program whose own path holds a blank starts too.
    QVERIFY(QDir(dir.path()).mkdir("My Reader"));
    // QTemporaryDir replaces the trailing XXXXXX, so the script lands in a fresh folder under "My
    // Reader".
    QTemporaryDir inner(dir.filePath("My Reader/XXXXXX"));
    const std::string program = Recorder(inner);

    StartDetached(program, {argument.toStdString()});
    // The program is running and blocked: the call did not wait for it.
    QTRY_VERIFY(QFile::exists(inner.filePath("args")));
    // finished is written only after the gate opens, so its absence shows that StartDetached
    // returned while the program was still running.
    QVERIFY(!QFile::exists(inner.filePath("finished")));
    // A single line equal to the argument shows it arrived as one argument: a split at a blank or
    // tab would give several lines, and a shell would have expanded $HOME or run `x`.
    QCOMPARE(QString::fromStdString(ReadTestFile(inner.filePath("args").toStdString())), argument + "\n");
    ReleaseGate(inner);
    // Waiting for finished lets the script end before the temporary folders are removed as this
    // function returns.
    QTRY_VERIFY(QFile::exists(inner.filePath("finished")));
}

void TestProcess::failureToStartNamesTheReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QString("missing") << QString::fromStdString(SystemErrorText(ENOENT));
    QTest::newRow("not executable") << QString("plain") << QString::fromStdString(SystemErrorText(EACCES));
    QTest::newRow("folder") << QString("folder") << QString::fromStdString(SystemErrorText(EACCES));
}

void TestProcess::failureToStartNamesTheReason()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // plain is given no execute permission here and folder is a directory; together with missing,
    // which is never created, each row has one program and its expected errno.
    WriteTestFile(dir.filePath("plain").toStdString(), "#!/bin/sh\n");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const std::string program = dir.filePath(name).toStdString();
    try {
        StartDetached(program, {"/books/a.fb2"});
        // Reached only if StartDetached returned instead of throwing.
        QFAIL("started");
    } catch (const ELirvelError& error) {
        const QString message = QString::fromUtf8(error.what());
        // Both the program's path and the system's text for the errno must appear; the message
        // itself is printed on failure.
        QVERIFY2(message.contains(QString::fromStdString(program)) && message.contains(reason), error.what());
    }
}

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
