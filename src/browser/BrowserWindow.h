#pragma once

#include <QWebEngineView>

// The top-level window that shows a driver's page. A close request is refused and the window is
// minimised instead, so the user cannot destroy a browser a driver still uses; its owner deletes it.
class BrowserWindow : public QWebEngineView
{
    Q_OBJECT

public:
    BrowserWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};
