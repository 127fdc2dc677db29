#include "kit/Platform.h"

namespace Platform {

QString appDataBase()
{
    // Read as UTF-16 from the wide environment, which decodes what the GBK code page held.
    return qEnvironmentVariable("APPDATA");
}

void prepareProcess() {}

} // namespace Platform
