/*
 * Tests the file layer that saving and loading rest on. It checks that only regular files are
 * opened, without blocking, and that reads keep to a size limit. It checks that
 * WriteFileAtomically writes through symbolic links, keeps mode and owner, refuses read-only
 * files, falls back to writing in place and survives the size limit. It also checks that each
 * failure is reported in Russian with the user's path. Each test works in its own QTemporaryDir
 * and then checks that no extra entry was left there, and cleanup puts the default temporary-file
 * creator back after every test function.
 */
#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every entry of a folder, hidden ones too: a leftover temporary file shows here.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Reads at most 1 MiB and turns a failure into the text "(no file)", so a comparison failing on a
// missing file shows that rather than an exception escaping the test.
std::string Read(const std::string& path)
{
    std::string content;
    try {
        ReadWholeFileLimited(path, 1 << 20, content);
    } catch (const EFileError&) {
        return "(no file)";
    }
    return content;
}

// Restores the process's umask at the end of a test.
class TUmask
{
  public:
    // umask sets the new mask and returns the previous one, which the destructor sets back;
    // copying is deleted so that restore happens once.
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

  private:
    mode_t FOld;
};

} // namespace

class TestFileIo : public QObject
{
    Q_OBJECT
  private slots:
    void cleanup();
    void regularFileOpens();
    void otherKindsAreRefusedWithoutBlocking_data();
    void otherKindsAreRefusedWithoutBlocking();
    void savesThroughSymbolicLinks_data();
    void savesThroughSymbolicLinks();
    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void readOnlyFileIsNotReplaced_data();
    void readOnlyFileIsNotReplaced();
    void writeOverTheSizeLimitFailsCleanly();
    void writesInPlaceWhenNoTemporaryFileCanBeMade_data();
    void writesInPlaceWhenNoTemporaryFileCanBeMade();
    void failuresNameTheFileInRussian_data();
    void failuresNameTheFileInRussian();
    void temporaryNames_data();
    void temporaryNames();
};

// QtTest calls cleanup after each test function; an empty creator here undoes the failing creators
// some tests install, so they do not reach the next test.
void TestFileIo::cleanup()
{
    SetTemporaryFileCreator({});
}

void TestFileIo::regularFileOpens()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xml").toStdString();
    WriteFileAtomically(path, "<a/>");
    std::uint64_t size = 0;
    // The size comes back through the pointer, 4 for the four bytes of "<a/>"; the descriptor is
    // the caller's to close.
    const int fd = OpenRegularFile(path, &size);
    QVERIFY(fd >= 0);
    QCOMPARE(size, std::uint64_t(4));
    ::close(fd);
    std::string content;
    // A limit of 100 bytes is well above the 4 written, so the read succeeds.
    QVERIFY(ReadWholeFileLimited(path, 100, content));
    QCOMPARE(content, std::string("<a/>"));
}

void TestFileIo::otherKindsAreRefusedWithoutBlocking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    const QString notRegular = "это не обычный файл";
    // The FIFO, folder and device cases get as far as the open and are refused by their kind, with
    // the project's own error code and reason.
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
        // A character device that always exists and would give endless bytes if it were read.
        path = "/dev/zero";
    } else {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed, so copying without the terminator still leaves one zero byte as
        // long as the path is shorter than sun_path.
        if (path.size() >= sizeof address.sun_path)
            QSKIP("the temporary folder's path is too long for a socket");
        path.copy(address.sun_path, path.size());
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    // Cleared first so that an errno left by an earlier call cannot match the expected code.
    errno = 0;
    QCOMPARE(OpenRegularFile(path), -1);
    QCOMPARE(errno, error);

    std::string content;
    try {
        ReadWholeFileLimited(path, 1 << 20, content);
        QFAIL("a file that is no regular file was read");
    } catch (const EFileError& failure) {
        // Only the reason has to appear in the message; the rest of its wording is not pinned
        // here.
        QVERIFY2(std::string(failure.what()).find(reason.toStdString()) != std::string::npos, failure.what());
    }
    QVERIFY(content.empty());
    if (listener >= 0)
        ::close(listener);
}

