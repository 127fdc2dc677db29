#include "ui/WindowPlacement.h"

#include "kit/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSize>
#include <QWidget>

namespace {

const char* const kKey = "window/geometry";

// Beside the configuration file, which it leaves alone: the window is moved far more often than
// anything there changes.
QString placementFile()
{
    return QFileInfo(AppPaths::configFilePath()).dir().filePath(QStringLiteral("window.ini"));
}

} // namespace

namespace WindowPlacement {

void restore(QWidget* window, const QSize& defaultSize)
{
    const QByteArray kept = QSettings(placementFile(), QSettings::IniFormat).value(QLatin1String(kKey)).toByteArray();
    if (kept.isEmpty() || !window->restoreGeometry(kept))
        window->resize(defaultSize);
}

void save(const QWidget* window)
{
    QSettings(placementFile(), QSettings::IniFormat).setValue(QLatin1String(kKey), window->saveGeometry());
}

} // namespace WindowPlacement
