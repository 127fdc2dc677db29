#include "browser/NextTurn.h"

#include <QTimer>

void nextTurn(QObject* context, std::function<void()> step)
{
    // QTimer::singleShot(0, ...) would post a queued call instead.
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, step = std::move(step)] {
        timer->deleteLater();
        step();
    });
    timer->start(0);
}
