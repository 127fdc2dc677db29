/*
 * Fills the dialog through HtmlContent::fillDialog, which hands back the text browser, and passes
 * each link clicked there on to ExternalLinks::open.
 */
#include "ui/CSoftExplainDlg.h"

#include "kit/ExternalLinks.h"
#include "ui/HtmlContent.h"

#include <QTextBrowser>

CSoftExplainDlg::CSoftExplainDlg(QWidget* parent) : QDialog(parent)
{
    m_browser = HtmlContent::fillDialog(this, QSize(546, 188), QStringLiteral("icon/title/explain.ico"),
                                        QStringLiteral("explain"));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CSoftExplainDlg::anchorClickedSlot);
}

void CSoftExplainDlg::anchorClickedSlot(const QUrl& url)
{
    ExternalLinks::open(url);
}
