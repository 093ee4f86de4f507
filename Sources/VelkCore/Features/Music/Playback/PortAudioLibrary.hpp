#pragma once

// PortAudio's functions, opened when the sound system first starts (after
// the opening's list has drawn) rather than linked: linked, it and JACK
// were three shared objects at every start. Include after <portaudio.h>;
// `library()` opens it once (and logs why, when it cannot).

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk::portaudio {

#define VELK_PORTAUDIO_FUNCTIONS(X)                                                                                 \
    X(Pa_CloseStream) X(Pa_GetDefaultInputDevice) X(Pa_GetDefaultOutputDevice) X(Pa_GetDeviceInfo)                \
    X(Pa_GetErrorText) X(Pa_GetStreamInfo) X(Pa_Initialize) X(Pa_IsStreamActive) X(Pa_OpenStream)                 \
    X(Pa_SetStreamFinishedCallback) X(Pa_StartStream) X(Pa_StopStream) X(Pa_Terminate)

struct Calls {
    VELK_PORTAUDIO_FUNCTIONS(VELK_ON_USE_POINTER)
};

const onUse::Loaded<Calls>& library();
inline const Calls* calls() { return library().table(); }

VELK_PORTAUDIO_FUNCTIONS(VELK_ON_USE_FORWARD)

}  // namespace velk::portaudio
