#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

bool InstallQtTranslations(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A child of the application: it lives exactly as long as the texts are asked for.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr,
                     "qinghe: Qt's Chinese texts (qtbase_zh_CN.qm in %s) cannot be loaded; its own "
                     "buttons and menus stay in English\n",
                     folder.toLocal8Bit().constData());
        delete translator;
        return false;
    }
    return true;
}
