#pragma once

// What the tests know of the CLAP test module VelkTestEffects.clap: its
// plug-ins, their parameters and the test-only way to make a plug-in act.

#include <cstdint>

namespace velktest::clap {

// Plug-in IDs; the log names each instance by the part after "velk.test.".
inline constexpr const char* gain = "velk.test.gain";             // the parameters below, a stereo pair
inline constexpr const char* many = "velk.test.many";             // 5,000 continuous parameters
inline constexpr const char* monoInput = "velk.test.mono-input";  // a one-channel main input
inline constexpr const char* portless = "velk.test.portless";     // no audio-ports extension
inline constexpr const char* emptyState = "velk.test.empty-state";
inline constexpr const char* hugeState = "velk.test.huge-state";  // 16 MiB + 1 byte in 17 writes
inline constexpr const char* hugeWrite = "velk.test.huge-write";  // 16 MiB + 1 byte in one write
inline constexpr const char* refusing = "velk.test.refusing";     // load answers false
inline constexpr const char* unprocessing = "velk.test.unprocessing";  // start_processing answers false
inline constexpr const char* failing = "velk.test.failing";       // process fails after writing its outputs
inline constexpr const char* latent = "velk.test.latent";         // latency 4800, tail 96000
inline constexpr const char* ports = "velk.test.ports";           // extra input and output ports
inline constexpr const char* view = "velk.test.view";             // an 800 × 500 "x11" gui, widths adjusted to 9,000
inline constexpr const char* unnamed = "velk.test.unnamed";       // an empty name
inline constexpr const char* uninitialising = "velk.test.uninitialising";  // init answers false
inline constexpr const char* uncreatable = "velk.test.uncreatable";        // create_plugin gives null

// Before the plug-ins: one descriptor with an empty id, one with an id of
// 257 characters. The gain plug-in comes first after them.
inline constexpr int gainIndex = 2;
inline constexpr int pluginCount = 18;

// The gain plug-in's parameters, by id (each id is its index).
enum Parameter : std::uint32_t { gainLevel = 0, mode = 1, hidden = 2, meter = 3, flat = 4, endless = 5, attack = 6 };
inline constexpr int parameterCount = 7;
inline constexpr int listedCount = 3;  // gain, mode, attack
inline constexpr double modeMaximum = 10;
inline constexpr int manyCount = 5000;

}  // namespace velktest::clap

// Exported by the CLAP test module: makes every live instance of a plug-in
// (named as in the log, "gain") act, and returns once it has:
//   "callback"      request_callback from a thread of its own
//   "flush"         the params extension's request_flush from a thread of its own
//   "reveal"        the hidden parameter shows, and rescan from a thread of its own
//   "report ID V"   the next flush or block reports parameter ID at plain value V
//   "resize W H"    the gui extension's request_resize
//   "resize-thread W H"  the same from a thread of its own
// 1 when an instance was found.
extern "C" int velkTestClapPoke(const char* plugin, const char* action);
