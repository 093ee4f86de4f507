/*
 * Computes log-mel spectrograms, the YIN difference function and a 12-class chroma profile from
 * real transforms. The log-mel loop windows each frame into interleaved scratch and reads power
 * from the raw spectrum, while YIN and chroma use the packed even/odd form and the caller's work
 * arrays. No state is kept between calls.
 */
#include "Spectral/csimd_spectral.h"

#include <stdlib.h>

#include "Spectral/csimd_dft_internal.h"
#include "csimd_frame_scratch.h"
#include "csimd_padded_frame.h"
#include "Spectral/csimd_spectral_inline.h"

float csimd_mel_energy_f32(const float *weights, const float *power, int32_t count4) {
    return csimd_mel_energy(weights, power, count4);
}

void csimd_power_db_f32(const float *energy, float *out, int32_t n) {
    int32_t i = 0;
    /* Each group is loaded before it is stored, so `out` may be the same array as `energy`. */
    for (; i + 4 <= n; i += 4) csimd_store4(out + i, csimd_db4(csimd_load4(energy + i)));
    for (; i < n; ++i) out[i] = csimd_db_exact(energy[i]);
}

/* ---- log-mel ---- */

CSIMD_DISPATCH_VOID(csimd_logmel_stft_f32,
                    (const csimd_dft_setup *setup, int32_t nFFT, int32_t hop, const float *signal, int64_t count,
                     int64_t paddedLength, int32_t repeatPad, const float *wEven, const float *wOdd, float *re,
                     float *im, float *outRe, float *outIm, float *power, int32_t frames, int32_t nMels,
                     const int32_t *melStarts, const int32_t *melCounts4, const int32_t *melOffsets,
                     const float *melWeights, float *melOut, float *minOut),
                    (setup, nFFT, hop, signal, count, paddedLength, repeatPad, wEven, wOdd, re, im, outRe, outIm, power,
                     frames, nMels, melStarts, melCounts4, melOffsets, melWeights, melOut, minOut)) {
    /* Tracks the lowest dB value over all rows. It stays infinite until a row is counted. */
    float smallest = INFINITY;
    if (frames < 1 || nMels < 1) {
        if (minOut) *minOut = -100.0f;
        return;
    }
    if (!setup || nFFT < 2 || (nFFT & 1) || hop < 1 || csimd_dft_length(setup) != nFFT ||
        !csimd_dft_is_forward(setup)) {
        /* No transform is possible: every row reads as silence. */
        for (int32_t t = 0; t < frames; ++t) fillRow(melOut + (int64_t)t * nMels, nMels, -100.0f);
        if (minOut) *minOut = -100.0f;
        return;
    }

    const int32_t half = nFFT / 2;
    const PaddedSignal s = paddedSignalMake(signal, count, paddedLength, repeatPad);
    /* With a period of whole hops, a frame inside the repeated part equals
       the frame one period earlier. */
    const int64_t periodRows = (s.repeating && s.count % hop == 0) ? s.count / hop : 0;

    /* The frame goes straight into the transform's interleaved input, so
       the split scratch (re, im, outRe, outIm) is not needed here. */
    (void)re;
    (void)im;
    (void)outRe;
    (void)outIm;
    FrameStack stack;
    FrameScratch scratch = frameScratchMake(&stack, nFFT, half);
    float *frameBuffer = scratch.frame;
    float *real = scratch.real;
    float(*spectrum)[2] = scratch.spectrum;

    for (int32_t t = 0; t < frames; ++t) {
        float *row = melOut + (int64_t)t * nMels;
        const int64_t centre = (int64_t)t * hop;
        const int64_t start = centre - half;
        const int64_t end = start + nFFT;

        /* Equivalent to start >= s.valid: no valid sample falls in the frame, so the transform is
           skipped. */
        if (centre >= s.valid + half) {
            fillRow(row, nMels, -100.0f);
            if (-100.0f < smallest) smallest = -100.0f;
            continue;
        }
        /* Rows are filled in ascending order, so the row one period back is ready. The other two
           tests keep out frames that reach before the signal or past its valid end, where the
           padding breaks the repetition. The minimum has already counted these values. */
        if (periodRows && t >= periodRows && start - s.count >= 0 && end <= s.valid) {
            memcpy(row, row - periodRows * nMels, (size_t)nMels * sizeof *row);
            continue;
        }

        const float *frame;
        /* A frame inside a single repetition is read in place. With s.count 1000 and nFFT 400,
           start 1200 lies wholly in repetition 1 and reads from sample 200, while start 1900
           crosses into repetition 2 and has to be assembled. */
        if (start >= 0 && end <= s.valid && (!s.repeating || start / s.count == (end - 1) / s.count)) {
            frame = signal + (s.repeating ? start % s.count : start);
        } else {
            assembleFrame(&s, start, nFFT, frameBuffer);
            frame = frameBuffer;
        }
        if (!csimd_window_interleaved(frame, half, wEven, wOdd, real)) {
            fillRow(row, nMels, -100.0f);
            if (-100.0f < smallest) smallest = -100.0f;
            continue;
        }
        csimd_dft_forward_interleaved(setup, real, spectrum);
        csimd_r2c_power((const float(*)[2])spectrum, half, power);

        int32_t b = 0;
        for (; b + 4 <= nMels; b += 4) {
            const csimd_v4sf e = csimd_mel_energy4(melWeights, melOffsets, power, melStarts, melCounts4, b);
            csimd_store4(row + b, csimd_db4(e));
        }
        for (; b < nMels; ++b)
            row[b] = csimd_db_exact(csimd_mel_energy(melWeights + melOffsets[b], power + melStarts[b], melCounts4[b]));
        smallest = csimd_row_minimum(row, nMels, smallest);
    }

    frameScratchFree(&scratch);
    if (minOut) *minOut = isfinite(smallest) || smallest < 0 ? smallest : -100.0f;
}

