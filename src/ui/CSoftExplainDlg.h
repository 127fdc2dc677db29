#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

// The usage explanation, read from the HTML file "explain" beside the executable.
class CSoftExplainDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftExplainDlg(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }

public slots:
    // Opens http and https links in the system browser; the dialog's own page does not change.
    void anchorClickedSlot(const QUrl& url);

private:
    QTextBrowser* m_browser = nullptr;
};
