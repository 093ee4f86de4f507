/*
 * Measures framed audio as per-frame magnitude sums, centroids and positive flux, alone or beside
 * log-mel rows taken from the same transform, and reduces finished log-mel rows to band and frame
 * statistics. Both frame loops window a frame into scratch, transform it and hand its magnitudes
 * to descMeasure, or go to descEmpty when the window step returns zero. DescState carries two
 * magnitude buffers and the running maximum between frames, so frames must be visited in ascending
 * order after descStart. The fused pass can be split into two calls joined by kept power, the
 * descriptor call first.
 */
#include "Spectral/csimd_descriptor.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "Spectral/csimd_dft_internal.h"
#include "csimd_frame_scratch.h"
#include "csimd_padded_frame.h"
#include "Spectral/csimd_spectral_inline.h"

/* Running state of the descriptor frames of one call. */
typedef struct {
    /* Alternates between magA and magB when the flux is computed and stays magA otherwise, so it
       has to be read afresh for each frame. */
    float *current;  /* this frame's magnitudes */
    float *previous; /* the previous frame's, for the flux */
    int32_t computeFlux;
    float maxEnergy;
    int32_t maxIndex;
} DescState;

/* Clearing magB makes the first frame's flux a rise from silence, equal to that frame's whole
   magnitude sum. Without flux magB is neither read nor written. */
static void descStart(DescState *d, float *magA, float *magB, int32_t half, int32_t computeFlux) {
    d->current = magA;
    d->previous = magB;
    d->computeFlux = computeFlux;
    d->maxEnergy = 0.0f;
    d->maxIndex = 0;
    if (computeFlux) memset(magB, 0, ((size_t)half + 1) * sizeof(float));
}

/* Records a silent frame without a transform. With flux on, its zeroed magnitudes still become the
   previous frame, so the next sounding frame is measured as a rise from silence. The maximum needs
   no update, since a sum of 0 can never exceed it. */
static void descEmpty(DescState *d, int32_t i, int32_t half, float *energy, float *centroids, float *flux) {
    energy[i] = 0.0f;
    centroids[i] = 0.0f;
    if (d->computeFlux) {
        memset(d->current, 0, ((size_t)half + 1) * sizeof(float));
        flux[i] = 0.0f;
        float *t = d->current;
        d->current = d->previous;
        d->previous = t;
    }
}

/* Energy, centroid and flux of the magnitudes in d->current (bins 0..half).
   Always inlined, so the frame loops' AVX2 build runs it too: called, it ran
   the baseline build at a third of the speed. */
static inline __attribute__((always_inline)) void descMeasure(DescState *d, int32_t i, int32_t half, float binWidth,
                                                             float *energy, float *centroids, float *flux) {
    const float *mag = d->current;
    csimd_v4sf sum = {0, 0, 0, 0}, weighted = {0, 0, 0, 0}, rise = {0, 0, 0, 0};
    const csimd_v4sf zero = {0, 0, 0, 0};
    csimd_v4sf k4 = {0, 1, 2, 3};
    const csimd_v4sf four = {4, 4, 4, 4};
    int32_t k = 0;
    /* Bin half is included, so half + 1 bins are summed. With nFFT 400 that is 201 bins: 50 groups
       of four, then bin 200 in the scalar loop. */
    for (; k + 4 <= half + 1; k += 4) {
        const csimd_v4sf m = csimd_load4(mag + k);
        sum += m;
        weighted += k4 * m;
        k4 += four;
        if (d->computeFlux) {
            const csimd_v4sf diff = m - csimd_load4(d->previous + k);
            /* Only rises count. Going from {1, 5} to {3, 2} adds 2 for the first bin and nothing
               for the second. */
            rise += csimd_select4(diff > zero, diff, zero);
        }
    }
    float e = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    float w = (weighted[0] + weighted[1]) + (weighted[2] + weighted[3]);
    float f = (rise[0] + rise[1]) + (rise[2] + rise[3]);
    for (; k <= half; ++k) {
        e += mag[k];
        w += (float)k * mag[k];
        if (d->computeFlux) {
            const float diff = mag[k] - d->previous[k];
            if (diff > 0.0f) f += diff;
        }
    }
    energy[i] = e;
    /* Magnitudes of 1 at bin 2 and 3 at bin 4 give e = 4 and w = 14, so the centroid is 3.5 bins
       times binWidth. The test keeps a zero sum from being divided by. */
    centroids[i] = e > 0.0f ? binWidth * w / e : 0.0f;
    /* The strict comparison leaves the first of several equal frames as the maximum. */
    if (e > d->maxEnergy) {
        d->maxEnergy = e;
        d->maxIndex = i;
    }
    /* The swap keeps these magnitudes for the next frame's flux without a copy and frees the older
       buffer for overwriting. */
    if (d->computeFlux) {
        flux[i] = f;
        float *t = d->current;
        d->current = d->previous;
        d->previous = t;
    }
}

