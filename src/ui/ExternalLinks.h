#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Every link the program hands to the system browser goes through here: only http and https
// addresses are opened, anything else is refused with a log line.
namespace ExternalLinks {

// True for an absolute http or https address with a host.
bool isOpenable(const QUrl& url);

// Opens the address in the system browser when it is openable; false when refused or not opened.
bool openExternalLink(const QUrl& url);

// Tests replace the opener so no real browser starts; an empty function restores the default.
using Opener = std::function<bool(const QUrl&)>;
void setOpenerForTests(Opener opener);

} // namespace ExternalLinks

namespace ExternalLinks {

// The chat icon as rich text: an anchor to the chat address around the image "qq.gif".
QString chatIconHtml(const QString& chatUrl);

} // namespace ExternalLinks
