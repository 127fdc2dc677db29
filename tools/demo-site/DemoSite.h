#pragma once

#include <QObject>
#include <QUrl>

// Placeholder until the demo site lands.
class DemoSite : public QObject
{
    Q_OBJECT

public:
    explicit DemoSite(QObject* parent = nullptr);
    bool start(quint16 port = 0);
    QUrl baseUrl() const;

private:
    quint16 m_port = 0;
};
