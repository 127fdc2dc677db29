#pragma once

#include <QColor>
#include <QString>

// What one apply result does to a custom-link row: its application state (column 4) and its
// product state (column 5).
struct ZiGrabStates
{
    bool change = false;        // false: both cells stay as they are
    QString applyState;         // always red and bold
    QString productState;
    QColor productColor;
    bool productBold = false;
    bool activityEnded = false; // "还有机会" with the pick-up option off: logged as a finished link

    // An apply that gave no caption counts as "还有机会".
    static QString normalizedResult(const QString& buttonText);
    // result is compared exactly (after normalizedResult); pass is the run's pass number.
    static ZiGrabStates forResult(const QString& result, int pass, int jianlou);

    static QColor red();
    static QColor blue();
};
