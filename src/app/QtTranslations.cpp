#include "app/QtTranslations.h"

#include "kit/AppPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

QLocale chinese()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

// Words of the file dialog that Qt's zh_CN catalogue lacks (its type column would say "Folder") or
// says oddly (the size column "体积", volume). Installed after the catalogue, so these come first.
class QtCatalogueFixes : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(
        const char* context, const char* sourceText, const char* /*disambiguation*/, int /*n*/) const override
    {
        struct Fix
        {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static const Fix fixes[] = {
            {"QFileSystemModel", "Size", "大小"},
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Alias", "替身"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        if (!context || !sourceText)
            return QString();
        for (const Fix& fix : fixes) {
            if (std::strcmp(context, fix.context) == 0 && std::strcmp(sourceText, fix.source) == 0)
                return QString::fromUtf8(fix.chinese);
        }
        return QString();
    }

    bool isEmpty() const override { return false; }
};

} // namespace

void setChineseLocale()
{
    QLocale::setDefault(chinese());
}

bool installQtTranslations(QCoreApplication& app)
{
    const QStringList folders {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath), AppPaths::appFolder() + QStringLiteral("/translations")};
    bool loaded = false;
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        // "qt" is the catalogue that pulls in qtbase and the other modules' texts.
        loaded = translator->load(chinese(), QStringLiteral("qt"), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator);
        if (loaded)
            break;
        delete translator;
    }
    if (!loaded)
        qDebug() << "qt_translations_missing" << folders;
    QCoreApplication::installTranslator(new QtCatalogueFixes(&app));
    return loaded;
}
