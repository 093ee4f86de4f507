/* Vectorised kernels shared by the audio, search and map code. C17, no
   allocation inside a kernel unless its comment says so. */
#ifndef CSIMD_H
#define CSIMD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int csimd_version(void);

/* Kernels are declared in the per-area headers included here. */
#include "Audio/csimd_pcm.h"
#include "Audio/csimd_resample.h"
#include "Spectral/csimd_spectral.h"
#include "Spectral/csimd_descriptor.h"
#include "Audio/csimd_level.h"
#include "Vectors/csimd_half.h"
#include "Vectors/csimd_vector.h"
#include "Audio/csimd_waveform.h"
#include "Audio/csimd_resample_cubic.h"
#include "Vectors/csimd_dot.h"
#include "Vectors/csimd_bf16.h"
#include "Vectors/csimd_f32_rows.h"
#include "Vectors/csimd_softmax.h"
#include "Map/csimd_map.h"
#include "Map/csimd_spatial_grid.h"
#include "Spectral/csimd_band_peaks.h"
#include "Spectral/csimd_spectrogram_column.h"
#include "csimd_species.h"
#include "csimd_cpu.h"

#ifdef __cplusplus
}
#endif

#endif
