#pragma once

#include <QList>
#include <QString>

class WebBrowserClick;

// Drivers of the logged-in account (at most one; not owned) and the logged-in flag.
extern QList<WebBrowserClick*> G_LOGIN_BROWSERS;
extern bool G_LOGGED_IN;
// The account the drivers of G_LOGIN_BROWSERS are logged in with (empty when unknown).
extern QString G_LOGIN_ACCOUNT;
