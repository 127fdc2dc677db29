#pragma once

#include <QObject>

// The settings owner's reading step at start-up: it makes sure the program's file "tarvon.xdv" is
// there (an installed program copies its default to the user's folder first), ends the process after
// a message when it is not, and reads it through Settings into the G_ values. Made once, with the kit
// as its parent (CommonKor::loadConfig), and published as G_CONFIG. It keeps no values of its own.
class ConfigTarv : public QObject
{
    Q_OBJECT

public:
    // Ends the process (-1) after the message when the file is missing; otherwise publishes itself.
    explicit ConfigTarv(QObject* parent = nullptr);
    ~ConfigTarv() override;

    // Every key of the file, as Settings reads it.
    void read();
    // Makes the reader under parent (in place of one made before), publishes it and reads every value.
    static void load(QObject* parent);
};

extern ConfigTarv* G_CONFIG;
