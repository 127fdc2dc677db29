#pragma once

#include <QObject>
#include <QString>

// Reads "tarvon.xdv" beside the executable (an installed program: the user's copy of it, see
// AppPaths) into the G_ configuration values.
class ConfigTarv : public QObject
{
    Q_OBJECT

public:
    // Ends the process (-1) after a message when the file is missing.
    explicit ConfigTarv(QObject* parent = nullptr);

    void read();
    // Creates the reader under the parent, publishes it as G_CONFIG and reads every value.
    static void load(QObject* parent);

    static QString fileName();
    static QString filePath();
    static bool fileExists();

private:
    // An installed program: copies the default file to the user's folder on first start.
    static bool prepareUserCopy();
};

extern ConfigTarv* G_CONFIG;
