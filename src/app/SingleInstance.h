#pragma once

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running copy per user's data. Uses a lock file named after the key in the data folder, so
// two copies that share the data (and the browser profiles in it) exclude each other also when
// their runtime folders differ (another login session, another XDG_RUNTIME_DIR). A copy that died
// (killed, crashed, ended at once) or a lock file left empty, unreadable or written on another host
// never locks the next start out; only a live holder wins. The lock itself is the system's and goes
// with its process (a flock on Unix, Qt's lock file on Windows); the file names the holder's PID.
//
// The holder also listens on a local socket beside the lock (the user's only), so that a later
// start, which leaves at once, can ask it to show its window, hidden in the tray or not.
class SingleInstance
{
public:
    // folder: where the lock file lives (made when missing, readable by the user only); empty:
    // the runtime folder.
    SingleInstance(const QString& key, const QString& folder);
    ~SingleInstance();

    // True when this process now holds the instance (and listens for later starts); false when
    // another live copy holds it or the lock could not be made (error() tells which).
    bool acquire();
    bool otherInstanceRuns() const { return m_otherRuns; }
    QString lockFilePath() const;
    // The local socket's name: a path beside the lock file on Unix, a pipe name on Windows.
    QString serverName() const;

    // The holder: `show` is called, in the event loop, each time a later start asks for the window.
    // A call that came before the handler was set (the window was still being built) is kept for it.
    void setShowHandler(std::function<void()> show);
    // A later start: asks the holder to show its window; true when the holder said it did.
    bool askHolderToShow();

private:
    bool lock(); // the platform's lock
    void listen();
    void answer(QLocalSocket* socket);
    // Whether the process at the other end of an accepted connection runs as this user.
    static bool peerIsThisUser(QLocalSocket* socket);

    QString m_key;
    QString m_folder;
    struct Holder; // the platform's lock, held while this process runs
    std::unique_ptr<Holder> m_holder;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_show;
    bool m_showAsked = false;
    bool m_otherRuns = false;
};
