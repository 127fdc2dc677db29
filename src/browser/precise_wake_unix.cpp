#include "browser/PreciseWake.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

// A timer file descriptor becomes readable at its expiry to the microsecond, and the event loop's
// poll wakes for it at once, whatever whole-millisecond timeout it was given.
PreciseWake::PreciseWake(int ms, std::function<void()> fire, QObject* parent) : QObject(parent), m_fire(std::move(fire))
{
    if (ms <= 0) {
        startFallbackTimer(0);
        return;
    }
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec expiry {};
    expiry.it_value.tv_sec = ms / 1000;
    expiry.it_value.tv_nsec = long(ms % 1000) * 1000000L;
    if (m_fd < 0 || ::timerfd_settime(m_fd, 0, &expiry, nullptr) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        startFallbackTimer(ms);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
        m_notifier->setEnabled(false);
        ring();
    });
}

PreciseWake::~PreciseWake()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}
