/*
 * Declares the calls that open modules, create effects from them and run those effects. A module
 * comes from openModule, an effect from createEffect, and processing works only on an effect that
 * is marked as processing.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Bridge/Records.hpp"

// The VST3 side of the bridge, behind the exported functions' dispatch.
// These may throw (plug-in code may); the exported functions catch.
namespace VelkHost {

inline constexpr std::size_t largestState = 16u << 20;
// Sizes process's two stack buffers, 512 + 16 floats each, and is the most frames it accepts;
// raising it grows the audio thread's stack use.
inline constexpr std::int32_t largestBlock = 512;

Module* openModule(const char* path);
// Balances one successful openModule; the pointer may dangle after the last one.
void closeModule(Module* module);
std::int32_t classCount(Module& module);
std::int32_t classInfo(Module& module, std::int32_t index, char* classID, char* name, char* category,
                       char* subCategories);

Effect* createEffect(Module& module, const char* classID);
void destroyEffect(Effect* effect);
std::int32_t parameterCount(Effect& effect);
std::int32_t parameterInfo(Effect& effect, std::int32_t index, std::uint32_t* id, std::uint16_t* title, double* value,
                           std::int32_t* stepCount);
std::int32_t parameterSet(Effect& effect, std::uint32_t id, double value);
std::int32_t stateGet(Effect& effect, std::int32_t which, std::uint8_t** bytes, std::size_t* count);
std::int32_t stateSet(Effect& effect, std::int32_t which, const std::uint8_t* bytes, std::size_t count);
std::int32_t prepare(Effect& effect, double sampleRate, std::int32_t processMode);
std::uint32_t latency(Effect& effect);
std::uint32_t tail(Effect& effect);
// Returns 0 with the caller's samples unchanged when it fails.
std::int32_t process(Effect& effect, float* left, float* right, std::int32_t frames, const std::uint32_t* ids,
                     const double* values, std::int32_t count);

}  // namespace VelkHost
