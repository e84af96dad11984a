#include "util/lirvel_file_io.h"

#include "util/lirvel_errors.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason)
{
    throw EFileError(what + " " + path + ": " + reason);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    Fail(what, path, SystemErrorText(error));
}

class TFd
{
  public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

  private:
    int FFd;
};

// Reads until the end or until more than maxSize bytes have come: a file that grows while it is
// read is not followed without bound.
void ReadAll(int fd, const std::string& path, std::string& content, std::uint64_t expected,
             std::uint64_t maxSize)
{
    content.clear();
    // One byte of room beyond the file: a book's text may need a line end added at its end.
    content.reserve(expected < maxSize ? expected + 1 : expected);
    char buffer[65536];
    while (content.size() <= maxSize) {
        // One byte more than the limit allows tells a file over the limit from one exactly at it.
        const std::uint64_t left = maxSize - content.size();
        const std::size_t room = left >= sizeof buffer ? sizeof buffer : static_cast<std::size_t>(left + 1);
        const ssize_t n = ::read(fd, buffer, room);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Не удалось прочитать файл", path, errno);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::function<int(std::string&)>& TemporaryFileCreator()
{
    static std::function<int(std::string&)> creator;
    return creator;
}

std::string FolderOf(const std::string& path)
{
    return SplitPath(path).first;
}

// The end of the chain of symbolic links at the path, whether or not it exists; false with errno
// for a loop or a link that cannot be read. A relative link is relative to its own folder.
bool ResolveLinks(const std::string& path, std::string& target)
{
    constexpr int MaxLinks = 40; // as the kernel allows
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st
        {
        };
        // Not there or no link: this is the end. Whatever kept lstat from looking shows at the write.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (hops == MaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return false;
        if (n == 0 || static_cast<std::size_t>(n) >= link.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
}

struct TTarget
{
    std::string Path;
    bool Exists = false;
    struct stat Stat
    {
    };
};

// Where a write of the path goes, refused when what is there must not be replaced.
TTarget Inspect(const std::string& path)
{
    const char* const what = "Не удалось записать файл";
    TTarget target;
    if (!ResolveLinks(path, target.Path))
        Fail(what, path, errno);
    if (::stat(target.Path.c_str(), &target.Stat) != 0) {
        if (errno != ENOENT)
            Fail(what, path, errno);
        return target;
    }
    target.Exists = true;
    // A folder, a FIFO or a device in the file's place is not ours to replace.
    if (!S_ISREG(target.Stat.st_mode))
        Fail(what, path, OpenErrorText(ENOTREGULAR));
    // A rename replaces a file whatever its mode, and root may write any file: the mode bits say
    // whether the user wants the file kept as it is.
    if (::access(target.Path.c_str(), W_OK) != 0) {
        if (errno != EACCES && errno != EPERM)
            Fail(what, path, errno);
        Fail(what, path, "файл только для чтения");
    }
    if ((target.Stat.st_mode & 0222) == 0)
        Fail(what, path, "файл только для чтения");
    return target;
}

// Over the file size limit the kernel ends the program with SIGXFSZ in the middle of a write,
// leaving the temporary file behind. While a file is written the signal is ignored, so the write
// fails with EFBIG and is cleaned up; afterwards the disposition is given back, so that programs
// started later do not inherit the ignored signal.
class TFileSizeSignalIgnored
{
  public:
    TFileSizeSignalIgnored()
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        FSaved = ::sigaction(SIGXFSZ, &ignore, &FOld) == 0;
    }
    ~TFileSizeSignalIgnored()
    {
        if (FSaved)
            ::sigaction(SIGXFSZ, &FOld, nullptr);
    }
    TFileSizeSignalIgnored(const TFileSizeSignalIgnored&) = delete;
    TFileSizeSignalIgnored& operator=(const TFileSizeSignalIgnored&) = delete;

  private:
    struct sigaction FOld
    {
    };
    bool FSaved = false;
};

// mkstemp's six characters with a digit, a capital and a small letter among them: a name a person
// would hardly give a file ("backup", "201901"), so the start-up sweep never takes a file of the
// user's for a temporary one.
bool IsMarkedSuffix(std::string_view suffix)
{
    if (suffix.size() != 6)
        return false;
    bool digit = false;
    bool upper = false;
    bool lower = false;
    for (const char c : suffix) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else
            return false;
    }
    return digit && upper && lower;
}

// Creates the temporary file beside the target and locks it for as long as it exists, which tells
// the start-up sweep of another instance that it is in use. -1 with errno when none can be made.
int CreateTemporaryFile(const std::string& target, std::string& name)
{
    constexpr int Attempts = 100;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        name = target + ".XXXXXX";
        TFd fd(TemporaryFileCreator() ? TemporaryFileCreator()(name) : ::mkostemp(name.data(), O_CLOEXEC));
        if (fd.Get() < 0)
            return -1;
        if (!IsMarkedSuffix(std::string_view(name).substr(name.size() - 6)) && attempt < Attempts) {
            ::unlink(name.c_str());
            continue;
        }
        while (::flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // A sweep that came between the creation and the lock has removed the file: make another.
        struct stat st
        {
        };
        if (::fstat(fd.Get(), &st) == 0 && st.st_nlink == 0)
            continue;
        return fd.Release();
    }
    errno = EEXIST;
    return -1;
}

// The temporary file of a write: removed on every way out but the rename.
class TTemporaryFile
{
  public:
    TTemporaryFile(int fd, std::string name) : FFd(fd), FName(std::move(name)) {}
    ~TTemporaryFile()
    {
        if (!FName.empty())
            ::unlink(FName.c_str());
        // The lock goes with the descriptor, after the name.
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    int Fd() const { return FFd.Get(); }
    const std::string& Name() const { return FName; }
    // The file has become the target.
    void Keep() { FName.clear(); }

  private:
    TFd FFd;
    std::string FName;
};

void WriteAll(int fd, const std::string& content, const std::string& path, bool atStart)
{
    const char* p = content.data();
    std::size_t left = content.size();
    off_t offset = 0;
    while (left > 0) {
        const ssize_t n = atStart ? ::pwrite(fd, p, left, offset) : ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Не удалось записать файл", path, errno);
        }
        p += n;
        offset += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The new file takes over what the user set on the old one: the mode (a file listing every book
// may be private) and, where permitted, the owner and the group. A new file gets 0666 less the
// umask, as any file the user creates (mkstemp's 0600 is only for the time it is written).
void TakeOverModeAndOwner(int fd, const TTarget& target)
{
    if (target.Exists) {
        // Another owner is for root only; the group when the user belongs to it. Refusals change
        // nothing that matters, so they are not errors.
        if (::fchown(fd, target.Stat.st_uid, target.Stat.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), target.Stat.st_gid) != 0) {
        }
        ::fchmod(fd, target.Stat.st_mode & 07777);
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

// Overwrites the existing file in place. This is not atomic: a reader may see old and new bytes
// mixed, and a write stopped part-way leaves a damaged file. It is only the way out when no
// temporary file can be made beside the file (a shared install whose folder is not writable while
// the file is), where the save would otherwise be lost at every run. The new bytes go in before the
// file is cut to their length, so it is never empty for longer than the write takes.
void WriteInPlace(const TTarget& target, const std::string& path, const std::string& content, int createError)
{
    const char* const what = "Не удалось записать файл";
    TFd fd(OpenRegularFile(target.Path, nullptr, O_WRONLY));
    if (fd.Get() < 0)
        Fail(what, path, errno == ENOENT ? SystemErrorText(createError) : OpenErrorText(errno));
    WriteAll(fd.Get(), content, path, true);
    if (::ftruncate(fd.Get(), static_cast<off_t>(content.size())) != 0)
        Fail(what, path, errno);
    if (::fsync(fd.Get()) != 0)
        Fail(what, path, errno);
}

} // namespace

std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {path.substr(0, slash ? slash : 1), path.substr(slash + 1)};
}

int OpenRegularFile(const std::string& path, std::uint64_t* size, int access)
{
    TFd fd(::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOTREGULAR;
        return -1;
    }
    // Reads and writes of a regular file never block anyway; the flag goes so that nothing
    // downstream sees it.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    if (size != nullptr)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd.Release();
}

std::string OpenErrorText(int error)
{
    return error == ENOTREGULAR ? std::string("это не обычный файл") : SystemErrorText(error);
}

std::string SystemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "нет прав доступа";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути не является папкой";
    case EISDIR:
        return "это папка";
    case EROFS:
        return "файловая система доступна только для чтения";
    case ENOSPC:
        return "нет места на диске";
    case EDQUOT:
        return "превышена дисковая квота";
    case EFBIG:
        return "файл слишком велик";
    case EIO:
        return "ошибка ввода-вывода";
    case ELOOP:
        return "слишком много символических ссылок";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "не хватает памяти";
    case EBUSY:
    case ETXTBSY:
        return "файл занят";
    case EXDEV:
        return "файл на другой файловой системе";
    case EEXIST:
        return "файл уже существует";
    case ENOEXEC:
        return "файл не является программой";
    default:
        return "системная ошибка " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}

std::string ReadWholeFile(const std::string& path)
{
    std::string content;
    ReadWholeFileLimited(path, UINT64_MAX, content);
    return content;
}

bool ReadWholeFileLimited(const std::string& path, std::uint64_t maxSize, std::string& content)
{
    content.clear();
    std::uint64_t size = 0;
    TFd fd(OpenRegularFile(path, &size));
    if (fd.Get() < 0) {
        const int error = errno;
        throw EFileError((error == ENOTREGULAR ? "Не удалось прочитать файл " : "Не удалось открыть файл ") +
                         path + ": " + OpenErrorText(error));
    }
    if (size > maxSize)
        return false;
    ReadAll(fd.Get(), path, content, size, maxSize);
    if (content.size() > maxSize) {
        content.clear();
        return false;
    }
    return true;
}

void WriteFileAtomically(const std::string& path, const std::string& content)
{
    const TFileSizeSignalIgnored signalIgnored;
    const TTarget target = Inspect(path);
    std::string name;
    const int fd = CreateTemporaryFile(target.Path, name);
    if (fd < 0) {
        const int error = errno;
        if (!target.Exists)
            Fail("Не удалось создать файл", path, error);
        WriteInPlace(target, path, content, error);
        return;
    }
    TTemporaryFile temp(fd, name);
    TakeOverModeAndOwner(temp.Fd(), target);
    WriteAll(temp.Fd(), content, path, false);
    if (::fsync(temp.Fd()) != 0)
        Fail("Не удалось записать файл", path, errno);
    if (::rename(temp.Name().c_str(), target.Path.c_str()) != 0)
        Fail("Не удалось заменить файл", path, errno);
    temp.Keep();
    // Make the rename itself durable.
    TFd dirFd(::open(FolderOf(target.Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0)
        ::fsync(dirFd.Get());
}

void CheckReplaceable(const std::string& path)
{
    Inspect(path);
}

std::string WriteTarget(const std::string& path)
{
    std::string target;
    if (!ResolveLinks(path, target))
        Fail("Не удалось записать файл", path, errno);
    return target;
}

void SetTemporaryFileCreator(std::function<int(std::string& name)> creator)
{
    TemporaryFileCreator() = std::move(creator);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName)
{
    return name.size() == fileName.size() + 7 && name.substr(0, fileName.size()) == fileName &&
           name[fileName.size()] == '.' && IsMarkedSuffix(name.substr(fileName.size() + 1));
}

int RemoveStaleTemporaryFiles(const std::string& folder,
                              const std::function<bool(std::string_view name)>& ours)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    // The names first: a folder is not changed while it is being listed.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (ours(entry->d_name))
            names.emplace_back(entry->d_name);
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    for (const std::string& name : names) {
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno == EACCES) // a lock needs no read access: a file of mode 0200
            fd = ::openat(dirFd, name.c_str(), O_WRONLY | flags);
        const TFd file(fd);
        struct stat st
        {
        };
        if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A running write holds its file locked.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Meanwhile the name may have gone (a write renamed it over its target): only the file
        // that was locked is removed.
        struct stat now
        {
        };
        if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino)
            continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool PathExists(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
