#pragma once

// Memory of this process and of the web engine's helpers below it, read from /proc (Linux).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace ProcessMemory {

// Sum of the named fields (kB) in a smaps_rollup file.
inline qint64 rollupKb(qint64 pid, const QList<QByteArray>& prefixes)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        for (const QByteArray& prefix : prefixes) {
            if (line.startsWith(prefix))
                total += line.mid(prefix.size()).simplified().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// This process and all of its descendants.
inline std::vector<qint64> processTree()
{
    std::vector<std::pair<qint64, qint64>> all; // pid, parent
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            all.emplace_back(pid, fields.at(1).toLongLong());
    }
    std::vector<qint64> family {qint64(getpid())};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [pid, parent] : all) {
            if (std::find(family.begin(), family.end(), parent) != family.end()
                && std::find(family.begin(), family.end(), pid) == family.end()) {
                family.push_back(pid);
                grown = true;
            }
        }
    }
    return family;
}

inline qint64 treePssKb()
{
    qint64 total = 0;
    for (qint64 pid : processTree())
        total += rollupKb(pid, {"Pss:"});
    return total;
}

// The private memory of the tree (Private_Clean + Private_Dirty): unlike the PSS it does not depend
// on how many other processes of the machine map the same libraries.
inline qint64 treePrivateKb()
{
    qint64 total = 0;
    for (qint64 pid : processTree())
        total += rollupKb(pid, {"Private_Clean:", "Private_Dirty:"});
    return total;
}

inline QByteArray commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// Web engine renderers below this process. The engine forks them from its zygote, whose command
// line they keep: a zygote's child that is a zygote by its command line is a renderer.
inline int renderers()
{
    int count = 0;
    for (qint64 pid : processTree()) {
        const QByteArray line = commandLine(pid);
        if (line.contains("--type=renderer")
            || (line.contains("--type=zygote") && commandLine(parentOf(pid)).contains("--type=zygote")))
            ++count;
    }
    return count;
}

} // namespace ProcessMemory