/* ---- YIN ---- */

static void packZeroPadded(const float *x, int32_t length, int32_t half, float *re, float *im) {
    /* The two tests are separate because an odd length ends on an even index: length 3 with half 4
       gives re = x0, x2, 0, 0 and im = x1, 0, 0, 0. */
    for (int32_t i = 0; i < half; ++i) {
        const int32_t j = 2 * i;
        re[i] = j < length ? x[j] : 0.0f;
        im[i] = j + 1 < length ? x[j + 1] : 0.0f;
    }
}

/* Finds d(tau), the sum over j < w of (x[j] - x[j + tau])^2, as e0 + eTau - 2 r(tau), with one
   correlation by transform in place of a loop for each lag. Reads w + maxLag samples and writes
   maxLag + 1 values. For x = 1, 2, 3 with w = 2 and tau = 1 that is 5 + 13 - 2 * 8 = 2. */
void csimd_yin_diff_f32(const csimd_dft_setup *forward, const csimd_dft_setup *inverse, int32_t n,
                        const float *x, int32_t w, int32_t maxLag, float *aRe, float *aIm, float *bRe,
                        float *bIm, float *cRe, float *cIm, float *diff) {
    if (maxLag < 0) return;
    diff[0] = 0.0f;
    /* w + maxLag must fit in n, or the circular correlation would wrap round; the sum is 64-bit so
       that it cannot overflow. A null setup has length 0 and is caught here as well. Every lag
       then reads 0. */
    if (w < 1 || n < 2 || (int64_t)w + maxLag > n || csimd_dft_length(forward) != n ||
        csimd_dft_length(inverse) != n || !csimd_dft_is_forward(forward) || csimd_dft_is_forward(inverse)) {
        for (int32_t tau = 1; tau <= maxLag; ++tau) diff[tau] = 0.0f;
        return;
    }
    const int32_t half = n / 2;

    /* r(tau) = sum over j < w of x[j] x[j + tau], as the inverse transform of
       conj(A) B; the zero padding keeps the circular products from wrapping. */
    packZeroPadded(x, w, half, aRe, aIm);
    packZeroPadded(x, w + maxLag, half, bRe, bIm);
    /* The order matters: the window's spectrum goes to c first, because the second transform
       reuses a for the longer segment's spectrum. */
    csimd_dft_execute(forward, aRe, aIm, cRe, cIm);
    csimd_dft_execute(forward, bRe, bIm, aRe, aIm);
    /* Slot 0 packs two separate real bins, DC and Nyquist, so they are multiplied apart and not as
       one complex number. */
    bRe[0] = cRe[0] * aRe[0];
    bIm[0] = cIm[0] * aIm[0];
    for (int32_t k = 1; k < half; ++k) {
        bRe[k] = cRe[k] * aRe[k] + cIm[k] * aIm[k];
        bIm[k] = cRe[k] * aIm[k] - cIm[k] * aRe[k];
    }
    csimd_dft_execute(inverse, bRe, bIm, cRe, cIm);

    /* Each forward transform doubles and the inverse multiplies by n. */
    const float scale = 1.0f / (4.0f * (float)n);
    double e0 = 0.0;
    for (int32_t j = 0; j < w; ++j) e0 += (double)x[j] * (double)x[j];
    /* Energy of the w samples from tau on, updated by one sample in and one out: with w = 4, lag 1
       adds x[4] and drops x[0]. Double precision keeps rounding from building up over the lags. */
    double eTau = e0;
    for (int32_t tau = 1; tau <= maxLag; ++tau) {
        const double entering = x[tau + w - 1];
        const double leaving = x[tau - 1];
        eTau += entering * entering - leaving * leaving;
        /* The inverse result is in even/odd form, so lag 5 is at cIm[2] and lag 4 at cRe[2]. */
        const float r = ((tau & 1) ? cIm[tau / 2] : cRe[tau / 2]) * scale;
        const double d = e0 + eTau - 2.0 * (double)r;
        /* A sum of squares cannot be negative; rounding can bring the difference slightly below 0,
           which is held at 0. */
        diff[tau] = d < 0.0 ? 0.0f : (float)d;
    }
}

