#include "ui/CToolButton.h"

#include "ui/MyLabel.h"

#include <QBitmap>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
constexpr int kHoverAlpha = 120;
constexpr int kPressedAlpha = 180;
} // namespace

CToolButton::CToolButton(const QString& iconPath, QWidget* parent, int height)
    : QWidget(parent), m_iconLabel(new QLabel(this)), m_captionLabel(new MyLabel(this)), m_height(height)
{
    // A missing image leaves an empty, zero-sized icon; the caption still works.
    const QPixmap pixmap(iconPath);
    m_iconLabel->setPixmap(pixmap);
    m_iconLabel->setFixedSize(pixmap.size());

    connect(m_captionLabel, &MyLabel::clicked, this, [this] {
        // The caption keeps the release for itself, so the tile shows the hover tint here.
        setBackgroundAlpha(kHoverAlpha);
        emit myToolClicked();
    });

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_captionLabel, 0, Qt::AlignHCenter);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    setLayout(layout);

    setBackgroundAlpha(0);
    setAutoFillBackground(true);
    setFixedHeight(m_height);
    setMouseTracking(true);
}

void CToolButton::setText(const QString& caption)
{
    m_captionLabel->setText(caption);
}

void CToolButton::setBackgroundAlpha(int alpha)
{
    m_alpha = alpha;
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(255, 193, 37, alpha)));
    setPalette(pal);
}

void CToolButton::enterEvent(QEnterEvent*)
{
    setBackgroundAlpha(kHoverAlpha);
}

void CToolButton::leaveEvent(QEvent*)
{
    setBackgroundAlpha(0);
}

void CToolButton::mousePressEvent(QMouseEvent*)
{
    setBackgroundAlpha(kPressedAlpha);
}

void CToolButton::mouseReleaseEvent(QMouseEvent*)
{
    setBackgroundAlpha(kHoverAlpha);
    emit myToolClicked();
}

void CToolButton::paintEvent(QPaintEvent*)
{
    // Rounded corners: only the mask is drawn; the tint comes from the palette.
    QBitmap mask(size());
    mask.fill(Qt::white);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(mask.rect(), 5, 5, Qt::AbsoluteSize);
    painter.end();
    setMask(mask);
}
