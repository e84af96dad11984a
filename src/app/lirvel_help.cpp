/*
 * Finds a help page's file, trying the working folder before the executable's folder, and opens it
 * through the desktop's URL handler or an opener installed with SetUrlOpener. ShowHelpPage turns a
 * page found in neither folder, or an open that is refused, into an exception.
 */
#include "app/lirvel_help.h"

#include "settings/lirvel_dm_params.h"
#include "util/lirvel_errors.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool IsPage(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

QString HelpPagePath(const QString& page)
{
    const QString underWorkingFolder = QDir::current().absoluteFilePath(page);
    if (IsPage(underWorkingFolder))
        return QDir::cleanPath(underWorkingFolder);
    std::string executable;
    // A failure to learn the executable's path counts as the page not being found, not as an error
    // of its own.
    try {
        executable = ExecutablePath();
    } catch (const ELirvelError&) {
        return {};
    }
    const QString besideExecutable =
        QFileInfo(QString::fromStdString(executable)).absoluteDir().absoluteFilePath(page);
    return IsPage(besideExecutable) ? QDir::cleanPath(besideExecutable) : QString();
}

void ShowHelpPage(const QString& page)
{
    const QString path = HelpPagePath(page);
    if (path.isEmpty())
        throw EFileError("Не найдена страница справки " + page.toStdString() +
                         ": её нет ни в рабочей папке, ни рядом с программой");
    const QUrl url = QUrl::fromLocalFile(path);
    // An installed opener takes the place of the desktop entirely, and its false result is
    // reported like a refused open.
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        throw ELirvelError("Не удалось открыть страницу справки " + path.toStdString() + " в браузере");
}

void SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}
