#pragma once

#include <QObject>

class QTimer;

// Tells once, kLeadMs before a start on the machine's clock, that the start is near: the apply
// pages get ready then, so the first requests go out at the second.
//
// The lead stays below the shortest time a site commonly keeps an idle connection open (5 s, a
// usual web server's default; the browser itself keeps a used one for 5 minutes), and leaves the
// pages time to load a light page of the site before the second even when it answers slowly.
class DueSoon : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kLeadMs = 3000;

    explicit DueSoon(QObject* parent = nullptr);

    // The start is at `machineMs` (ms since the epoch on the machine's clock); may be called again
    // whenever the moment is worked out anew. due() comes kLeadMs before it, at once when that has
    // passed, and once per start: the same start moved a little (the site's clock measured again)
    // is not told again.
    void aim(qint64 machineMs);
    // No start is near any more (cancelled, fired, or a new plan to come).
    void clear();

signals:
    void due();

private:
    QTimer* m_timer = nullptr;
    qint64 m_machineMs = 0; // the start aimed at, 0 for none
    bool m_told = false;
};
