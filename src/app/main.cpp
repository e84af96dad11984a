#include "app/lirvel_application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The toolkit's own texts (the choosers, the buttons of message boxes) in Russian, like ours.
    // Without the translations installed they stay in English.
    QTranslator toolkitTexts;
    if (toolkitTexts.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    // No application display name: the window system would append it to every window title.
    return RunApplication();
}
