#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Refuses the requests for pictures, media and fonts of one page while switched on. A product page
// is complete only once every picture has come or failed, and at a launch minute the pictures (often
// from other hosts) are the slowest part of it; the apply needs none of them. A refused request
// fails at once in the renderer, so the page's load event is not held back by it.
class PageOnlyFilter : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    explicit PageOnlyFilter(QObject* parent = nullptr);

    void setOn(bool on) { m_on = on; }
    bool isOn() const { return m_on; }

    // Whether a request of this type is refused while the filter is on.
    static bool isRefused(QWebEngineUrlRequestInfo::ResourceType type);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    // Qt 6 asks a page's interceptor on the thread the page lives on: no lock needed.
    bool m_on = false;
};
