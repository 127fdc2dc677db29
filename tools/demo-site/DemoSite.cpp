#include "DemoSite.h"

DemoSite::DemoSite(QObject* parent) : QObject(parent) {}

bool DemoSite::start(quint16 port)
{
    m_port = port;
    return false;
}

QUrl DemoSite::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}
