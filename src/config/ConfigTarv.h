#pragma once

#include <QObject>
#include <QString>

// Reads "tarvon.xdv" beside the executable into the G_ configuration values.
class ConfigTarv : public QObject
{
    Q_OBJECT

public:
    // Ends the process (-1) after a message when the file is missing.
    explicit ConfigTarv(QObject* parent = nullptr);

    void read();

    static QString fileName();
    static QString filePath();
    static bool fileExists();
};

extern ConfigTarv* G_CONFIG;
