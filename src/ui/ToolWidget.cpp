/*
 * Lays out the row of tiles with the contact label and chat link, and opens a dialog when a tile
 * is clicked. The constructor reads the configuration values once and keeps the entry list. A
 * click then sends its position through slotTurnPage, which looks up the entry in that list and
 * has createDialog make the matching dialog. The chat link takes a separate path through
 * slotQQLinkClick to ChatLink.
 */
#include "ui/ToolWidget.h"

#include "config/ConfigValues.h"
#include "ui/AboutUsDialog.h"
#include "ui/CDailiDlg.h"
#include "ui/CJiangX.h"
#include "ui/CSoftExplainDlg.h"
#include "ui/CSoftSetDlg.h"
#include "ui/CSoftZiXunDlg.h"
#include "ui/CToolButton.h"
#include "ui/ChatLink.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ToolWidget::ToolWidget(QWidget* parent) : QWidget(parent)
{
    m_contactLabel = new QLabel(
        QStringLiteral("<font color='white' size=4><B>客服QQ:%1</B></font>").arg(G_CONTACT_QQ.toHtmlEscaped()), this);

    // The link goes through slotQQLinkClick only: opening it here as well would bypass the
    // address check and open the page twice.
    m_chatLabel = new QLabel(ChatLink::iconHtml(G_QQ_CHAT_URL), this);
    // The label emits linkActivated only for a link in rich text that the mouse may reach, so the
    // connection below depends on both settings.
    m_chatLabel->setTextFormat(Qt::RichText);
    m_chatLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_chatLabel->setOpenExternalLinks(false);
    connect(m_chatLabel, &QLabel::linkActivated, this, &ToolWidget::slotQQLinkClick);

    auto* contactLayout = new QHBoxLayout;
    contactLayout->addWidget(m_contactLabel);
    contactLayout->addWidget(m_chatLabel);

    auto* barLayout = new QHBoxLayout;
    // Kept as a member because slotTurnPage indexes it later; a change of G_DAILI after this point
    // does not alter the bar or its routing.
    m_entries = ToolEntries::entries(G_DAILI);
    for (int i = 0; i < m_entries.size(); ++i) {
        auto* button = new CToolButton(m_entries.at(i).iconPath, this, 70);
        const QString position = QString::number(i);
        // The position is captured by value, since the local string is gone by the time a click
        // arrives.
        connect(button, &CToolButton::myToolClicked, this, [this, position] { slotTurnPage(position); });
        barLayout->addWidget(button, 0, Qt::AlignTop);
        m_buttons << button;
    }
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setText(ToolEntries::captionHtml(m_entries.at(i).caption));

    auto* emptyLayout = new QVBoxLayout;
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addStretch();
    barLayout->addLayout(emptyLayout);
    for (int i = 0; i < 4; ++i)
        barLayout->addStretch();
    barLayout->addLayout(contactLayout);
    barLayout->addStretch();
    barLayout->addStretch();
    barLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(barLayout);
    setFixedHeight(70);
}

void ToolWidget::slotTurnPage(const QString& position)
{
    ToolEntries::Entry entry;
    if (!ToolEntries::entryAt(m_entries, position, &entry))
        return;
    QDialog* dialog = createDialog(entry.dialog);
    // An empty title must be skipped here, or it would overwrite the one the dialog gave itself.
    if (!entry.windowTitle.isEmpty())
        dialog->setWindowTitle(entry.windowTitle);
    // show() returns at once, so the bar stays usable while the dialog is open.
    dialog->show();
}

void ToolWidget::slotQQLinkClick(const QString&)
{
    qDebug() << "slotQQLinkClick";
    ChatLink::open();
}

QDialog* ToolWidget::createDialog(ToolEntries::Dialog dialog)
{
    switch (dialog) {
    case ToolEntries::Dialog::Explain:
        return new CSoftExplainDlg(this);
    case ToolEntries::Dialog::ZiXun:
        return new CSoftZiXunDlg(this);
    case ToolEntries::Dialog::Daili:
        return new CDailiDlg(this);
    case ToolEntries::Dialog::Settings:
        return new CSoftSetDlg(this);
    case ToolEntries::Dialog::Jiang:
        return new CJiangX(this);
    case ToolEntries::Dialog::About:
        break;
    }
    // About leaves the switch and ends here, as would a value without a case, so the result is
    // never null and slotTurnPage can use it unchecked.
    return new AboutUsDialog(this);
}
