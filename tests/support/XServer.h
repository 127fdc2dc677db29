#pragma once

// A private X server (Xvfb) for tests that run the program as a child on a real X server.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// A private X server (Xvfb) on a free display number.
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

    // Xvfb picks a free display itself and writes its number once it accepts clients, so tests
    // started side by side never race for the same number.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // Without it the server starts over whenever its last client leaves, and a program
                // started in that moment cannot connect.
                QStringLiteral("-noreset")});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && m_process.state() == QProcess::Running && !m_process.canReadLine())
            m_process.waitForReadyRead(100);
        bool ok = false;
        const int display = m_process.readLine().trimmed().toInt(&ok);
        if (!ok || m_process.state() != QProcess::Running)
            return false;
        m_display = QStringLiteral(":%1").arg(display);
        return true;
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
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        return env;
    }

private:
    QProcess m_process;
    QString m_display;
};
