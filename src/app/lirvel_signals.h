#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a session's logout, Ctrl+C in a terminal) end the run like a close
// of the main window, so that the catalogue is saved as at every end. The handler only notes the
// signal and writes a byte into a pipe; everything else happens on the GUI thread the next time the
// toolkit processes events: a modal dialog that is open (the settings, an error report) is closed
// as a cancel, and then the owner's handler runs. One instance at a time; it restores the
// previous handlers when it goes.
class TCloseSignals : public QObject
{
    Q_OBJECT
  public:
    explicit TCloseSignals(std::function<void()> onSignal);
    ~TCloseSignals() override;
    TCloseSignals(const TCloseSignals&) = delete;
    TCloseSignals& operator=(const TCloseSignals&) = delete;

    // Whether a signal has arrived, even one the toolkit has not yet processed.
    static bool Requested();
    // Until this is called, a modal dialog that opens after a signal is closed at once as well: the
    // signal may come before the first-start settings or an error report open. From then on one
    // is left open until a further signal (the report of a failed save, which the user should see).
    void LeaveNewDialogsOpen();

  private:
    void Activated();
    static void CloseModalDialogs();

    std::function<void()> FOnSignal;
    QSocketNotifier* FNotifier = nullptr;
    QTimer FDialogCloser;
    bool FCloseNewDialogs = true;
};
