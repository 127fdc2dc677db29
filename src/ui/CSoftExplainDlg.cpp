#include "ui/CSoftExplainDlg.h"

#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "ui/HtmlContent.h"

#include <QIcon>
#include <QTextBrowser>

CSoftExplainDlg::CSoftExplainDlg(QWidget* parent) : QDialog(parent)
{
    setFixedSize(546, 188);
    setWindowIcon(QIcon(QStringLiteral("icon/title/explain.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 255, 255, 255);

    m_browser = HtmlContent::fillDialog(this, QStringLiteral("explain"));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CSoftExplainDlg::anchorClickedSlot);
}

void CSoftExplainDlg::anchorClickedSlot(const QUrl& url)
{
    ExternalLinks::open(url);
}
