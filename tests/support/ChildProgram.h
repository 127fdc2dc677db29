#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the real korvel executable as a child process from a private copy of its folder, with its own
// runtime, home and data folders, message boxes recorded and answered (KORVEL_MESSAGE_LOG).
class ChildProgram
{
public:
    ChildProgram();

    bool isReady() const { return m_ready; }
    QString appFolder() const;
    QString homeFolder() const;
    QString runtimeFolder() const;
    QString messageLogPath() const;
    QProcessEnvironment environment() const;

    // Starts a new copy of the program (in its own folder unless another working directory is given);
    // the caller owns the process.
    std::unique_ptr<QProcess> start(const QString& workingDirectory = QString()) const;
    // Every message box the children showed, as "title<TAB>text" lines.
    QStringList messages() const;
    // Writes the configuration file of the copy (replacing it).
    void writeConfig(const QByteArray& content) const;
    // The PID recorded in the single-instance lock file, 0 when there is none.
    qint64 lockHolder() const;

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};
