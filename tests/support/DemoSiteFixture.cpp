/*
 * Ties the demo site's running time to the object's life and lets tests clear its records between
 * cases.
 */
#include "support/DemoSiteFixture.h"

DemoSiteFixture::DemoSiteFixture()
{
    m_site.start();
}

DemoSiteFixture::DemoSiteFixture(int products)
    : m_site(products)
{
    m_site.start();
}

DemoSiteFixture::~DemoSiteFixture()
{
    m_site.stop();
}

void DemoSiteFixture::resetRecords()
{
    m_site.resetClicks();
    m_site.resetRequests();
    m_site.resetPeakRequestsInFlight();
}
