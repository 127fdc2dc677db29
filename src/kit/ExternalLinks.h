#pragma once

#include <QUrl>
#include <functional>

// Opens web addresses in the system browser. Only http and https addresses are opened;
// anything else is ignored with a log line.
namespace ExternalLinks {

bool isWebAddress(const QUrl& url);
bool open(const QUrl& url);

// Tests replace the opener so that no real browser starts.
void setOpenerForTests(std::function<bool(const QUrl&)> opener);

} // namespace ExternalLinks
