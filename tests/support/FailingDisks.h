#pragma once

#include <QString>
#include <QTemporaryDir>

// Real disks that refuse writes, for tests of the texts a failed save shows: a read-only disk and a
// full one (tiny tmpfs mounts). Mounting needs root and a private mount namespace, which this
// process enters first so that the mounts vanish with it even after a crash. Where the machine
// allows neither, isReady() is false and reason() says why.
class FailingDisks
{
public:
    FailingDisks();
    ~FailingDisks();

    bool isReady() const { return m_ready; }
    QString reason() const { return m_reason; }
    // Folders on the two disks; the full one has room for a few kilobytes at most.
    QString readOnlyFolder() const;
    QString fullFolder() const;

private:
    bool mountTmpfs(const QString& folder, unsigned long flags);

    QTemporaryDir m_dir;
    bool m_ready = false;
    QString m_reason;
};

// While alive, the calling process works with the rights of an ordinary user (the "nobody"
// account) when it runs as root, since root may write into folders that refuse everyone else.
// The process's files must then be reachable by that user.
class OrdinaryUser
{
public:
    OrdinaryUser();
    ~OrdinaryUser();

    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool m_switched = false;
};