/* The nFFT samples centred at `centre`, zeros outside [0, count). */
static const float *plainFrame(const float *samples, int64_t count, int64_t centre, int32_t nFFT, float *buffer) {
    const int64_t start = centre - nFFT / 2;
    /* A frame wholly inside the samples is returned as a pointer into them, so the result must be
       treated as read-only and `buffer` may be left unfilled. Frame 0 starts at -nFFT / 2 and
       therefore takes the copying path. */
    if (start >= 0 && start + nFFT <= count) return samples + start;
    for (int32_t n = 0; n < nFFT; ++n) {
        const int64_t p = start + n;
        buffer[n] = (p >= 0 && p < count) ? samples[p] : 0.0f;
    }
    return buffer;
}

/* Runs the descriptor frames alone, one transform for each frame that is not silent. If the setup
   or sizes do not fit, only the two maximum outputs are written, as zeros, and the per-frame
   arrays are left as they were. */
CSIMD_DISPATCH_VOID(csimd_descriptor_stft_f32,
                    (const csimd_dft_setup *setup, int32_t nFFT, int32_t hop, const float *samples, int64_t count,
                     const float *wEven, const float *wOdd, float binWidth, float *magA, float *magB, int32_t frames,
                     int32_t computeFlux, float *energy, float *centroids, float *flux, float *maxEnergyOut,
                     int32_t *maxIndexOut),
                    (setup, nFFT, hop, samples, count, wEven, wOdd, binWidth, magA, magB, frames, computeFlux, energy,
                     centroids, flux, maxEnergyOut, maxIndexOut)) {
    *maxEnergyOut = 0.0f;
    *maxIndexOut = 0;
    const int32_t half = nFFT / 2;
    if (frames < 1 || !setup || nFFT < 2 || (nFFT & 1) || hop < 1 || csimd_dft_length(setup) != nFFT ||
        !csimd_dft_is_forward(setup))
        return;
    DescState d;
    descStart(&d, magA, magB, half, computeFlux);

    /* The frame is windowed straight into the transform's interleaved input
       and the magnitudes read from its output, without the packed form's two
       copies a frame; the values are the packed form's (twice the spectrum,
       exactly). */
    FrameStack stack;
    FrameScratch scratch = frameScratchMake(&stack, nFFT, half);
    for (int32_t i = 0; i < frames; ++i) {
        const float *frame = plainFrame(samples, count < 0 ? 0 : count, (int64_t)i * hop, nFFT, scratch.frame);
        if (!csimd_window_interleaved(frame, half, wEven, wOdd, scratch.real)) {
            descEmpty(&d, i, half, energy, centroids, flux);
            continue;
        }
        csimd_dft_forward_interleaved(setup, scratch.real, scratch.spectrum);
        const float(*spectrum)[2] = (const float(*)[2])scratch.spectrum;
        float *mag = d.current;
        /* The DC and Nyquist bins of a real signal have no imaginary part, so the absolute value
           is already the magnitude. */
        mag[0] = fabsf(2.0f * spectrum[0][0]);
        mag[half] = fabsf(2.0f * spectrum[half][0]);
        for (int32_t k = 1; k < half; ++k) {
            const float r = 2.0f * spectrum[k][0];
            const float m = 2.0f * spectrum[k][1];
            mag[k] = sqrtf(r * r + m * m);
        }
        descMeasure(&d, i, half, binWidth, energy, centroids, flux);
    }
    frameScratchFree(&scratch);
    *maxEnergyOut = d.maxEnergy;
    *maxIndexOut = d.maxIndex;
}

/* Turns one frame's power into nMels dB values. Band b applies the weights from melOffsets[b] on
   to the power bins from melStarts[b] on, and `scale` multiplies the band energy before the
   logarithm. Bands go in fours, then singly: 42 bands are ten groups and two single ones. */
