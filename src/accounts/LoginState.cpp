/*
 * Defines the program-wide login state, which starts empty and logged out.
 */
#include "accounts/LoginState.h"

QList<WebBrowserClick*> G_LOGIN_BROWSERS;
bool G_LOGGED_IN = false;
QString G_LOGIN_ACCOUNT;
