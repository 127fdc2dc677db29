#include "app/StartupSteps.h"

#include "app/MoveProgressWindow.h"
#include "config/ConfigValues.h"
#include "config/Settings.h"
#include "history/ApplyHistory.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/SqliteFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {

// Shown when neither database location can be used.
QString databaseFailureText()
{
    return QStringLiteral("<font color='red' size=4><B>程序因计算机权限无法安装，请联系<br>客服QQ:%1解决</B></font>")
        .arg(QString::fromUtf8(ConfigDefaults::kContactQq));
}

// Shown once, on the start that found the database file damaged and replaced it.
QString damagedDatabaseText(const QString& setAside)
{
    return QStringLiteral("<font color='red' size=4><B>数据文件已损坏，无法读取，已重新建立。<br>"
                          "原来保存的商品链接需要重新添加；损坏的文件已另存为：<br>%1</B></font>")
        .arg(setAside.toHtmlEscaped());
}

// Shown once, on the start that found the history file damaged and began a new one.
QString damagedHistoryText(const QString& setAside)
{
    return QStringLiteral("<font color='red' size=4><B>申请记录文件已损坏，无法读取，已重新建立。<br>"
                          "以前的申请记录不在新文件中；损坏的文件已另存为：<br>%1</B></font>")
        .arg(QDir::toNativeSeparators(setAside).toHtmlEscaped());
}

// Shown when the links file is there but cannot be used now; it is left untouched.
QString troubleText(SqliteFile::Trouble trouble, const QString& file)
{
    const QString path = QDir::toNativeSeparators(file).toHtmlEscaped();
    QString text;
    switch (trouble) {
    case SqliteFile::Trouble::Busy:
        text = QStringLiteral(
            "数据库文件被其他程序占用，无法打开：<br>%1<br>"
            "请关闭正在使用这个文件的程序（例如另一个正在运行的本程序或数据库工具）后再启动本程序。<br>"
            "文件没有被改动，保存的商品链接都还在。")
                   .arg(path);
        break;
    case SqliteFile::Trouble::NoAccess:
        text = QStringLiteral("没有读取权限，无法打开数据库文件：<br>%1<br>"
                              "请让当前用户可以读写这个文件（例如改回文件的所有者和权限）后再启动本程序。<br>"
                              "文件没有被改动，保存的商品链接都还在。")
                   .arg(path);
        break;
    default:
        text = QStringLiteral("数据库文件无法读取（磁盘或文件系统出错）：<br>%1<br>"
                              "请检查磁盘后再启动本程序。文件没有被改动，也没有另建新文件。")
                   .arg(path);
        break;
    }
    return QStringLiteral("<font color='red' size=4><B>%1</B></font>").arg(text);
}

} // namespace

bool StartupSteps::run()
{
    // The kit publishes itself as G_COMMON; it ends as the application object's destructor begins, so
    // its network thread is over while the event loop's machinery is still there.
    AppServices::adopt(new CommonKor);
    // A missing configuration file has been reported and the process ended inside load().
    Settings::load();
    G_COMMON->openAppFolderAccess();
    if (!openDatabase())
        return false;
    openHistory();
    return true;
}

void StartupSteps::openHistory()
{
    // The application's one history, owned by the application object. A history that cannot be
    // opened leaves the program running without it, as a failed record does a run.
    ApplyHistory* history = ApplyHistory::instance();
    const QString path = ApplyHistory::pathBesideLinks();
    if (!ApplyHistory::hasRecordsToMove()) {
        history->open(path);
    } else {
        MoveProgressWindow window;
        window.show();
        QCoreApplication::processEvents();
        history->open(path, [&window](qint64 done, qint64 total) { window.showMoved(done, total); });
        qDebug() << "apply_log_moved_at_start" << history->movedRecords();
    }
    if (!history->setAsidePath().isEmpty())
        G_COMMON->showMessageBox(QStringLiteral("提示"), damagedHistoryText(history->setAsidePath()), nullptr);
}

bool StartupSteps::openDatabase()
{
    if (!G_COMMON->initDatabase()) {
        qDebug() << "数据文件缺少";
        const SqliteFile::Trouble trouble = G_COMMON->databaseTrouble();
        G_COMMON->showMessageBox(QStringLiteral("提示"),
            trouble == SqliteFile::Trouble::None ? databaseFailureText()
                                                 : troubleText(trouble, G_COMMON->troubleFile()),
            nullptr);
        m_exitCode = -1;
        return false;
    }
    if (!G_COMMON->damagedDatabase().isEmpty())
        G_COMMON->showMessageBox(QStringLiteral("提示"), damagedDatabaseText(G_COMMON->damagedDatabase()), nullptr);
    return true;
}
