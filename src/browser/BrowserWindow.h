#pragma once

#include <QWebEngineView>

// The top-level window that shows a driver's page. A close request is refused and the window is
// hidden instead, so the user cannot destroy a browser a driver still uses; its owner deletes it.
// Hidden, not minimised: the user closed it to stop watching, and the minimised window came back,
// maximised as it had been, while the run's applies loaded into it.
class BrowserWindow : public QWebEngineView
{
    Q_OBJECT

public:
    BrowserWindow();

    // The user closed the window since it was last shown.
    bool closedByUser() const { return m_closedByUser; }
    void setClosedByUser(bool closed) { m_closedByUser = closed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closedByUser = false;
};
