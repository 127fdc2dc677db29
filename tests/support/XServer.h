#pragma once

// A private X server (Xvfb) for tests that run the program as a child on a real X server.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// A private X server (Xvfb) on the first free display number from 150 on.
class XServer
{
public:
    ~XServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start()
    {
        for (int display = 150; display < 200; ++display) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_process.setProcessChannelMode(QProcess::ForwardedChannels);
            m_process.start(QStringLiteral("Xvfb"),
                {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_process.waitForStarted(5000))
                return false;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 10000 && m_process.state() == QProcess::Running && !QFile::exists(socket))
                QTest::qWait(50);
            if (m_process.state() == QProcess::Running && QFile::exists(socket)) {
                m_display = QStringLiteral(":%1").arg(display);
                return true;
            }
            m_process.waitForFinished(2000); // that number was taken meanwhile: try the next one
        }
        return false;
    }

    QString display() const { return m_display; }

    // `env` for a Qt program shown on this server. In the sanitizer build the X11 client libraries
    // keep allocations to the end that cannot be told from ours (some come from modules unloaded
    // before the leak check, so no suppression can name them): such a child is not checked for
    // leaks. The program's own leaks are checked by the child-process tests without X.
    QProcessEnvironment programEnvironment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        return env;
    }

private:
    QProcess m_process;
    QString m_display;
};
