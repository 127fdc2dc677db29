#pragma once

// The set-up a benchmark of whole grab runs shares: the process's environment, a program folder
// with its configuration, links file and history, and a driver logged in on the demo site as the
// account's login. A benchmark is a program of its own (no QtTest), so these return false or
// nullptr and print why instead of failing a test.

#include "DemoSite.h"
#include "accounts/AccountSession.h"
#include "browser/WebBrowserClick.h"
#include "config/ConfigValues.h"
#include "history/ApplyHistory.h"
#include "kit/AppPaths.h"
#include "kit/AppServices.h"
#include "kit/CommonKor.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace RunBenchProgram {

// Before the application object: offscreen unless a platform was chosen, a quiet web engine.
inline void prepareProcess()
{
    Platform::prepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The program's folder in `folder`: no wait after a click, no pick-up mode, desktop notices on or
// off; an empty links file and the history beside it.
inline bool makeFolder(const QTemporaryDir& folder, bool notify)
{
    AppPaths::setAppFolderForTests(folder.path());
    QFile config(folder.filePath(QStringLiteral("tarvon.xdv")));
    const QByteArray text = QByteArray("[main]\nwaitsec=0\nenum_jianlou=0\nnotify=") + (notify ? "1" : "0") + "\n";
    if (!config.open(QIODevice::WriteOnly) || config.write(text) <= 0) {
        std::fprintf(stderr, "could not write the configuration\n");
        return false;
    }
    config.close();
    ConfigDefaults::reset();
    AppServices::adopt(new CommonKor);
    MessageBoxes::setTestMode(true);
    G_WAIT_SEC = 0;
    G_NOTIFY = notify ? 1 : 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(folder.filePath(QStringLiteral("links.db")));
        if (!db.open()) {
            std::fprintf(stderr, "could not open the links file\n");
            return false;
        }
        QSqlQuery(QStringLiteral("create table tbProduct(mid integer primary key autoincrement,murl vchar)"));
    }
    if (!ApplyHistory::instance()->open(ApplyHistory::pathBesideLinks())) {
        std::fprintf(stderr, "could not open the history\n");
        return false;
    }
    return true;
}

// Logs the demo account in with a driver of its own and hands it to the account's session; nullptr
// when the login failed. The login's answer comes through the event loop.
inline WebBrowserClick* logIn(const DemoSite& site)
{
    auto* driver = new WebBrowserClick;
    bool loggedIn = false;
    QObject::connect(driver, &WebBrowserClick::sigLoginSucess, [&] { loggedIn = true; });
    driver->setLoginUrl(site.loginUrl());
    {
        QEventLoop answered;
        QObject::connect(driver, &WebBrowserClick::sigLoginSucess, &answered, &QEventLoop::quit);
        QObject::connect(driver, &WebBrowserClick::sigLoginFail, &answered, &QEventLoop::quit);
        QTimer::singleShot(60000, &answered, &QEventLoop::quit);
        driver->login(QStringLiteral("demo"), QStringLiteral("demo123"));
        if (!loggedIn)
            answered.exec();
    }
    if (!loggedIn) {
        std::fprintf(stderr, "login failed\n");
        return nullptr;
    }
    AccountSession::instance()->adoptDrivers({driver}, QStringLiteral("demo"));
    return driver;
}

} // namespace RunBenchProgram
