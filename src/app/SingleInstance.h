#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy per user. Uses a lock file named after the key in the user's runtime folder,
// so a copy that died (killed, crashed, ended at once) or a lock file left empty, unreadable or
// written on another host never locks the next start out; only a live holder wins.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& key);
    ~SingleInstance();

    // True when this process now holds the instance; false when another live copy holds it
    // or the lock could not be made (error() tells which).
    bool acquire();
    bool otherInstanceRuns() const { return m_otherRuns; }
    QString lockFilePath() const;

private:
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    bool m_otherRuns = false;
};
