#include "browser/EngineProcesses.h"

#include <QByteArray>

namespace EngineProcesses {

void limitRenderers()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The engine reads its command line from this variable when its first profile is made.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--renderer-process-limit") || flags.contains("--single-process"))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--renderer-process-limit=" + QByteArray::number(kRendererLimit);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace EngineProcesses
