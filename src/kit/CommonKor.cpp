#include "kit/CommonKor.h"

#include "kit/AppPaths.h"
#include "kit/MessageBoxes.h"
#include "kit/Platform.h"

#include <QPalette>
#include <QWidget>

CommonKor* G_COMMON = nullptr;

CommonKor::CommonKor(QObject* parent) : QObject(parent)
{
    // G_COMMON is null until this runs, so the object must be built before any code uses the
    // pointer.
    G_COMMON = this;
}

CommonKor::~CommonKor()
{
    if (G_COMMON == this)
        G_COMMON = nullptr;
}

int CommonKor::showMessageBox(const QString& title, const QString& text, QWidget* parent)
{
    return MessageBoxes::information(title, text, parent);
}

void CommonKor::setBackgroundColor(QWidget* widget, int red, int green, int blue)
{
    // Changes a copy of the widget's own palette, so the other colour roles keep their values.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(red, green, blue));
    widget->setPalette(palette);
}

bool CommonKor::openAppFolderAccess()
{
    return Platform::openAppFolderAccess(AppPaths::appFolder());
}

void CommonKor::setupOkButton(QWidget* widget, const QSize& size)
{
    widget->setFixedSize(size);
    widget->setObjectName(QStringLiteral("okButton"));
    widget->setCursor(Qt::PointingHandCursor);
    widget->setFocusPolicy(Qt::NoFocus);
}

namespace {
CommonKor::ConfigLoader g_configLoader = nullptr;
}

void CommonKor::setConfigLoader(ConfigLoader loader)
{
    g_configLoader = loader;
}

void CommonKor::loadConfig()
{
    if (g_configLoader)
        g_configLoader(this);
}
