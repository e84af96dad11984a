/*
 * Reports a failure's text either through a reporter installed with SetErrorReporter or, when none
 * is set, in a modal critical message box over the active window, titled with the application's
 * name.
 */
#include "app/lirvel_error_report.h"

#include "util/lirvel_version.h"

#include <QApplication>
#include <QMessageBox>

namespace {

std::function<void(const std::string&)>& Reporter()
{
    static std::function<void(const std::string&)> reporter;
    return reporter;
}

} // namespace

void ShowErrorReport(const std::string& message)
{
    if (Reporter()) {
        Reporter()(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString("Ошибка — %1").arg(AppName),
                          QString::fromStdString(message));
}

void SetErrorReporter(std::function<void(const std::string&)> reporter)
{
    Reporter() = std::move(reporter);
}
