#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

// The agent-cooperation page, read from the HTML file "daili" beside the executable.
class CDailiDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CDailiDlg(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }

public slots:
    // Opens http and https links in the system browser; the dialog's own page does not change.
    void anchorClickedSlot(const QUrl& url);

private:
    QTextBrowser* m_browser = nullptr;
};
