#include "ui/TitleWidget.h"

#include "kit/Platform.h"

#include <QHBoxLayout>
#include <QLabel>

// Placeholder until the frame widgets land.
TitleWidget::TitleWidget(QWidget* parent) : QWidget(parent), m_titleLabel(new QLabel(this))
{
    m_titleLabel->setStyleSheet("color:white;");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_titleLabel);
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