static void writeMelRow(const float *power, float scale, int32_t nMels, const int32_t *melStarts,
                        const int32_t *melCounts4, const int32_t *melOffsets, const float *melWeights, float *row) {
    int32_t b = 0;
    for (; b + 4 <= nMels; b += 4) {
        const csimd_v4sf e = csimd_mel_energy4(melWeights, melOffsets, power, melStarts, melCounts4, b);
        csimd_store4(row + b, csimd_db4(e * scale));
    }
    for (; b < nMels; ++b)
        row[b] = csimd_db_exact(scale * csimd_mel_energy(melWeights + melOffsets[b], power + melStarts[b], melCounts4[b]));
}

/* Walks one frame index j over rows and descriptor frames together, so a frame needed by both is
   transformed once. When the work is split, the maximum comes from the ROWS_LATER call and the
   minimum from the ROWS_FROM_KEPT call, because each leaves the other value at its starting
   result. */
CSIMD_DISPATCH(csimd_fused_result, csimd_fused_logmel_desc_f32,
               (const csimd_fused_pass *pass),
               (pass)) {
    const csimd_dft_setup *setup = pass->setup;
    const int32_t nFFT = pass->nFFT, hop = pass->hop;
    const float *samples = pass->samples;
    const int64_t count = pass->count;
    const float *wEven = pass->wEven, *wOdd = pass->wOdd;
    float *power = pass->power;
    const float melScale = pass->melScale;
    const int32_t melFrames = pass->melFrames, nMels = pass->nMels;
    const int32_t *melStarts = pass->melStarts, *melCounts4 = pass->melCounts4, *melOffsets = pass->melOffsets;
    const float *melWeights = pass->melWeights;
    float *melOut = pass->melOut;
    const float binWidth = pass->binWidth;
    const int32_t computeFlux = pass->computeFlux, descStride = pass->descStride, descFrames = pass->descFrames;
    float *energy = pass->energy, *centroids = pass->centroids, *flux = pass->flux;
    csimd_fused_result result = {-100.0f, 0.0f, 0};
    float smallest = INFINITY;
    const int32_t M = (melFrames > 0 && nMels > 0) ? melFrames : 0;
    const int32_t D = descFrames > 0 ? descFrames : 0;
    /* Any stride other than 2 is taken as 1. */
    const int32_t stride = descStride == 2 ? 2 : 1;
    const int32_t half = nFFT / 2;
    /* This has to come before the period is worked out below, which divides by hop. Rows then read
       as silence and descriptors as zero. */
    if (!setup || nFFT < 2 || (nFFT & 1) || hop < 1 || csimd_dft_length(setup) != nFFT ||
        !csimd_dft_is_forward(setup)) {
        for (int32_t t = 0; t < M; ++t) fillRow(melOut + (int64_t)t * nMels, nMels, -100.0f);
        for (int32_t i = 0; i < D; ++i) {
            energy[i] = 0.0f;
            centroids[i] = 0.0f;
            if (computeFlux) flux[i] = 0.0f;
        }
        return result;
    }

    const PaddedSignal s = paddedSignalMake(samples, count, pass->paddedLength, pass->repeatPad);
    const int64_t plainCount = count < 0 ? 0 : count;
    /* Rows after which a repeated signal gives the same frame again, or 0 when the repeat does not
       fall on a hop. 48000 samples at hop 480 repeat every 100 rows. */
    const int64_t periodRows = (s.repeating && s.count % hop == 0) ? s.count / hop : 0;
    DescState d;
    descStart(&d, pass->magA, pass->magB, half, computeFlux);

    FrameStack stack;
    FrameScratch scratch = frameScratchMake(&stack, nFFT, half);
    float *frameBuffer = scratch.frame;
    float *real = scratch.real;
    float(*spectrum)[2] = scratch.spectrum;

    const int keep = pass->rows == CSIMD_ROWS_LATER;
    const int fromKept = pass->rows == CSIMD_ROWS_FROM_KEPT;
    /* Matches the allocated size of `power`, not just its half + 1 bins, because whole buffers are
       copied into `kept`. */
    const int64_t keptStride = (int64_t)half + 4;
    /* One past the last descriptor frame's j: three frames at stride 2 sit at 0, 2 and 4, giving
       5. Reading from kept power runs over the rows only. */
    const int64_t descSpan = D > 0 ? (int64_t)(D - 1) * stride + 1 : 0;
    const int64_t last = fromKept || M > descSpan ? M : descSpan;
    for (int64_t j = 0; j < last; ++j) {
        const int isMel = j < M;
        const int isDesc = (j % stride == 0) && (j / stride < D);
        if (!isMel && !isDesc) continue;
        if (keep && !isDesc) continue;
        const int32_t di = (int32_t)(j / stride);
        float *row = isMel && !keep ? melOut + j * nMels : NULL;
        /* Here j is below M and `keep` is off, so `row` is set. The kept entry is found by
           descriptor index, not by row: at stride 2, row 6 reads entry 3. */
        if (fromKept && isDesc) {
            /* Transformed by the descriptor call. */
            if (pass->keptSilent[di]) {
                fillRow(row, nMels, -100.0f);
                if (-100.0f < smallest) smallest = -100.0f;
            } else {
                writeMelRow(pass->kept + di * keptStride, melScale, nMels, melStarts, melCounts4, melOffsets,
                            melWeights, row);
                smallest = csimd_row_minimum(row, nMels, smallest);
            }
            continue;
        }
        const int64_t centre = j * hop;
        const int64_t start = centre - half;
        const int64_t end = start + nFFT;

        /* These shortcuts are for frames that are a row only, since a descriptor frame still needs
           its magnitudes. */
        if (isMel && !isDesc) {
            /* Equivalent to start >= s.valid: the whole frame lies past the valid samples. */
            if (centre >= s.valid + half) {
                fillRow(row, nMels, -100.0f);
                if (-100.0f < smallest) smallest = -100.0f;
                continue;
            }
            /* The source row exists and is finished because rows are filled in ascending order.
               Both frames must also lie clear of the start and of the end of the valid part, where
               padding would make them differ. The minimum already counts the copied values. */
            if (periodRows && j >= periodRows && start - s.count >= 0 && end <= s.valid) {
                memcpy(row, row - periodRows * nMels, (size_t)nMels * sizeof *row);
                continue;
            }
        }

        const float *frame;
        /* A frame that serves both uses takes the mel framing, so its descriptors are measured on
           the padded signal too. Only a frame without a row gets plain zeros outside the samples. */
        if (isMel) {
            if (start >= 0 && end <= s.valid && (!s.repeating || start / s.count == (end - 1) / s.count)) {
                frame = samples + (s.repeating ? start % s.count : start);
            } else {
                assembleFrame(&s, start, nFFT, frameBuffer);
                frame = frameBuffer;
            }
        } else {
            frame = plainFrame(samples, plainCount, centre, nFFT, frameBuffer);
        }
        if (!csimd_window_interleaved(frame, half, wEven, wOdd, real)) {
            if (row) {
                fillRow(row, nMels, -100.0f);
                if (-100.0f < smallest) smallest = -100.0f;
            }
            /* The flag is written for silent and sounding frames alike, so the caller need not
               clear the array. For a silent frame the kept power is not written and must not be
               read. */
            if (keep && isMel) pass->keptSilent[di] = 1;
            if (isDesc) descEmpty(&d, di, half, energy, centroids, flux);
            continue;
        }
        csimd_dft_forward_interleaved(setup, real, spectrum);
        csimd_r2c_power((const float(*)[2])spectrum, half, power);

        if (row) {
            writeMelRow(power, melScale, nMels, melStarts, melCounts4, melOffsets, melWeights, row);
            smallest = csimd_row_minimum(row, nMels, smallest);
        }
        if (keep && isMel) {
            memcpy(pass->kept + di * keptStride, power, (size_t)keptStride * sizeof *power);
            pass->keptSilent[di] = 0;
        }
        if (isDesc) {
            float *mag = d.current;
            /* The magnitudes come from the power already computed for the row, which spares a
               second transform. */
            for (int32_t k = 0; k <= half; ++k) mag[k] = sqrtf(power[k]);
            descMeasure(&d, di, half, binWidth, energy, centroids, flux);
        }
    }

    frameScratchFree(&scratch);
    result.maxEnergy = d.maxEnergy;
    result.maxIndex = d.maxIndex;
    /* With no row written `smallest` is still infinity, and the result falls back to -100. */
    result.minimum = isfinite(smallest) || smallest < 0 ? smallest : -100.0f;
    return result;
}

