/*
 * Loads a product page through the shared queue, hands it to the caller, and then fetches the
 * picture the page names. Both requests go through fetch(), which counts them in m_pending until
 * settle() takes them off and emits finished() at zero. The callbacks hold a QPointer, because the
 * loader may be destroyed while the queue still has its requests.
 */
#include "run/ZiLinkLoader.h"

#include "kit/FetchQueue.h"
#include "site/WholePage.h"

#include <QPointer>

ZiLinkLoader::ZiLinkLoader(FetchQueue* queue, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
{ }

void ZiLinkLoader::load(const QString& link, Handlers handlers)
{
    QPointer<ZiLinkLoader> self(this);
    fetch(
        link,
        [self, link, handlers](const FetchResult& page) {
            const ProductDetail detail = ProductDetail::parse(link, page.text());
            if (handlers.page)
                handlers.page(detail, page);
            // Only a whole product page names its picture.
            if (!self || WholePage::check(page) != WholePage::Verdict::Whole || !detail.recognized
                || detail.imageurl.isEmpty())
                return;
            // The picture is counted before the page is settled, so the count goes from 1 to 2 and
            // back to 1, and finished() waits for the picture too.
            self->fetch(
                detail.imageurl,
                [handlers](const FetchResult& picture) {
                    if (handlers.picture)
                        handlers.picture(picture.body);
                },
                handlers.wanted);
        },
        handlers.wanted);
}

void ZiLinkLoader::fetch(const QString& url, std::function<void(const FetchResult&)> done, std::function<bool()> wanted)
{
    ++m_pending;
    QPointer<ZiLinkLoader> self(this);
    m_queue->get(
        url,
        [self, done](const FetchResult& answer) {
            if (!self)
                return;
            // The handler may destroy the loader, so the pointer is tested again before settling.
            done(answer);
            if (self)
                self->settle();
        },
        [self, wanted] {
            if (!self)
                return false;
            // Without a wanted handler the request goes out. A refused one is settled later from
            // the event loop, so finished() is not emitted from inside the queue's question.
            if (!wanted || wanted())
                return true;
            // Dropped without a request: it is done all the same.
            QMetaObject::invokeMethod(self, &ZiLinkLoader::settle, Qt::QueuedConnection);
            return false;
        });
}

void ZiLinkLoader::settle()
{
    if (--m_pending == 0)
        emit finished();
}
