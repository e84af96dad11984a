#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Where a help page ("help/index.html", say) is: under the working folder first, else beside the
// executable, where a start from a desktop launcher or from another folder finds it. An empty
// text when neither holds it.
QString HelpPagePath(const QString& page);

// Opens a help page in the desktop's web browser. Fails with a message naming the page when it is
// nowhere or no browser takes it. The main window's help, the card's and the settings dialog's
// all come here.
void ShowHelpPage(const QString& page);

// How a page's address is opened: the desktop's browser, unless a test has put an opener of its
// own in its place (an empty one restores the browser).
void SetUrlOpener(std::function<bool(const QUrl&)> opener);
