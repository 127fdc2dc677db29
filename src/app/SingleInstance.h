#pragma once

#include <QString>
#include <memory>

// One running copy per user's data. Uses a lock file named after the key in the data folder, so
// two copies that share the data (and the browser profiles in it) exclude each other also when
// their runtime folders differ (another login session, another XDG_RUNTIME_DIR). A copy that died
// (killed, crashed, ended at once) or a lock file left empty, unreadable or written on another host
// never locks the next start out; only a live holder wins. The lock itself is the system's and goes
// with its process (a flock on Unix, Qt's lock file on Windows); the file names the holder's PID.
class SingleInstance
{
public:
    // folder: where the lock file lives (made when missing, readable by the user only); empty:
    // the runtime folder.
    SingleInstance(const QString& key, const QString& folder);
    ~SingleInstance();

    // True when this process now holds the instance; false when another live copy holds it
    // or the lock could not be made (error() tells which).
    bool acquire();
    bool otherInstanceRuns() const { return m_otherRuns; }
    QString lockFilePath() const;

private:
    QString m_key;
    QString m_folder;
    struct Holder; // the platform's lock, held while this process runs
    std::unique_ptr<Holder> m_holder;
    bool m_otherRuns = false;
};
