#pragma once

class QObject;

// The program-wide objects (the kit, the history, the phone notices) belong to the application object
// but end as its destructor begins, the latest first. Their network managers and threads post to the
// main thread until they have ended, and the application's own children go only after its event
// dispatcher and instance have gone.
namespace AppServices {

// Gives `service` to the application object, to be ended at the start of the application's destructor
// (unless it has been deleted before). Without an application object it stays without a parent.
void adopt(QObject* service);

} // namespace AppServices