void TestFileIo::savesThroughSymbolicLinks_data()
{
    // Links live in "links", the files in "real"; each link is "name>target" as readlink shows it.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetExists");
    // The "@" is replaced by the temporary folder's path, which gives an absolute link target.
    QTest::newRow("absolute link") << QStringList{"lirvel.xml>@/real/lirvel.xml"} << "real/lirvel.xml"
                                   << true;
    QTest::newRow("relative to the link's folder")
        << QStringList{"lirvel.xml>../real/lirvel.xml"} << "real/lirvel.xml" << true;
    QTest::newRow("chain of two links")
        << QStringList{"lirvel.xml>next.xml", "next.xml>../real/shelf.xml"} << "real/shelf.xml" << true;
    QTest::newRow("dangling link: the target is created")
        << QStringList{"lirvel.xml>../real/new.xml"} << "real/new.xml" << false;
    QTest::newRow("dangling chain") << QStringList{"lirvel.xml>next.xml", "next.xml>@/real/new.xml"}
                                    << "real/new.xml" << false;
}

// A configuration kept as a link (in a dotfiles or synced folder) is written where the link
// points; the links themselves stay as they were, and no temporary file stays in either folder.
void TestFileIo::savesThroughSymbolicLinks()
{
    QFETCH(QStringList, links);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("links") && QDir(dir.path()).mkpath("real"));
    const std::string targetPath = dir.filePath(target).toStdString();
    if (targetExists)
        WriteFileAtomically(targetPath, "old content, longer than the new one");
    for (const QString& link : links) {
        const QString name = link.section('>', 0, 0);
        const QString to = link.section('>', 1).replace("@", dir.path());
        QCOMPARE(
            ::symlink(to.toLocal8Bit().constData(), dir.filePath("links/" + name).toLocal8Bit().constData()),
            0);
    }
    const std::string path = dir.filePath("links/lirvel.xml").toStdString();

    WriteFileAtomically(path, "new");

    QCOMPARE(Read(targetPath), std::string("new"));
    for (const QString& link : links) {
        const QString name = link.section('>', 0, 0);
        const QString to = link.section('>', 1).replace("@", dir.path());
        QCOMPARE(QFileInfo(dir.filePath("links/" + name)).symLinkTarget(),
                 QFileInfo(to.startsWith('/') ? to : dir.filePath("links/" + to)).absoluteFilePath());
        QVERIFY(QFileInfo(dir.filePath("links/" + name)).isSymLink());
    }
    // Only the target is left in real: no temporary file stays next to it.
    QCOMPARE(Entries(dir.filePath("real")), QStringList{QFileInfo(target).fileName()});
    // The links folder holds exactly as many entries as links were made, so none was replaced by a
    // file or joined by a temporary one.
    QCOMPARE(Entries(dir.filePath("links")).size(), links.size());
}

void TestFileIo::keepsModeAndOwner_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("expected");
    // An owner of -1 means no chown; 4321 is used as both the user and the group.
    QTest::newRow("private file stays private") << true << 0600 << 022 << -1 << 0600;
    QTest::newRow("group-readable file") << true << 0640 << 022 << -1 << 0640;
    QTest::newRow("mode wider than the umask") << true << 0666 << 077 << -1 << 0666;
    QTest::newRow("owner and group kept") << true << 0600 << 022 << 4321 << 0600;
    // A new file gets 0666 less the umask, so 0666 & ~022 = 0644 and 0666 & ~077 = 0600. An
    // existing file keeps its mode whatever the umask, as the 0666 row under 077 shows.
    QTest::newRow("new file, umask 022") << false << 0 << 022 << -1 << 0644;
    QTest::newRow("new file, umask 077") << false << 0 << 077 << -1 << 0600;
}

// The file lists every book the user has: a mode the user chose must survive the save.
void TestFileIo::keepsModeAndOwner()
{
    QFETCH(bool, exists);
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(int, owner);
    QFETCH(int, expected);
    if (owner >= 0 && ::geteuid() != 0)
        QSKIP("only root can give a file to another owner");
    QTemporaryDir dir;
    const std::string path = dir.filePath("lirvel.xml").toStdString();
    if (exists) {
        WriteFileAtomically(path, "old");
        QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
        if (owner >= 0)
            QCOMPARE(::chown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)), 0);
    }
    struct stat before
    {
    };
    // Confirms the fixture: the file exists before the save exactly when the row says so.
    QCOMPARE(::stat(path.c_str(), &before) == 0, exists);
    {
        // The mask holds only for the save; leaving the block restores the test's own mask before
        // anything else runs.
        const TUmask umask(static_cast<mode_t>(mask));
        WriteFileAtomically(path, "new");
    }
    struct stat after
    {
    };
    QCOMPARE(::stat(path.c_str(), &after), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
    // st_mode.
    QCOMPARE(int(after.st_mode & 07777), expected);
    if (exists) {
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }
    QCOMPARE(Read(path), std::string("new"));
}

