#include "ui/CDailiDlg.h"

#include "kit/CommonKor.h"
#include "kit/ExternalLinks.h"
#include "ui/HtmlContent.h"

#include <QIcon>
#include <QTextBrowser>

CDailiDlg::CDailiDlg(QWidget* parent) : QDialog(parent)
{
    setFixedSize(424, 340);
    setWindowIcon(QIcon(QStringLiteral("icon/title/daili.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    G_COMMON->setBackgroundColor(this, 255, 255, 255);

    m_browser = HtmlContent::fillDialog(this, QStringLiteral("daili"));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CDailiDlg::anchorClickedSlot);
}

void CDailiDlg::anchorClickedSlot(const QUrl& url)
{
    ExternalLinks::open(url);
}
