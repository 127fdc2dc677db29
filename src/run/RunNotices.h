#pragma once

#include <QString>

// Which grab events the user hears about outside the window, and how they read. Nothing is sent
// while notices are switched off (main/notify 0).
namespace RunNotices {

// Product states that mean the product was won.
bool isSuccessState(const QString& productState);

// An apply whose product state is a success state: a notice with the product's title. True when sent.
bool applied(const QString& tab, const QString& title, const QString& productState);
// A run that has waited for the site for a long time; `text` says since when and why. True when sent.
bool siteUnreachable(const QString& tab, const QString& text);
// A run that holds because the product pages have no apply button any more. True when sent.
bool siteChanged(const QString& tab, const QString& text);
// A run that ended without the user pausing it. True when sent.
bool runEndedByItself(const QString& tab, const QString& reason);
// A daily start that could not happen, and why. True when sent.
bool scheduledStartFailed(const QString& tab, const QString& why);
// A one-shot timed start that could not happen, and why. True when sent.
bool timedStartFailed(const QString& tab, const QString& why);

} // namespace RunNotices
