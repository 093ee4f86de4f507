#pragma once

// PortAudio's functions, opened when the sound system first starts (after
// the opening's list has drawn) rather than linked: linked, it with ALSA
// and JACK were five shared objects at every start. Include after <portaudio.h>.

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk::portaudio {

#define VELK_PORTAUDIO_FUNCTIONS(X)                                                                                 \
    X(Pa_CloseStream) X(Pa_GetDefaultInputDevice) X(Pa_GetDefaultOutputDevice) X(Pa_GetDeviceInfo)                \
    X(Pa_GetErrorText) X(Pa_GetStreamInfo) X(Pa_Initialize) X(Pa_IsStreamActive) X(Pa_OpenStream)                 \
    X(Pa_SetStreamFinishedCallback) X(Pa_StartStream) X(Pa_StopStream) X(Pa_Terminate)

VELK_ON_USE_LIBRARY(VELK_PORTAUDIO_FUNCTIONS, "libportaudio.so.2", "The sound library")

}  // namespace velk::portaudio
