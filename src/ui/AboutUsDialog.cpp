/*
 * Builds the about box in its constructor, with the labels and icon above and the OK button below,
 * and takes its texts from the configured title and address. OK hides the dialog without deleting
 * it, so the same object can be shown again. The three mouse handlers only forward to m_dragger.
 */
#include "ui/AboutUsDialog.h"

#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AboutUsDialog::AboutUsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowIcon(QIcon(QStringLiteral("icon/title/about.ico")));
    // setWindowFlags replaces the whole set, so the new value starts from the current flags and
    // drops only the question-mark button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 254, 254, 254);
    setWindowTitle(G_SOFT_TITLE);

    const QString green = QStringLiteral("color:rgb(30,170,60);");
    m_titleLabel = new QLabel(this);
    m_infoLabel = new QLabel(this);
    m_versionLabel = new QLabel(this);
    m_urlLabel = new QLabel(this);
    for (QLabel* label : {m_titleLabel, m_infoLabel, m_versionLabel, m_urlLabel})
        label->setStyleSheet(green);

    // This is a copy; the new size and weight reach the label only through setFont.
    QFont titleFont = m_titleLabel->font(); // the default family
    titleFont.setPointSize(14);
    titleFont.setWeight(QFont::Bold);
    m_titleLabel->setFont(titleFont);
    QFont infoFont = m_infoLabel->font();
    infoFont.setBold(true);
    m_infoLabel->setFont(infoFont);
    m_infoLabel->setContentsMargins(0, 0, 0, 40);

    m_iconLabel = new QLabel(this);
    const QPixmap icon(QStringLiteral("icon/title/about.ico"));
    m_iconLabel->setPixmap(icon);
    // Keeps the layout from stretching the icon's label. If the image does not load, the pixmap is
    // null with size 0 by 0, and the label takes up no room.
    m_iconLabel->setFixedSize(icon.size());

    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    G_COMMON->setupOkButton(m_okButton, QSize(75, 25));
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::hide);

    auto* textLayout = new QVBoxLayout;
    textLayout->addWidget(m_titleLabel);
    textLayout->addWidget(m_infoLabel);
    textLayout->addWidget(m_versionLabel);
    textLayout->addWidget(m_urlLabel);
    // Takes the spare height, so the four labels stay together at the top.
    textLayout->addStretch();
    textLayout->setContentsMargins(0, 15, 0, 0);

    auto* topLayout = new QHBoxLayout;
    topLayout->addLayout(textLayout);
    topLayout->addWidget(m_iconLabel);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(40, 0, 20, 10);

    auto* bottomLayout = new QHBoxLayout;
    bottomLayout->addStretch();
    bottomLayout->addWidget(m_okButton);
    bottomLayout->setSpacing(0);
    bottomLayout->setContentsMargins(0, 0, 30, 20);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->addLayout(topLayout);
    mainLayout->addLayout(bottomLayout);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    // The layouts were created without a parent; addLayout and setLayout give them their owners,
    // so none is deleted by hand.
    setLayout(mainLayout);

    m_titleLabel->setText(G_SOFT_TITLE);
    m_infoLabel->setText(QStringLiteral("方便 快捷 人性化"));
    m_versionLabel->setText(versionText(G_SOFT_TITLE));
    // The address becomes part of the label's HTML, where a bare "&" or "<" would be read as
    // markup.
    const QString url = G_SOFT_URL.toHtmlEscaped();
    // One arg call fills both places of "%1", the link target and the visible text.
    m_urlLabel->setText(QStringLiteral("软件官网:<a href='%1'>%1</a>").arg(url));
    m_urlLabel->setTextFormat(Qt::RichText);
    // Links go through the one checked opener (http and https only), not straight to the desktop.
    m_urlLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With this off, the label emits linkActivated instead of opening the address itself, and the
    // handler below depends on that signal.
    m_urlLabel->setOpenExternalLinks(false);
    connect(m_urlLabel, &QLabel::linkActivated, this, [](const QString& link) {
        ExternalLinks::open(QUrl(link));
    });
}

QString AboutUsDialog::versionText(const QString& title)
{
    // A title "Tool V2.1" gives "程序版本:V2.1"; a small "v" does not count.
    const int at = title.indexOf(QLatin1Char('V'));
    return QStringLiteral("程序版本:%1").arg(at < 0 ? title : title.mid(at));
}

void AboutUsDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragger.press(this, event);
}

void AboutUsDialog::mouseReleaseEvent(QMouseEvent*)
{
    m_dragger.release();
}

void AboutUsDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.move(this, event);
}
