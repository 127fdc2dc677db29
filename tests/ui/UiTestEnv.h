#pragma once

#include "config/ConfigValues.h"
#include "config/SecretStore.h"
#include "config/Settings.h"
#include "kit/AppServices.h"
#include "kit/AppPaths.h"
#include "kit/Clock.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "kit/MessageBoxes.h"
#include "ui/CToolButton.h"
#include "ui/MyLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A private application folder with an empty configuration file, default configuration values,
// message boxes recorded instead of shown, and links recorded instead of opened.
// Icons and content files are copied from the built program's folder when asked for. The user's
// configuration folder (XDG_CONFIG_HOME, where the autostart entry goes) is private as well.
class UiTestEnv
{
public:
    UiTestEnv()
        : m_configHome(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/xdg-config")));
        AppPaths::setAppFolderForTests(m_dir.path());
        SecretStore::setKeyFolderForTests(m_dir.path() + QStringLiteral("/keys"));
        writeConfig(QByteArray());
        ConfigDefaults::reset();
        if (!G_COMMON)
            AppServices::adopt(new CommonKor);
        MessageBoxes::setTestMode(true);
        MessageBoxes::clearShown();
        Clock::setNowForTests(QDateTime());
        ExternalLinks::setOpenerForTests([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }

    ~UiTestEnv()
    {
        ExternalLinks::setOpenerForTests({});
        Clock::setNowForTests(QDateTime());
        if (m_configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_configHome);
    }

    QString autostartEntryPath() const { return m_dir.path() + QStringLiteral("/xdg-config/autostart/korvel.desktop"); }

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/tarvon.xdv"); }

    void writeConfig(const QByteArray& content) const
    {
        QFile file(configPath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    // Every key of the configuration file with its stored value.
    QMap<QString, QString> configEntries() const
    {
        QSettings settings(configPath(), QSettings::IniFormat);
        QMap<QString, QString> entries;
        for (const QString& key : settings.allKeys())
            entries.insert(key, settings.value(key).toString());
        return entries;
    }

    // Copies a file or folder of the built program (KORVEL_BIN_DIR) into the private folder.
    bool copyFromProgram(const QString& name) const
    {
        const QString from = qEnvironmentVariable("KORVEL_BIN_DIR") + QLatin1Char('/') + name;
        const QString to = m_dir.path() + QLatin1Char('/') + name;
        if (QFileInfo(from).isFile())
            return QFile::copy(from, to);
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        bool any = false;
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = to + source.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            any = QFile::copy(source, target) || any;
        }
        return any;
    }

    QList<QUrl> opened() const { return m_opened; }
    void clearOpened() { m_opened.clear(); }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const MessageBoxes::Request& request : MessageBoxes::shown())
            texts << request.text;
        return texts;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_configHome; // as the test program found it
    QList<QUrl> m_opened;
};

// The part of a tile that a test clicks ("caption", "icon" or anything else for the tile's own
// surface) and the point to click in it.
inline QWidget* tilePart(CToolButton* tile, const QString& where, QPoint* at)
{
    if (where == QLatin1String("caption") || where == QLatin1String("icon")) {
        QWidget* part = where == QLatin1String("caption") ? static_cast<QWidget*>(tile->captionLabel())
                                                          : static_cast<QWidget*>(tile->iconLabel());
        *at = part->rect().center();
        return part;
    }
    *at = QPoint(2, 2); // a corner inside the rounded mask, outside both labels
    return tile;
}
