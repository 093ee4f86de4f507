/*
 * Wraps single-precision FFTW plans for real signals behind an even/odd packed interface. A setup
 * holds one plan for one length and direction; creating it serialises the planner once per
 * process, and executing it only reads the setup. csimd_dft_execute copies through aligned scratch
 * on the stack or heap, while csimd_dft_forward_interleaved runs the plan directly on the caller's
 * buffers.
 */
#include "Spectral/csimd_dft.h"
#include "Spectral/csimd_dft_internal.h"

#include <fftw3.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Transforms up to this size keep their buffers on the stack. */
enum { STACK_POINTS = 2048 };

struct csimd_dft_setup {
    int32_t length;
    int32_t forward;
    fftwf_plan plan;
};

static pthread_once_t plannerOnce = PTHREAD_ONCE_INIT;

/* FFTW's planner shares global state between threads, so this must run before the first plan is
   made; pthread_once ensures that even when several threads create setups together. */
static void makePlannerThreadSafe(void) { fftwf_make_planner_thread_safe(); }

csimd_dft_setup *csimd_dft_setup_create(int32_t length, int32_t forward) {
    if (length < 2 || (length & 1) != 0) return NULL;
    pthread_once(&plannerOnce, makePlannerThreadSafe);

    csimd_dft_setup *setup = (csimd_dft_setup *)calloc(1, sizeof *setup);
    /* These buffers only show the planner the layout and alignment, and are freed once the plan
       exists. */
    float *real = fftwf_alloc_real((size_t)length);
    fftwf_complex *spectrum = fftwf_alloc_complex((size_t)length / 2 + 1);
    if (setup && real && spectrum) {
        /* ESTIMATE picks the plan without measuring, so results repeat from
           run to run. Execution uses other buffers with the same (SIMD)
           alignment as these. */
        setup->plan = forward ? fftwf_plan_dft_r2c_1d(length, real, spectrum, FFTW_ESTIMATE)
                              : fftwf_plan_dft_c2r_1d(length, spectrum, real, FFTW_ESTIMATE);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    /* calloc leaves the plan null when a buffer could not be had, so this one test covers failed
       allocation and failed planning. */
    if (!setup || !setup->plan) {
        free(setup);
        return NULL;
    }
    setup->length = length;
    setup->forward = forward != 0;
    return setup;
}

void csimd_dft_setup_destroy(csimd_dft_setup *setup) {
    if (!setup) return;
    fftwf_destroy_plan(setup->plan);
    free(setup);
}

/* Null reads as length 0, which fails any comparison with a real transform size, so callers can
   check a setup without a separate null test. */
int32_t csimd_dft_length(const csimd_dft_setup *setup) { return setup ? setup->length : 0; }
int32_t csimd_dft_is_forward(const csimd_dft_setup *setup) { return setup ? setup->forward : 0; }

static void runForward(const csimd_dft_setup *s, const float *inRe, const float *inIm, float *outRe,
                       float *outIm, float *restrict real, fftwf_complex *restrict spectrum) {
    const int32_t half = s->length / 2;
    /* Puts the samples back in time order: for N = 8, re0, im0, re1, im1 and so on up to im3. All
       input is copied before any output is written, which is what lets the two share arrays. */
    for (int32_t i = 0; i < half; ++i) {
        real[2 * i] = inRe[i];
        real[2 * i + 1] = inIm[i];
    }
    fftwf_execute_dft_r2c(s->plan, real, spectrum);
    /* Doubling is exact, so this equals the r2c result rearranged. */
    outRe[0] = 2.0f * spectrum[0][0];
    /* DC and Nyquist have no imaginary part, so the Nyquist value fits in the slot that DC leaves
       free. */
    outIm[0] = 2.0f * spectrum[half][0];
    for (int32_t k = 1; k < half; ++k) {
        outRe[k] = 2.0f * spectrum[k][0];
        outIm[k] = 2.0f * spectrum[k][1];
    }
}

static void runInverse(const csimd_dft_setup *s, const float *inRe, const float *inIm, float *outRe,
                       float *outIm, float *restrict real, fftwf_complex *restrict spectrum) {
    const int32_t half = s->length / 2;
    /* Unpacks the two real end bins, whose imaginary parts must be zero for a real signal. FFTW
       may overwrite the input of a complex-to-real transform, so it works on this scratch copy and
       not on the caller's arrays. */
    spectrum[0][0] = inRe[0];
    spectrum[0][1] = 0.0f;
    spectrum[half][0] = inIm[0];
    spectrum[half][1] = 0.0f;
    for (int32_t k = 1; k < half; ++k) {
        spectrum[k][0] = inRe[k];
        spectrum[k][1] = inIm[k];
    }
    fftwf_execute_dft_c2r(s->plan, spectrum, real);
    for (int32_t i = 0; i < half; ++i) {
        outRe[i] = real[2 * i];
        outIm[i] = real[2 * i + 1];
    }
}

void csimd_dft_execute(const csimd_dft_setup *setup, const float *inRe, const float *inIm, float *outRe,
                       float *outIm) {
    if (!setup) return;
    const int32_t n = setup->length;
    void (*run)(const csimd_dft_setup *, const float *, const float *, float *, float *, float *,
                fftwf_complex *) = setup->forward ? runForward : runInverse;
    if (n <= STACK_POINTS) {
        /* The plan was made for SIMD-aligned buffers, and running it on less aligned ones is not
           allowed. Both arrays together take about 16 KiB of stack. */
        _Alignas(CSIMD_DFT_ALIGN) float real[STACK_POINTS];
        _Alignas(CSIMD_DFT_ALIGN) fftwf_complex spectrum[STACK_POINTS / 2 + 1];
        run(setup, inRe, inIm, outRe, outIm, real, spectrum);
        return;
    }
    float *real = fftwf_alloc_real((size_t)n);
    fftwf_complex *spectrum = fftwf_alloc_complex((size_t)n / 2 + 1);
    if (!real || !spectrum) abort(); /* out of memory: no result could be right */
    run(setup, inRe, inIm, outRe, outIm, real, spectrum);
    fftwf_free(real);
    fftwf_free(spectrum);
}

/* Makes no checks: the setup must be non-null and forward, since its plan is run as
   real-to-complex whatever its direction. */
void csimd_dft_forward_interleaved(const csimd_dft_setup *setup, float *real, float (*spectrum)[2]) {
    fftwf_execute_dft_r2c(setup->plan, real, (fftwf_complex *)spectrum);
}
