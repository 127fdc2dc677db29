#pragma once

class QCoreApplication;

// Dates, numbers and the names Qt takes from the locale (file types, day and month names) in
// Chinese whatever the desktop's language: the program speaks Chinese only. Call before any window.
void setChineseLocale();

// Qt's own texts (dialog buttons such as Yes/No, OK/Cancel, context menus) in Chinese: loads Qt's
// zh_CN catalogue from Qt's translation folder, or from "translations" beside the executable, and
// mends the few file-dialog words that catalogue lacks or says oddly.
// False, with a log line, when none was found; the program then shows Qt's English texts.
bool installQtTranslations(QCoreApplication& app);
