#pragma once

// The window host: the module of the plug-in host that links Qt, opened with
// dlopen only for jobs that show a window, so inspect, parameters and render
// start without Qt and need no display.

namespace velk {
struct PluginBridge;
struct VST3HostRequest;
struct VST3HostReply;
}  // namespace velk

extern "C" {
// Runs an editor job over the host's bridge and fills `reply`, its error
// sentence too; lets nothing escape.
typedef void (*VelkHostUIEditorJob)(const velk::PluginBridge* bridge, const velk::VST3HostRequest* request,
                                    velk::VST3HostReply* reply);
}

namespace velkhost {
inline constexpr const char* hostUIModuleName = "VelkVSTHostUI.so";
inline constexpr const char* editorJobSymbol = "velkHostUIEditorJob";
// The live job, of the same shape as the editor job, in a module of its own.
inline constexpr const char* hostLiveModuleName = "VelkVSTHostLive.so";
inline constexpr const char* liveJobSymbol = "velkHostUILiveJob";
// Set to "null" in the host's environment, the live job plays on the null
// output whatever sound card there is.
inline constexpr const char* liveOutputVariable = "TESSMERE_LIVE_OUTPUT";
// Set to a file path in the host's environment (velkdev live), the live job
// writes there, as it ends, what it played on:
// {"output": "portaudio" | "null", "underruns": N}.
inline constexpr const char* liveReportVariable = "TESSMERE_LIVE_REPORT";
inline constexpr const char* editorAttachSentence = "The plug-in could not open its Linux editor.";
}  // namespace velkhost
