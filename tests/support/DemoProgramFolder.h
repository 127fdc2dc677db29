#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class DemoSite;

// A temporary application folder for the real main window: its tarvon.xdv points the site addresses
// at the demo site and saves the demo account for the login panel; data, keys and message boxes stay
// inside the test. The hooks are reset when it goes.
class DemoProgramFolder
{
public:
    DemoProgramFolder() = default;
    ~DemoProgramFolder();

    // Writes the configuration; `mainKeys` are further lines of its [main] group.
    bool prepare(DemoSite& site, const QByteArray& mainKeys);
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
