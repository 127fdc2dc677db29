#pragma once

class QCoreApplication;

// Qt's own texts (dialog buttons such as Yes/No, OK/Cancel, context menus) in Chinese: loads Qt's
// zh_CN catalogue from Qt's translation folder, or from "translations" beside the executable.
// False, with a log line, when none was found; the program then shows Qt's English texts.
bool installQtTranslations(QCoreApplication& app);
