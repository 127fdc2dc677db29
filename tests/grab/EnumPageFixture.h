#pragma once

// Shared set-up of the enumerated-grab page tests: a private application folder with its configuration
// file, the kit object, recorded message boxes and links, and list pages made from the demo catalog.

#include "DemoCatalog.h"
#include "config/ConfigValues.h"
#include "grab/EnumQiangPage.h"
#include "kit/AppPaths.h"
#include "kit/AppServices.h"
#include "kit/AppShutdown.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/MessageBoxes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

class EnumPageFixture
{
public:
    EnumPageFixture()
    {
        AppPaths::setAppFolderForTests(m_dir.path());
        QFile config(m_dir.filePath(QStringLiteral("tarvon.xdv")));
        if (config.open(QIODevice::WriteOnly))
            config.write("[main]\nenum_jianlou=0\n");
        ConfigDefaults::reset();
        if (!G_COMMON)
            AppServices::adopt(new CommonKor);
        MessageBoxes::setTestMode(true);
        MessageBoxes::clearShown();
        MessageBoxes::setObserver({});
        AppShutdown::resetForTests();
        ExternalLinks::setOpenerForTests([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }

    ~EnumPageFixture()
    {
        ExternalLinks::setOpenerForTests({});
        MessageBoxes::setObserver({});
        AppShutdown::resetForTests();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QVariant configValue(const QString& key) const
    {
        QSettings settings(path(QStringLiteral("tarvon.xdv")), QSettings::IniFormat);
        return settings.value(key);
    }

    QList<QUrl> opened() const { return m_opened; }

    // Waits, with the event loop running, until the page's collection has ended; at once when none
    // goes. The wait ends with the collection, before anything else that is due.
    static bool waitForCollection(EnumQiangPage& page, int ms = 180000)
    {
        QPointer<EnumQiangPage> guard(&page);
        if (!page.isCollecting())
            return true;
        QEventLoop loop;
        QObject::connect(&page, &EnumQiangPage::collectionFinished, &loop, &QEventLoop::quit);
        QObject::connect(&page, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return !guard || !guard->isCollecting();
    }

    // The texts of the boxes shown so far.
    static QStringList messageTexts()
    {
        QStringList texts;
        for (const MessageBoxes::Request& request : MessageBoxes::shown())
            texts << request.text;
        return texts;
    }

    // The end of a failed collection's message: the list address is no setting of the dialog but a
    // key of the configuration file, so this fixture's file is named with the key to change.
    QString listAddressAdvice() const
    {
        return QStringLiteral("。请检查网络能否打开该网站；地址不对时，请在配置文件 %1 的 [weburl] 中改 "
                              "allgoodsurl（商品列表地址），再重新打开程序。")
            .arg(QDir::toNativeSeparators(path(QStringLiteral("tarvon.xdv"))));
    }

    // A notice of the page: red, bold, size 5.
    static QString notice(const QString& text)
    {
        return QStringLiteral("<font color='red' size=5><B>%1</B></font>").arg(text);
    }

    // The text a cell shows; "<none>" when the row is not there or the cell shows no text.
    static QString cell(const EnumQiangPage& page, int row, int column)
    {
        const QVariant text = page.model()->index(row, column).data(Qt::DisplayRole);
        return text.isValid() ? text.toString() : QStringLiteral("<none>");
    }

    // The thumbnail a row's cell paints; null while none has come.
    static QImage thumbnail(const EnumQiangPage& page, int row)
    {
        return page.model()
            ->index(row, EnumQiangPage::ThumbnailColumn)
            .data(ProductRowModel::ThumbnailRole)
            .value<QImage>();
    }

    // A list page of the demo site's markup with the given products.
    static QByteArray listPage(const QString& base, const QList<const DemoProduct*>& products)
    {
        return DemoCatalog::listPage(base, QStringLiteral("测试"), products, 1, 1);
    }

    // The first `count` products of the catalog whose list state is one of `states`.
    static QList<const DemoProduct*> productsIn(const DemoCatalog& catalog, const QStringList& states, int count)
    {
        QList<const DemoProduct*> result;
        for (const DemoProduct& product : catalog.products()) {
            if (result.size() < count && states.contains(product.listState))
                result.append(&product);
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
};
