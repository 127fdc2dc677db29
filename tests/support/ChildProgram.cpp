/*
 * Builds a temporary folder tree with a private copy of the program and starts child processes in
 * it. The constructor fills the tree, environment() points the child's home, data and runtime
 * variables into it, and start() combines the two. What the children leave behind is read back
 * from files by messages() and lockHolder(). Check isReady() before start(), because the
 * constructor reports failure in no other way.
 */
#include "support/ChildProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Copies the tree with its subfolders, empty ones included, and gives up at the first file that
// cannot be copied. What was copied until then stays in the target.
bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Keeps the path below the source folder: from "/x/bin", the file "/x/bin/lib/a" gives
        // "/lib/a", which is added to the target. The source path must therefore not end in a
        // slash.
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

ChildProgram::ChildProgram()
{
    const QString bin = qEnvironmentVariable("KORVEL_BIN_DIR");
    // Returning here leaves m_ready false, and none of the folders is created.
    if (bin.isEmpty() || !m_dir.isValid())
        return;
    // The test build of the program sits beside the shipped one, so both find the same files.
    const QString testProgram = qEnvironmentVariable("KORVEL_TEST_PROGRAM");
    // The order matters: copyFolder creates the app folder that the test program is then copied
    // into. QFile::copy does not overwrite, so a korvel-test already in the source folder would
    // leave m_ready false.
    m_ready
        = copyFolder(bin, appFolder()) && !testProgram.isEmpty() && QFile::copy(testProgram, programPath(Build::Test));
    QDir().mkpath(runtimeFolder());
    // A runtime folder has to be accessible to its owner alone; Qt complains about one with wider
    // permissions.
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
}

QString ChildProgram::appFolder() const
{
    return m_dir.path() + QStringLiteral("/app");
}

QString ChildProgram::homeFolder() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString ChildProgram::runtimeFolder() const
{
    return m_dir.path() + QStringLiteral("/run");
}

QString ChildProgram::dataHome() const
{
    return m_dir.path() + QStringLiteral("/home/.local/share");
}

QString ChildProgram::messageLogPath() const
{
    return m_dir.path() + QStringLiteral("/messages.txt");
}

QProcessEnvironment ChildProgram::environment() const
{
    // Starts from the test's own environment, so the child keeps things such as the search path;
    // the variables set below replace inherited ones.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.path() + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("KORVEL_MESSAGE_LOG"), messageLogPath());
    // A platform that is already set is kept, so the children can also run on a real display.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QString ChildProgram::programPath(Build build) const
{
    return appFolder() + (build == Build::Test ? QStringLiteral("/korvel-test") : QStringLiteral("/korvel"));
}

std::unique_ptr<QProcess> ChildProgram::start(Build build, const QString& workingDirectory,
    const QProcessEnvironment& changes, const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    // Applied last, so the caller's values win over those of environment(). A variable can be
    // changed this way but not removed.
    for (const QString& name : changes.keys())
        env.insert(name, changes.value(name));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workingDirectory.isEmpty() ? appFolder() : workingDirectory);
    // The child's error output goes straight to that of the test, while its standard output can
    // still be read from the QProcess.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Does not wait for the child to be running. The caller has to keep the returned pointer,
    // because destroying a QProcess kills its process.
    process->start(programPath(build), arguments);
    return process;
}

QStringList ChildProgram::messages() const
{
    QFile file(messageLogPath());
    // No log file yet means no message box so far, so the result is an empty list and not an
    // error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ChildProgram::writeConfig(const QByteArray& content) const
{
    QFile file(appFolder() + QStringLiteral("/tarvon.xdv"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QString ChildProgram::lockFilePath() const
{
    return dataHome() + QStringLiteral("/TarVon/tarvona.lock");
}

qint64 ChildProgram::lockHolder() const
{
    QFile file(lockFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The PID is on the first line: "1234" and a line break give 1234. Text that is not a number
    // gives 0, the same as a missing file.
    return file.readLine().trimmed().toLongLong();
}
