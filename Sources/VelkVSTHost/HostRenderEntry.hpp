#pragma once

// The render host: the module of the plug-in host that links the media
// libraries, opened with dlopen only for render jobs, so the host's other
// jobs start without them.

namespace velk {
struct PluginBridge;
struct VST3HostRequest;
struct VST3HostReply;
}  // namespace velk

extern "C" {
// Runs a render job over the host's bridge and fills `reply`, its error
// sentence too; lets nothing escape.
typedef void (*VelkHostRenderJob)(const velk::PluginBridge* bridge, const velk::VST3HostRequest* request,
                                  velk::VST3HostReply* reply);
}

namespace velkhost {
inline constexpr const char* hostRenderModuleName = "VelkVSTHostRender.so";
inline constexpr const char* renderJobSymbol = "velkHostRenderJob";
inline constexpr const char* renderLoadSentence = "The plug-in host could not load its render module.";
}  // namespace velkhost
