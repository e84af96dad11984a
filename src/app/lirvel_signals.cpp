#include "app/lirvel_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SignalCount = sizeof Signals / sizeof Signals[0];

volatile std::sig_atomic_t Received = 0;
int Pipe[2] = {-1, -1};
struct sigaction Previous[SignalCount];
bool Installed[SignalCount] = {};

// Only what is safe inside a signal handler: a flag and one byte. The write end does not block,
// and a full pipe wakes the GUI thread all the same.
void OnSignal(int)
{
    const int saved = errno;
    Received = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(Pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TCloseSignals::TCloseSignals(std::function<void()> onSignal) : FOnSignal(std::move(onSignal))
{
    Received = 0;
    // Without the pipe the signals keep their usual effect: better than a handler that cannot wake anyone.
    if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Pipe[0] = Pipe[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TCloseSignals::Activated);
    FDialogCloser.setInterval(25);
    connect(&FDialogCloser, &QTimer::timeout, this, [] { CloseModalDialogs(); });

    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A signal in the middle of reading a book must not make the read fail.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SignalCount; ++i) {
        // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
        Installed[i] = ::sigaction(Signals[i], nullptr, &Previous[i]) == 0 &&
                       Previous[i].sa_handler != SIG_IGN && ::sigaction(Signals[i], &action, nullptr) == 0;
    }
}

TCloseSignals::~TCloseSignals()
{
    if (Pipe[0] < 0)
        return;
    for (int i = 0; i < SignalCount; ++i)
        if (Installed[i])
            ::sigaction(Signals[i], &Previous[i], nullptr);
    delete FNotifier;
    FNotifier = nullptr;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

bool TCloseSignals::Requested()
{
    return Received != 0;
}

void TCloseSignals::LeaveNewDialogsOpen()
{
    FCloseNewDialogs = false;
    FDialogCloser.stop();
}

void TCloseSignals::Activated()
{
    char bytes[64];
    while (::read(Pipe[0], bytes, sizeof bytes) > 0) {
    }
    CloseModalDialogs();
    if (FCloseNewDialogs)
        FDialogCloser.start();
    if (FOnSignal)
        FOnSignal();
}

// The innermost first, each as a cancel: whoever opened it goes on as after the user's Cancel.
void TCloseSignals::CloseModalDialogs()
{
    QDialog* last = nullptr;
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        if (dialog == last)
            break; // it refused to close
        last = dialog;
        dialog->reject();
    }
}
