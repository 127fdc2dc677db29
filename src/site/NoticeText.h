#pragma once

#include <QString>

// What a notice may carry of a text the site wrote (a product's title, a caption): one line without
// control or bidirectional formatting characters, which would break the notice's layout or make it
// read other than it is, and no longer than a notice shows.
namespace NoticeText {

// A product title is well under 60 characters; a notice shows two or three lines of about 40.
constexpr int kMaxChars = 100;

// Control characters and line breaks become blanks, runs of blanks one, bidirectional controls go;
// cut to `maxChars` characters with "…" at the end. Surrogate pairs are never split.
QString clean(const QString& text, int maxChars = kMaxChars);

} // namespace NoticeText
