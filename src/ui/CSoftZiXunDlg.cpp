/*
 * Builds a fixed-size dialog around one rich-text label and passes a click on the label's link to
 * ChatLink::open().
 */
#include "ui/CSoftZiXunDlg.h"

#include "config/ConfigValues.h"
#include "kit/CommonKor.h"
#include "ui/ChatLink.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

CSoftZiXunDlg::CSoftZiXunDlg(QWidget* parent) : QDialog(parent)
{
    setFixedSize(620, 330);
    setWindowIcon(QIcon(QStringLiteral("icon/title/zixun.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 255, 255, 255);

    // Number and address are both HTML-escaped, so an & or < in either cannot break the markup.
    // The icon is appended after arg() has run, so a sequence such as %20 in the address is not
    // taken for a placeholder.
    m_contactLabel = new QLabel(QStringLiteral("<font size=4>客服QQ:%1 ").arg(G_CONTACT_QQ.toHtmlEscaped())
                                    + ChatLink::iconHtml(G_QQ_CHAT_URL) + QStringLiteral("</font>"),
                                this);
    m_contactLabel->setTextFormat(Qt::RichText);
    m_contactLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // QLabel emits linkActivated only while it does not open links itself.
    m_contactLabel->setOpenExternalLinks(false);
    connect(m_contactLabel, &QLabel::linkActivated, this, &CSoftZiXunDlg::slotQQLinkClick);

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_contactLabel, 0, Qt::AlignCenter);
    setLayout(layout);
}

void CSoftZiXunDlg::slotQQLinkClick(const QString&)
{
    qDebug() << "slotQQLinkClick";
    ChatLink::open();
}