/* ln(10) / 10 in single precision, and the natural log of 1e-12. */
#define DB_TO_LN 0.230258509516716f
#define LN_FLOOR (-27.631021f)

/* Takes two passes over the rows, because the deviation needs finished means. The first pass also
   yields the per-frame values, reading levels from `mel` and linear energies from `power`; both
   hold frames x bands values, row after row. */
void csimd_handcrafted_mel_stats(const float *mel, const float *power, int32_t frames, int32_t bands,
                                 float *bandMean, float *bandStd, float *bandMax, float *frameLevel,
                                 float *frameCentroid, float *frameFlatness) {
    if (frames < 1 || bands < 1) return;
    for (int32_t b = 0; b < bands; ++b) {
        bandMean[b] = 0.0f;
        bandStd[b] = 0.0f;
        /* Starting here rather than at minus infinity makes -100 the lowest maximum a band can
           report. */
        bandMax[b] = -100.0f;
    }
    const csimd_v4sf lnScale = {DB_TO_LN, DB_TO_LN, DB_TO_LN, DB_TO_LN};
    const csimd_v4sf lnFloor = {LN_FLOOR, LN_FLOOR, LN_FLOOR, LN_FLOOR};
    for (int32_t i = 0; i < frames; ++i) {
        const float *row = mel + (int64_t)i * bands;
        const float *prow = power + (int64_t)i * bands;
        csimd_v4sf p4 = {0, 0, 0, 0}, w4 = {0, 0, 0, 0}, l4 = {0, 0, 0, 0};
        csimd_v4sf idx = {0, 1, 2, 3};
        const csimd_v4sf four = {4, 4, 4, 4};
        int32_t b = 0;
        for (; b + 4 <= bands; b += 4) {
            const csimd_v4sf v = csimd_load4(row + b);
            const csimd_v4sf p = csimd_load4(prow + b);
            csimd_store4(bandMean + b, csimd_load4(bandMean + b) + v);
            const csimd_v4sf mx = csimd_load4(bandMax + b);
            csimd_store4(bandMax + b, csimd_select4(v > mx, v, mx));
            p4 += p;
            w4 += idx * p;
            idx += four;
            const csimd_v4sf ln = v * lnScale;
            /* Converts dB back to a natural log without a log call, held at ln(1e-12), which is
               -120 dB. A value of -130 dB would give about -29.9 and counts as -27.63. */
            l4 += csimd_select4(ln > lnFloor, ln, lnFloor);
        }
        float P = (p4[0] + p4[1]) + (p4[2] + p4[3]);
        float W = (w4[0] + w4[1]) + (w4[2] + w4[3]);
        float L = (l4[0] + l4[1]) + (l4[2] + l4[3]);
        for (; b < bands; ++b) {
            const float v = row[b];
            bandMean[b] += v;
            if (v > bandMax[b]) bandMax[b] = v;
            P += prow[b];
            W += (float)b * prow[b];
            const float ln = v * DB_TO_LN;
            L += ln > LN_FLOOR ? ln : LN_FLOOR;
        }
        /* The threshold equals -120 dB, so the level meets the silent value without a jump, and
           the divisions by P below stay away from zero. */
        if (P > 1e-12f) {
            frameLevel[i] = 10.0f * log10f(P);
            /* With four bands and all the power in band 3 this is 3 / 4 = 0.75; it stays below 1
               for non-negative power. */
            frameCentroid[i] = (W / P) / (float)bands;
            /* Geometric mean over arithmetic mean. Four bands of power 0.01 (-20 dB) give
               exp(-4.605) / 0.01, about 1; power gathered in few bands pulls it towards 0. */
            frameFlatness[i] = expf(L / (float)bands) / (P / (float)bands);
        } else {
            frameLevel[i] = -120.0f;
            frameCentroid[i] = 0.0f;
            frameFlatness[i] = 0.0f;
        }
    }
    /* Must finish before the next loop, which subtracts these means. */
    for (int32_t b = 0; b < bands; ++b) bandMean[b] /= (float)frames;
    for (int32_t i = 0; i < frames; ++i) {
        const float *row = mel + (int64_t)i * bands;
        int32_t b = 0;
        for (; b + 4 <= bands; b += 4) {
            const csimd_v4sf diff = csimd_load4(row + b) - csimd_load4(bandMean + b);
            csimd_store4(bandStd + b, csimd_load4(bandStd + b) + diff * diff);
        }
        for (; b < bands; ++b) {
            const float diff = row[b] - bandMean[b];
            bandStd[b] += diff * diff;
        }
    }
    /* Divides by the number of frames, so a single frame gives 0. */
    for (int32_t b = 0; b < bands; ++b) bandStd[b] = sqrtf(bandStd[b] / (float)frames);
}
