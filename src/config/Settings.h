#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The one owner of the configuration file "tarvon.xdv" and of the G_ values read from it
// (ConfigValues.h). Other code reads the G_ values; every change goes through set(), which writes
// the file and the value together and tells who listens.
//
// The values themselves are the G_ globals, so every instance shares them: an instance only picks
// the file. instance() works on the program's file; tests build one on a file of their own.
class Settings : public QObject
{
    Q_OBJECT

public:
    // In the order the file is read.
    enum Key {
        ContactQq,
        SoftUrl,
        SoftTitle,
        EnumJianlou,
        ZiJianlou,
        ShowPasswd,
        ShowShenqing,
        Daili,
        MailAddress,
        MailPasswd,
        MailSave,
        MailClickNum,
        MailClickDate,
        LoginUrl,
        AllGoodsUrl,
        AutoLogin,
        LoginUser,
        LoginPasswd,
        WaitSec,
        Notify,
        HistoryDays,
        MinToTray,
        NoticeUrl,
        NoticeBody,
        EnumSchedule,
        ZiSchedule,
        ParallelApplies,
        EnumScheduleDue,
        ZiScheduleDue,
        KeyCount
    };
    Q_ENUM(Key)

    // The program's file, wherever AppPaths puts it at the time of each call.
    static Settings& instance();
    explicit Settings(const QString& filePath, QObject* parent = nullptr);

    // Start-up: the kit's loadConfig() with the reading step ConfigTarv, which makes sure the file is
    // there (an installed program copies its default to the user's folder first), ends the process
    // after a message when it is not, then reads it into the values.
    static void load();

    // The program's file: beside the executable, or the user's copy for an installed program.
    static QString programFilePath();
    QString filePath() const;

    // Every value back to its default, then every key the file holds; a file that is missing, cannot
    // be read or parsed leaves the defaults. The file is only read, never written.
    void read();

    QVariant get(Key key) const;
    // Writes the key to the file and the value to memory, then emits changed() when the value is
    // different. The file is written also when the value is the same, so the key is there afterwards.
    // Keys that take effect at the next start (ShowPasswd, MailSave) change only the file.
    // A secret that cannot be protected is not written at all and keeps its value: false, and the
    // caller shows secretNotSavedText(). An empty secret leaves a stored value alone that cannot be
    // read now (the key may come back).
    bool set(Key key, const QVariant& value);

    // Whether the program starts with the desktop session. Kept by the system (the autostart entry,
    // the Run key), not in the file, so it is read afresh and never out of step with the desktop.
    static bool startsWithSession();
    // Writes or removes the system's entry; false (and a log line) when that failed.
    static bool setStartsWithSession(bool on);

    // `what`: the setting that was not saved ("密码", "手机提醒网址", …).
    static QString secretNotSavedText(const QString& what = QStringLiteral("密码"));

signals:
    void changed(Settings::Key key);

private:
    Settings();

    QString m_filePath; // empty: programFilePath()
};
