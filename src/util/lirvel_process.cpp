#include "util/lirvel_process.h"

#include "util/lirvel_errors.h"
#include "util/lirvel_file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string StartFailure(const std::string& program, int error)
{
    return "Не удалось запустить программу «" + program + "»: " + SystemErrorText(error);
}

// Reads what the grandchild reports before exec; the pipe closes without data when exec worked.
int ReadExecError(int fd)
{
    int error = 0;
    char* p = reinterpret_cast<char*>(&error);
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(fd, p + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got == sizeof error ? error : 0;
}

void WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void StartDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        throw ELirvelError(StartFailure(program, ENOENT));
    // Everything the children need is prepared here: between fork and exec only calls that are
    // safe in a copy of a threaded process are made.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw ELirvelError(StartFailure(program, errno));

    // Two forks: the middle child ends at once and is reaped here, so the program is adopted by
    // the system and never waits for us to collect it.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw ELirvelError(StartFailure(program, error));
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child < 0) {
            const int error = errno;
            WriteAll(report[1], &error, sizeof error);
            ::_exit(1);
        }
        if (child == 0) {
            ::execve(program.c_str(), argv.data(), environ);
            const int error = errno;
            WriteAll(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }

    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const int error = ReadExecError(report[0]);
    ::close(report[0]);
    if (error != 0)
        throw ELirvelError(StartFailure(program, error));
}

namespace {

TProgramStarter& Starter()
{
    static TProgramStarter starter;
    return starter;
}

} // namespace

void SetProgramStarter(TProgramStarter starter)
{
    Starter() = std::move(starter);
}

void StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    if (Starter())
        Starter()(program, arguments);
    else
        StartDetached(program, arguments);
}
