#pragma once

#include "site/ApplyOutcome.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class BoundedWait;
class BrowserControl;
class PageWait;
class PreciseWake;

// One apply in a browser: loads the product page without its pictures, media and fonts, finds the
// first element whose class is "btn-buy", reads its caption and clicks it in one script call, then
// holds 250 ms and the configured wait (G_WAIT_SEC + 1 rounds of 1000 ms when it is above 0), on
// timers. The outcome says what the page came to: the caption, why it did not open, whether the site
// itself was down, whether it was a visitor's page.
class ApplySteps : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAfterClickMs = 250;
    static constexpr int kWaitRoundMs = 1000;

    // Without a browser every apply ends at once in "没有可用的浏览器".
    ApplySteps(BrowserControl* browser, QObject* parent);
    ~ApplySteps() override;

    // finished() follows, never inside this call.
    void start(const QString& url);
    // Ends the apply under way at once: finished() still comes, with what was learnt so far and
    // `cancelled` set.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(const ApplyOutcome& outcome);

private:
    void pageLoaded(bool complete);
    void click();
    void clicked(bool found, bool wasClicked, const QString& caption, bool visitorPage);
    // Why the page did not open, once the engine has said (a bounded wait); then `then`.
    void askFailure(void (ApplySteps::*then)());
    void failureKnown();
    void afterClick();
    void waitRound();
    void end();
    void finish();
    void wakeIn(int ms, void (ApplySteps::*step)());
    void dropWake();

    BrowserControl* m_browser = nullptr;
    PageWait* m_pageWait = nullptr;
    BoundedWait* m_failureWait = nullptr;
    std::unique_ptr<PreciseWake> m_wake;
    QElapsedTimer m_sinceClick;
    QString m_url;
    ApplyOutcome m_outcome;
    QString m_siteDown; // why the site could not be reached, when that is why the page did not open
    void (ApplySteps::*m_afterFailure)() = nullptr;
    bool m_confirming = false; // waiting for the document a report did not name
    bool m_found = false;
    int m_rounds = 0; // rounds of the configured wait done
    quint64 m_generation = 0;
    bool m_running = false;
};
