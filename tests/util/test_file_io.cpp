#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestFileIo : public QObject
{
    Q_OBJECT
  private slots:
    void regularFileOpens();
    void otherKindsAreRefusedWithoutBlocking_data();
    void otherKindsAreRefusedWithoutBlocking();
};

void TestFileIo::regularFileOpens()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xml").toStdString();
    WriteFileAtomically(path, "<a/>");
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, &size);
    QVERIFY(fd >= 0);
    QCOMPARE(size, std::uint64_t(4));
    ::close(fd);
    std::string content;
    QVERIFY(ReadWholeFileLimited(path, 100, content));
    QCOMPARE(content, std::string("<a/>"));
}

void TestFileIo::otherKindsAreRefusedWithoutBlocking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    const QString notRegular = "это не обычный файл";
    QTest::newRow("FIFO without a writer") << "fifo" << ENOTREGULAR << notRegular;
    QTest::newRow("folder") << "dir" << ENOTREGULAR << notRegular;
    QTest::newRow("character device") << "device" << ENOTREGULAR << notRegular;
    // A socket cannot be opened at all.
    QTest::newRow("socket") << "socket" << ENXIO << QString::fromStdString(std::strerror(ENXIO));
}

// A FIFO opened for reading blocks until a writer comes; the open must not wait for one. Before the
// kind was checked on the descriptor, this test hung.
void TestFileIo::otherKindsAreRefusedWithoutBlocking()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    std::string path = dir.filePath("lirvel.xml").toStdString();
    int listener = -1;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "dir") {
        QCOMPARE(::mkdir(path.c_str(), 0700), 0);
    } else if (kind == "device") {
        path = "/dev/zero";
    } else {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            QSKIP("the temporary folder's path is too long for a socket");
        path.copy(address.sun_path, path.size());
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    errno = 0;
    QCOMPARE(OpenRegularFile(path), -1);
    QCOMPARE(errno, error);

    std::string content;
    try {
        ReadWholeFileLimited(path, 1 << 20, content);
        QFAIL("a file that is no regular file was read");
    } catch (const EFileError& failure) {
        QVERIFY2(std::string(failure.what()).find(reason.toStdString()) != std::string::npos, failure.what());
    }
    QVERIFY(content.empty());
    if (listener >= 0)
        ::close(listener);
}

QTEST_APPLESS_MAIN(TestFileIo)
#include "test_file_io.moc"
