#pragma once

#include "kit/FetchResult.h"
#include "kit/SqliteFile.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

class FetchQueue;
class QWidget;

// The one service object that pages and dialogs share, reached through G_COMMON.
// Its operations are spread over several source files by concern:
// CommonKor.cpp (dialog helpers), CommonKorDatabase.cpp, CommonKorFetch.cpp.
class CommonKor : public QObject
{
    Q_OBJECT

public:
    explicit CommonKor(QObject* parent = nullptr);
    ~CommonKor() override;

    // Local database (default connection, table tbProduct).
    bool initDatabase();
    bool openDatabaseInDataFolder(const QString& dataPath);
    bool openDatabaseInDirectory(const QString& directory);
    // The dated name a damaged database file was moved to by the last set-up (a new file took its
    // place); empty when the file was sound.
    QString damagedDatabase() const { return m_damagedDatabase; }
    // Why the set-up failed on a file that exists (locked, no rights, unreadable), and which file;
    // such a file is left where it is. None when the set-up worked or no file was there.
    SqliteFile::Trouble databaseTrouble() const { return m_databaseTrouble; }
    QString troubleFile() const { return m_troubleFile; }

    // Plain HTTP fetching and text helpers. Every wait runs a nested event loop.
    QString getUrlHtml(const QString& url);
    // The same GET with its status and failure kept, for callers that tell the user why a page is missing.
    FetchResult fetchUrl(const QString& url);
    // The one queue through which pages fetch many pages and pictures at once: the bound of requests
    // to one host holds for the whole program.
    FetchQueue* fetchQueue();
    QPixmap getUrlPixmap(const QString& url);
    QString getSubStr(QStringView source, QStringView start, QStringView end);
    // A table cell's look: the application's font, bold or not, in place of its own, the text unless
    // it is empty, and the colour. Any item with setFont, setText and setForeground (a table widget's,
    // a standard model's): no widget type reaches the layers that include the kit.
    template <typename Item> void setItemStyle(Item* item, const QString& text, const QColor& color, bool bold)
    {
        QFont font = QGuiApplication::font();
        font.setBold(bold);
        item->setFont(font);
        if (!text.isEmpty())
            item->setText(text);
        item->setForeground(color);
    }
    void waitMsec(int msec);

    // Dialog helpers.
    int showMessageBox(const QString& title, const QString& text, QWidget* parent);
    void setBackgroundColor(QWidget* widget, int red, int green, int blue);
    bool openAppFolderAccess();
    void setupOkButton(QWidget* widget, const QSize& size);

    // Start-up: the configuration's reading step, with the kit as the reader's parent (it ends the
    // process when the file is missing). The kit sits below the configuration, so the step is handed
    // in by the configuration's owner (Settings::load()); without one nothing is read.
    using ConfigLoader = void (*)(QObject* parent);
    static void setConfigLoader(ConfigLoader loader);
    void loadConfig();

private:
    // Opens the file as the default connection; a damaged file is set aside and replaced by a new one,
    // any other trouble leaves it in place and is kept for the start-up message.
    bool openAt(const QString& filePath);

    QString m_damagedDatabase;
    SqliteFile::Trouble m_databaseTrouble = SqliteFile::Trouble::None;
    QString m_troubleFile;
    FetchQueue* m_fetchQueue = nullptr;
};

extern CommonKor* G_COMMON;
