#include "support/EventWait.h"

#include "browser/PreciseWake.h"

#include <QElapsedTimer>
#include <QEventLoop>

namespace EventWait {

End waitFor(int ms, const std::function<QMetaObject::Connection(std::function<void()>)>& connectWake,
    const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return End::TimedOut;
        QEventLoop loop;
        bool woken = false;
        bool timedOut = false;
        const PreciseWake deadline(int(left), [&] {
            timedOut = true;
            loop.quit();
        });
        QMetaObject::Connection wake;
        if (connectWake) {
            wake = connectWake([&] {
                woken = true;
                loop.quit();
            });
        }
        loop.exec();
        QObject::disconnect(wake);
        if (woken) {
            if (done && done())
                return End::Done;
            continue;
        }
        if (timedOut)
            return End::TimedOut;
        // Neither our timer nor the wake-up ended the loop: the application is quitting.
        return End::Interrupted;
    }
}

bool sleep(int ms)
{
    return waitFor(ms, nullptr, nullptr) != End::Interrupted;
}

} // namespace EventWait
