/*
 * Lays out a title label and three image buttons and turns their clicks into signals, without
 * touching the window itself. Whoever uses the bar must act on the signals and call
 * setMaximizedLook() after the window changes, or the middle button keeps its old picture.
 */
#include "ui/TitleWidget.h"

#include "kit/AppPaths.h"
#include "ui/PushButton2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QString sysButtonPicture(const char* name)
{
    // The suffix is left off because PushButton2 appends the state to this path: "min" becomes
    // "min_hover" under the mouse.
    return AppPaths::appFolder() + QStringLiteral("/icon/sysButton/") + QLatin1String(name);
}

} // namespace

TitleWidget::TitleWidget(QWidget* parent)
    : QWidget(parent)
    , m_minButton(new PushButton2(this))
    , m_maxButton(new PushButton2(this))
    , m_closeButton(new PushButton2(this))
{
    connect(m_minButton, &PushButton2::clicked, this, &TitleWidget::sigShowMin);
    connect(m_maxButton, &PushButton2::clicked, this, &TitleWidget::sigShowMaxRestore);
    connect(m_closeButton, &PushButton2::clicked, this, &TitleWidget::sigClose);

    m_minButton->loadPixmap(sysButtonPicture("min"));
    m_closeButton->loadPixmap(sysButtonPicture("close"));
    m_minButton->setToolTip(QStringLiteral("最小化"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    // The middle button gets its first picture, size and tooltip here, for a window that is not
    // maximised.
    setMaximizedLook(false);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setStyleSheet(QStringLiteral("color:white;"));

    auto* titleLayout = new QHBoxLayout;
    titleLayout->addWidget(m_titleLabel, 0, Qt::AlignRight);
    // Takes up the spare width, which keeps the buttons at the right edge.
    titleLayout->addStretch();
    titleLayout->addWidget(m_minButton, 0, Qt::AlignTop);
    titleLayout->addWidget(m_maxButton, 0, Qt::AlignTop);
    titleLayout->addWidget(m_closeButton, 0, Qt::AlignTop);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(12, 0, 5, 0);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->addLayout(titleLayout);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mainLayout);
    setFixedHeight(20);
}

void TitleWidget::setTitleText(const QString& text)
{
    m_titleLabel->setText(text);
}

void TitleWidget::setMaximizedLook(bool maximized)
{
    m_maxButton->loadPixmap(sysButtonPicture(maximized ? "restore" : "max"));
    m_maxButton->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    // loadPixmap() only stores the name and fixes the size. When both pictures are equally large,
    // nothing else here would ask for a repaint.
    m_maxButton->update();
}

void TitleWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit sigShowMaxRestore();
}
