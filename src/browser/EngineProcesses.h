#pragma once

// How many renderer processes the web engine may start. Each page of its own process costs about
// 9 MB of private memory; the engine puts pages of the same site and profile together in one
// process once the limit is reached (pages of other sites or profiles still get their own).
namespace EngineProcesses {

// Six: the browser sends at most six requests at once to one host over HTTP/1.1, so more
// processes than that would not load the apply pages of one site any sooner.
constexpr int kRendererLimit = 6;

// Gives the engine the limit; called before the engine starts (its first profile). A limit set by
// the user in QTWEBENGINE_CHROMIUM_FLAGS stays as it is.
void limitRenderers();

} // namespace EngineProcesses