/* ---- chroma ---- */

enum { MAX_CHROMA_BINS = 2048 };

/* Adds up magnitude spectra over the whole signal, then credits each bin's excess over its
   surroundings to a pitch class. The outputs are cleared first, so every early return leaves
   zeros. Samples after the last whole frame are not read. */
void csimd_chroma_stft_f32(const csimd_dft_setup *setup, int32_t nFFT, const float *samples, int64_t count,
                           const float *wEven, const float *wOdd, float *re, float *im, float *outRe,
                           float *outIm, int32_t chromaStart, int32_t chromaCount, const uint8_t *chromaClass,
                           double *chromaOut, float *strengthOut) {
    for (int c = 0; c < 12; ++c) chromaOut[c] = 0.0;
    *strengthOut = 0.0f;
    const int32_t half = nFFT / 2;
    /* The bound on half also keeps the accumulator below within its fixed size. */
    if (!setup || nFFT < 16 || (nFFT & 1) || half > MAX_CHROMA_BINS || csimd_dft_length(setup) != nFFT) return;
    if (chromaStart < 1 || chromaCount < 1 || count < nFFT) return;
    /* Clips the range to end at bin half - 1, since Nyquist has no slot of its own in the packed
       form. A start at or beyond half leaves n below 1. */
    const int32_t n = chromaCount < half - chromaStart ? chromaCount : half - chromaStart;
    if (n < 1 || n > half - 8) return;

    /* Longer signals take wider steps. With nFFT 4096 the hop is 2048 below 16384 samples, 4096
       below 49152, and 8192 from there on, where every other stretch of 4096 samples is skipped. */
    const int64_t hop = count < 4 * (int64_t)nFFT ? half : count < 12 * (int64_t)nFFT ? nFFT : 2 * (int64_t)nFFT;
    /* The used bins with up to four neighbours each side. */
    const int32_t lo = (chromaStart > 5 ? chromaStart : 5) - 4;
    /* With chromaStart 10, n 100 and half 1024 the range is 6 to 113. The lower end never goes
       below 1, which keeps out bin 0, where DC and Nyquist are packed together. */
    const int32_t hi = (chromaStart + n + 4 < half ? chromaStart + n + 4 : half) - 1;

    float acc[MAX_CHROMA_BINS];
    for (int32_t k = lo; k <= hi; ++k) acc[k] = 0.0f;
    for (int64_t start = 0; start + nFFT <= count; start += hop) {
        const float *frame = samples + start;
        /* A silent frame would add nothing to the sums, so its transform is skipped. */
        if (csimd_all_zero(frame, nFFT)) continue;
        csimd_window_split(frame, half, wEven, wOdd, re, im);
        csimd_dft_execute(setup, re, im, outRe, outIm);
        for (int32_t k = lo; k <= hi; ++k) acc[k] += sqrtf(outRe[k] * outRe[k] + outIm[k] * outIm[k]);
    }

    /* The directly adjacent bins are left out because a windowed peak spreads into them and would
       raise its own reference. */
    static const int32_t neighbours[6] = {-4, -3, -2, 2, 3, 4};
    double totalExcess = 0.0;
    double sumAcc = 0.0;
    for (int32_t k = chromaStart; k < chromaStart + n; ++k) {
        float sum = 0.0f;
        int32_t used = 0;
        for (int i = 0; i < 6; ++i) {
            const int32_t j = k + neighbours[i];
            /* Near the ends of the range fewer neighbours exist, and the mean is taken over those
               found. */
            if (j >= lo && j <= hi) {
                sum += acc[j];
                ++used;
            }
        }
        const float mean = used ? sum / (float)used : 0.0f;
        /* A bin of 10 whose neighbours average 5 has an excess of 10 - 8 = 2; with an average of 7
           the result is negative and the bin adds nothing. */
        const float excess = acc[k] - 1.6f * mean;
        /* The class table starts at chromaStart, not at bin 0. A class of 12 or more keeps a bin
           out of the profile. */
        const uint8_t pitchClass = chromaClass[k - chromaStart];
        if (excess > 0.0f && pitchClass < 12) {
            chromaOut[pitchClass] += excess;
            totalExcess += excess;
        }
        /* Bins without excess or class are counted too, so the strength is the share of the whole
           range's magnitude that stands out, which cannot pass 1 apart from rounding. */
        sumAcc += acc[k];
    }
    *strengthOut = sumAcc > 1e-9 ? (float)(totalExcess / sumAcc) : 0.0f;
}
