/*
 * Fills the dialog with an HTML page through HtmlContent::fillDialog and keeps the returned
 * browser, whose clicked links go on to ExternalLinks::open.
 */
#include "ui/CDailiDlg.h"

#include "kit/ExternalLinks.h"
#include "ui/HtmlContent.h"

#include <QTextBrowser>

CDailiDlg::CDailiDlg(QWidget* parent) : QDialog(parent)
{
    m_browser = HtmlContent::fillDialog(this, QSize(424, 340), QStringLiteral("icon/title/daili.ico"),
                                        QStringLiteral("daili"));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CDailiDlg::anchorClickedSlot);
}

void CDailiDlg::anchorClickedSlot(const QUrl& url)
{
    ExternalLinks::open(url);
}
