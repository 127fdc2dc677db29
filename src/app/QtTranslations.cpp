#include "app/QtTranslations.h"

#include "kit/AppPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList folders {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath), AppPaths::appFolder() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        // "qt" is the catalogue that pulls in qtbase and the other modules' texts.
        if (translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    qDebug() << "qt_translations_missing" << folders;
    return false;
}