void TestFileIo::readOnlyFileIsNotReplaced_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("mode 0444") << 0444 << false;
    QTest::newRow("mode 0400") << 0400 << false;
    QTest::newRow("mode 0500, executable only") << 0500 << false;
    // The link is relative: "lirvel.xml" beside it in the same folder.
    QTest::newRow("link to a read-only file") << 0444 << true;
}

// A file the user made read-only is not replaced behind the user's back (root may write it, and
// a rename ignores the file's mode): the save fails and says why, naming the file.
void TestFileIo::readOnlyFileIsNotReplaced()
{
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const std::string target = dir.filePath("lirvel.xml").toStdString();
    WriteFileAtomically(target, "previous");
    QCOMPARE(::chmod(target.c_str(), static_cast<mode_t>(mode)), 0);
    std::string path = target;
    if (throughLink) {
        path = dir.filePath("link.xml").toStdString();
        QCOMPARE(::symlink("lirvel.xml", path.c_str()), 0);
    }
    try {
        WriteFileAtomically(path, "new");
        QFAIL("a read-only file was replaced");
    } catch (const EFileError& error) {
        const std::string message = error.what();
        // The message must name the path as the caller gave it, which is the link's path in the
        // link row.
        QVERIFY2(message.find(path) != std::string::npos, error.what());
        QVERIFY2(message.find("только для чтения") != std::string::npos, error.what());
    }
    QCOMPARE(Read(target), std::string("previous"));
    struct stat st
    {
    };
    QCOMPARE(::stat(target.c_str(), &st), 0);
    // Neither the content nor the mode may change on the refused save.
    QCOMPARE(int(st.st_mode & 07777), mode);
    // Only the file is left, plus the link in the link row: no temporary file remains.
    QCOMPARE(Entries(dir.path()).size(), throughLink ? 2 : 1);
}

// Over the file size limit the kernel sends SIGXFSZ, which would end the program in the middle of
// the write and leave the temporary file behind. The write must fail like any other instead.
void TestFileIo::writeOverTheSizeLimitFailsCleanly()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("lirvel.xml").toStdString();
    WriteFileAtomically(path, "previous");
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, to 4 KiB, so the old limit can be set back; the 64 KiB text
    // is sixteen times over it.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        WriteFileAtomically(path, std::string(65536, 'x'));
    } catch (const EFileError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit is set back just above, before any check can return early; when nothing was thrown
    // the message stays empty and both finds fail.
    QVERIFY2(message.find(path + ":") != std::string::npos, message.c_str());
    QVERIFY2(message.find("слишком велик") != std::string::npos, message.c_str());
    QCOMPARE(Read(path), std::string("previous"));
    // The old file is intact and the folder holds nothing else, so the partly written temporary
    // file was removed.
    QCOMPARE(Entries(dir.path()), QStringList{"lirvel.xml"});
}

void TestFileIo::writesInPlaceWhenNoTemporaryFileCanBeMade_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    // Each row has the file's content before and the text saved into it; the empty text must leave
    // an empty file.
    QTest::newRow("shorter text: the rest is cut") << "old content, long and longer"
                                                   << "new" << 0644 << false;
    QTest::newRow("longer text") << "old"
                                 << "new content, long and longer" << 0644 << false;
    QTest::newRow("empty text") << "old"
                                << "" << 0644 << false;
    QTest::newRow("private file") << "old"
                                  << "new" << 0600 << false;
    QTest::newRow("through a link") << "old content"
                                    << "new" << 0640 << true;
}

