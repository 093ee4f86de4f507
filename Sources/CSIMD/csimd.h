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
#include "csimd_pcm.h"
#include "csimd_resample.h"
#include "csimd_spectral.h"
#include "csimd_descriptor.h"
#include "csimd_level.h"
#include "csimd_half.h"
#include "csimd_vector.h"
#include "csimd_waveform.h"
#include "csimd_resample_cubic.h"
#include "csimd_dot.h"
#include "csimd_bf16.h"
#include "csimd_f32_rows.h"
#include "csimd_map.h"
#include "csimd_spatial_grid.h"
#include "csimd_band_peaks.h"
#include "csimd_spectrogram_column.h"
#include "csimd_wildlife.h"
#include "csimd_cpu.h"

#ifdef __cplusplus
}
#endif

#endif
