#include "ui/TitleWidget.h"

#include "kit/AppPaths.h"
#include "kit/Platform.h"
#include "ui/PushButton2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TitleWidget::TitleWidget(QWidget* parent)
    : QWidget(parent), m_minButton(new PushButton2(this)), m_closeButton(new PushButton2(this))
{
    connect(m_minButton, &PushButton2::clicked, this, &TitleWidget::sigShowMin);
    connect(m_closeButton, &PushButton2::clicked, this, &TitleWidget::slotCloseApp);

    m_minButton->loadPixmap(AppPaths::appFolder() + QStringLiteral("/icon/sysButton/min"));
    m_closeButton->loadPixmap(AppPaths::appFolder() + QStringLiteral("/icon/sysButton/close"));
    m_minButton->setToolTip(QStringLiteral("最小化"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));

    m_titleLabel = new QLabel(this);
    m_titleLabel->setStyleSheet(QStringLiteral("color:white;"));

    auto* titleLayout = new QHBoxLayout;
    titleLayout->addWidget(m_titleLabel, 0, Qt::AlignRight);
    titleLayout->addStretch();
    titleLayout->addWidget(m_minButton, 0, Qt::AlignTop);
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

void TitleWidget::slotCloseApp()
{
    Platform::exitNow(-1);
}
