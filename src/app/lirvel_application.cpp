#include "app/lirvel_application.h"

#include "app/lirvelMainUnit.h"
#include "app/lirvel_error_report.h"
#include "app/lirvel_signals.h"
#include "app/lirvel_splash.h"
#include "books/lirvel_dm_books.h"
#include "files/lirvel_dm_files.h"
#include "settings/lirvel_dlg_params.h"
#include "settings/lirvel_dm_params.h"
#include "util/lirvel_host.h"

#include <QApplication>
#include <QIcon>

namespace {

// The form-creation call: the global is set before the creation handler runs, so that handlers
// running during creation reach this object and every one created before it. A failure of the
// handler goes to the error report and start-up goes on.
template <class T, class Handler> void CreateForm(T*& global, Handler handler)
{
    global = new T();
    Guarded([&] { (global->*handler)(); });
}

template <class T> void Release(T*& global)
{
    delete global;
    global = nullptr;
}

// The icon of every window and of the task bar. An installed theme's icon comes first; the copy built
// into the program stands in when it runs from the build folder. The desktop file name lets the shell
// match the windows to the installed launcher.
void SetApplicationIcon()
{
    QIcon builtIn;
    for (const int size : {16, 32, 256})
        builtIn.addFile(QStringLiteral(":/icons/lirvel-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lirvel"), builtIn));
    QGuiApplication::setDesktopFileName(QStringLiteral("lirvel"));
}

} // namespace

void StartApplication()
{
    ApplicationTerminated = false;
    SetApplicationIcon();
    SplashForm = new TSplashForm();
    SplashForm->show();
    SplashForm->raise();

    CreateForm(MainForm, &TMainForm::FormCreate);
    SetAppHost(MainForm);
    dlgParams = new TdlgParams(MainForm);
    // The two lists come into being with their modules.
    dm_files = new Tdm_files();
    dmBooks = new TdmBooks();
    CreateForm(dmParams, &TdmParams::DataModuleCreate);
}

bool FinishApplication()
{
    // The configuration is written first, while the main window and the book list still exist.
    bool saved = false;
    Guarded([&saved] {
        dmParams->DataModuleDestroy();
        saved = true;
    });
    Release(dmParams);
    Release(dmBooks);
    Release(dm_files);
    Release(dlgParams);
    SetAppHost(nullptr);
    Release(MainForm);
    Release(SplashForm);
    return saved;
}

int RunApplication()
{
    // A termination signal is a close of the main window. During the start-up it waits for the end
    // of the load, since a catalogue merged only in part would lose books when saved.
    bool running = false;
    TCloseSignals closeSignals([&running] {
        if (running && !ApplicationTerminated)
            MainForm->close();
    });
    StartApplication();
    if (TCloseSignals::Requested() && !ApplicationTerminated)
        MainForm->close(); // never shown
    int result = 0;
    if (!ApplicationTerminated) {
        MainForm->show();
        running = true;
        result = QApplication::exec();
        running = false;
    }
    closeSignals.LeaveNewDialogsOpen();
    // A save that failed has been reported; the status tells whoever started the program.
    if (!FinishApplication() && result == 0)
        result = 1;
    return result;
}
