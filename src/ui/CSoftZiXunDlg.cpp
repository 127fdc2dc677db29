#include "ui/CSoftZiXunDlg.h"

#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "ui/ChatLink.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSoftZiXunDlg::CSoftZiXunDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowIcon(QIcon(QStringLiteral("icon/title/zixun.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 255, 255, 255);

    m_contactLabel = new QLabel(QStringLiteral("<font size=4>客服QQ:%1 ").arg(G_CONTACT_QQ.toHtmlEscaped())
            + ChatLink::iconHtml(G_QQ_CHAT_URL) + QStringLiteral("</font>"),
        this);
    m_contactLabel->setTextFormat(Qt::RichText);
    m_contactLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_contactLabel->setOpenExternalLinks(false);
    connect(m_contactLabel, &QLabel::linkActivated, this, &CSoftZiXunDlg::slotQQLinkClick);

    auto* closeButton = new QPushButton(QStringLiteral("确定"), this);
    G_COMMON->setupOkButton(closeButton, QSize(75, 25));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::hide);

    // One line of contact and its button: the dialog takes their size, not a window's worth of white.
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(30, 24, 30, 16);
    layout->setSpacing(18);
    layout->addWidget(m_contactLabel, 0, Qt::AlignCenter);
    layout->addWidget(closeButton, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(layout);
}

void CSoftZiXunDlg::slotQQLinkClick(const QString&)
{
    qDebug() << "slotQQLinkClick";
    ChatLink::open();
}
