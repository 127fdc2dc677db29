#pragma once

#include "kit/FetchResult.h"
#include "site/ProductDetail.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class FetchQueue;

// Fetches custom links' product pages and then their pictures, many at a time through one fetch
// queue, and hands each answer over as it comes. Widget-free.
class ZiLinkLoader : public QObject
{
    Q_OBJECT

public:
    struct Handlers
    {
        // The page's fields (cut from whatever came back) and the page's own answer.
        std::function<void(const ProductDetail&, const FetchResult&)> page;
        // The picture's bytes (empty when it could not be fetched); only asked for when the page named one.
        std::function<void(const QByteArray&)> picture;
        // Asked before each request goes out: false drops the rest of this link's work.
        std::function<bool()> wanted;
    };

    explicit ZiLinkLoader(FetchQueue* queue, QObject* parent = nullptr);

    void load(const QString& link, Handlers handlers);
    // Pages and pictures still waiting or running.
    int pending() const { return m_pending; }
    bool isLoading() const { return m_pending > 0; }

signals:
    // Nothing is pending any more.
    void finished();

private:
    void fetch(const QString& url, std::function<void(const FetchResult&)> done, std::function<bool()> wanted);
    void settle();

    FetchQueue* m_queue;
    int m_pending = 0;
};
