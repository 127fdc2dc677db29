#pragma once

#include <QList>

class WebBrowserClick;

// Drivers of the logged-in account (at most one; not owned) and the logged-in flag.
extern QList<WebBrowserClick*> G_LOGIN_BROWSERS;
extern bool G_LOGGED_IN;
