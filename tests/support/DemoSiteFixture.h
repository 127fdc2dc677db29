#pragma once

#include "DemoSite.h"

// A demo site for one test: started on a free port of 127.0.0.1 when constructed, stopped when destroyed.
// Tests check isRunning() (QVERIFY) in initTestCase before using it.
class DemoSiteFixture
{
public:
    DemoSiteFixture();
    // A site with a catalogue of `products` products (the default catalogue has DemoCatalog::kDefaultProducts).
    explicit DemoSiteFixture(int products);
    ~DemoSiteFixture();
    DemoSiteFixture(const DemoSiteFixture&) = delete;
    DemoSiteFixture& operator=(const DemoSiteFixture&) = delete;

    bool isRunning() const { return m_site.isRunning(); }
    DemoSite& site() { return m_site; }
    DemoSite* operator->() { return &m_site; }

    // Forgets recorded clicks and requests; captions and pages set earlier stay.
    void resetRecords();

private:
    DemoSite m_site;
};