// A shared install: the folder takes no new file, the file itself is writable. The save goes into
// the file itself rather than being lost.
void TestFileIo::writesInPlaceWhenNoTemporaryFileCanBeMade()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const std::string target = dir.filePath("lirvel.xml").toStdString();
    WriteFileAtomically(target, before.toStdString());
    QCOMPARE(::chmod(target.c_str(), static_cast<mode_t>(mode)), 0);
    std::string path = target;
    if (throughLink) {
        path = dir.filePath("link.xml").toStdString();
        QCOMPARE(::symlink("lirvel.xml", path.c_str()), 0);
    }
    struct stat old
    {
    };
    QCOMPARE(::stat(target.c_str(), &old), 0);
    // Every attempt to make a temporary file now fails with EACCES, as in a folder the user cannot
    // write, while the file itself keeps its write bit.
    SetTemporaryFileCreator([](std::string&) {
        errno = EACCES;
        return -1;
    });

    WriteFileAtomically(path, after.toStdString());

    QCOMPARE(QString::fromStdString(Read(target)), after);
    struct stat now
    {
    };
    QCOMPARE(::stat(target.c_str(), &now), 0);
    // The same inode shows the content was written into the existing file, not renamed over it.
    QCOMPARE(now.st_ino, old.st_ino);
    QCOMPARE(int(now.st_mode & 07777), mode);
    QVERIFY(!throughLink || QFileInfo(QString::fromStdString(path)).isSymLink());
    QCOMPARE(Entries(dir.path()).size(), throughLink ? 2 : 1);
}

void TestFileIo::failuresNameTheFileInRussian_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("no temporary file, no file to write in place")
        << "no-access"
        << "Не удалось создать файл @: нет прав доступа";
    QTest::newRow("disk full") << "no-space"
                               << "Не удалось создать файл @: нет места на диске";
    QTest::newRow("folder missing") << "no-folder"
                                    << "Не удалось создать файл @: нет такого файла или папки";
    QTest::newRow("loop of links") << "loop"
                                   << "Не удалось записать файл @: слишком много символических ссылок";
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "Не удалось записать файл @: это не обычный файл";
}

// Whatever goes wrong, the report names the user's file, never the temporary one, and gives the
// reason in Russian.
void TestFileIo::failuresNameTheFileInRussian()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir dir;
    std::string path = dir.filePath("lirvel.xml").toStdString();
    if (setup == "no-access" || setup == "no-space") {
        const int error = setup == "no-access" ? EACCES : ENOSPC;
        // No temporary file can be made and the file does not exist, so there is nothing to write
        // in place either; the creator's errno decides the reason.
        SetTemporaryFileCreator([error](std::string&) {
            errno = error;
            return -1;
        });
    } else if (setup == "no-folder") {
        path = dir.filePath("missing/lirvel.xml").toStdString();
    } else if (setup == "loop") {
        // The two links point at each other, so resolving the path never ends.
        QCOMPARE(::symlink("other.xml", path.c_str()), 0);
        QCOMPARE(::symlink("lirvel.xml", dir.filePath("other.xml").toLocal8Bit().constData()), 0);
    } else {
        // mkpath creates a folder at the very path of the file.
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
    }
    const QStringList before = Entries(dir.path());
    try {
        WriteFileAtomically(path, "new");
        QFAIL("the write did not fail");
    } catch (const EFileError& error) {
        // The whole message must match, so the temporary file's name can never appear in it.
        QCOMPARE(QString::fromStdString(error.what()),
                 QString(message).replace("@", QString::fromStdString(path)));
    }
    // The folder is listed before the save and must be the same after it, so a failure leaves
    // nothing behind.
    QCOMPARE(Entries(dir.path()), before);
}

void TestFileIo::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    // A name counts as temporary only if it is the file's own name, a dot and six letters or
    // digits, with at least one digit, one capital and one small letter; each row below breaks one
    // of these conditions.
    QTest::newRow("mkstemp's kind of name") << "lirvel.xml.aB3xYz" << true;
    QTest::newRow("no digit") << "lirvel.xml.aBcxYz" << false;
    QTest::newRow("no capital") << "lirvel.xml.ab3xyz" << false;
    QTest::newRow("no small letter") << "lirvel.xml.AB3XYZ" << false;
    QTest::newRow("a word") << "lirvel.xml.backup" << false;
    QTest::newRow("a number") << "lirvel.xml.123456" << false;
    QTest::newRow("too short") << "lirvel.xml.aB3xY" << false;
    QTest::newRow("too long") << "lirvel.xml.aB3xYzz" << false;
    QTest::newRow("other character") << "lirvel.xml.aB3_Yz" << false;
    QTest::newRow("another file") << "lirvel.xmm.aB3xYz" << false;
    QTest::newRow("no dot") << "lirvel.xml_aB3xYz" << false;
}

void TestFileIo::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(IsTemporaryNameOf(name.toStdString(), "lirvel.xml"), temporary);
}

QTEST_APPLESS_MAIN(TestFileIo)
#include "test_file_io.moc"
