#pragma once

#include "ui/DropShadowWidget.h"

class QTabWidget;
class TitleWidget;
class ToolWidget;
class EnumQiangPage;
class ZiQiangPage;
class CLoginWeb;
class ApplyHistoryPage;

// The frameless main window. Its constructor runs the start-up sequence and builds the content.
class CShowMainWin : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit CShowMainWin(QWidget* parent = nullptr);

    TitleWidget* titleWidget() const { return m_titleWidget; }
    ToolWidget* toolWidget() const { return m_toolWidget; }
    QTabWidget* tabWidget() const { return m_tabWidget; }
    EnumQiangPage* enumPage() const { return m_enumPage; }
    ZiQiangPage* ziPage() const { return m_ziPage; }
    CLoginWeb* loginPanel() const { return m_loginPanel; }
    ApplyHistoryPage* historyPage() const { return m_historyPage; }

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();

    TitleWidget* m_titleWidget = nullptr;
    ToolWidget* m_toolWidget = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    EnumQiangPage* m_enumPage = nullptr;
    ZiQiangPage* m_ziPage = nullptr;
    CLoginWeb* m_loginPanel = nullptr;
    ApplyHistoryPage* m_historyPage = nullptr;
};
