#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the real program as a child process from a private copy of its folder, with its own runtime,
// home and data folders. The test build records and answers its message boxes (KORVEL_MESSAGE_LOG);
// the shipped build shows them.
class ChildProgram
{
public:
    enum class Build { Test, Shipped };

    ChildProgram();

    bool isReady() const { return m_ready; }
    QString appFolder() const;
    QString homeFolder() const;
    QString runtimeFolder() const;
    QString messageLogPath() const;
    // The child's per-user data folder (XDG_DATA_HOME), where its database lives.
    QString dataHome() const;
    QProcessEnvironment environment() const;

    QString programPath(Build build = Build::Test) const;
    // Starts a new copy of the program (in its own folder unless another working directory is given);
    // the caller owns the process.
    // changes: environment variables set differently for this copy; arguments: its command line.
    std::unique_ptr<QProcess> start(Build build = Build::Test, const QString& workingDirectory = QString(),
        const QProcessEnvironment& changes = QProcessEnvironment(), const QStringList& arguments = {}) const;
    // Every message box the children showed, as "title<TAB>text" lines.
    QStringList messages() const;
    // Writes the configuration file of the copy (replacing it).
    void writeConfig(const QByteArray& content) const;
    // The single-instance lock file, in the data folder.
    QString lockFilePath() const;
    // The PID recorded in the single-instance lock file, 0 when there is none.
    qint64 lockHolder() const;

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};
