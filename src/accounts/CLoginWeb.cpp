#include "accounts/CLoginWeb.h"

// Placeholder until the login panel lands.
CLoginWeb::CLoginWeb(QWidget* parent) : QWidget(parent) {}
