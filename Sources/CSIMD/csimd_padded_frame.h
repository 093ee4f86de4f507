/* The padded, reflected signal that log-mel frames read (zero tail or whole
   repetitions, reflection at both ends), shared by the log-mel kernel and the
   fused indexing kernel so both read frames alike. */
#ifndef CSIMD_PADDED_FRAME_H
#define CSIMD_PADDED_FRAME_H

#include <stdint.h>
#include <string.h>

typedef struct {
    const float *signal;
    int64_t count;       /* C */
    int64_t padded;      /* P */
    int64_t valid;       /* V: x[n] = signal[n mod C] below it, zero from it */
    int repeating;       /* the signal repeats whole inside the valid part */
} PaddedSignal;

static inline float paddedSample(const PaddedSignal *s, int64_t n) {
    if (n < 0 || n >= s->valid) return 0.0f;
    return s->signal[s->repeating ? n % s->count : n];
}

/* Copies x[a .. b) (0 <= a <= b <= P) into dst, a period at a time. */
static inline void copyPadded(const PaddedSignal *s, int64_t a, int64_t b, float *dst) {
    int64_t n = a;
    while (n < b) {
        if (n >= s->valid) {
            memset(dst, 0, (size_t)(b - n) * sizeof *dst);
            return;
        }
        const int64_t offset = s->repeating ? n % s->count : n;
        int64_t len = b - n;
        if (s->valid - n < len) len = s->valid - n;
        if (s->repeating && s->count - offset < len) len = s->count - offset;
        memcpy(dst, s->signal + offset, (size_t)len * sizeof *dst);
        dst += len;
        n += len;
    }
}

/* The nFFT samples of the frame that starts at position `start`, reflected
   about the first and last padded samples without repeating them. */
static inline void assembleFrame(const PaddedSignal *s, int64_t start, int32_t nFFT, float *frame) {
    const int64_t last = s->padded - 1;
    const int64_t end = start + nFFT;
    int64_t p = start;
    for (; p < end && p < 0; ++p) {
        int64_t n = -p;
        if (n > last) n = last;
        frame[p - start] = paddedSample(s, n);
    }
    const int64_t middleEnd = end < s->padded ? end : s->padded;
    if (p < middleEnd) {
        copyPadded(s, p, middleEnd, frame + (p - start));
        p = middleEnd;
    }
    for (; p < end; ++p) {
        int64_t n = 2 * last - p;
        if (n < 0) n = 0;
        frame[p - start] = paddedSample(s, n);
    }
}

static inline void fillRow(float *row, int32_t nMels, float value) {
    for (int32_t b = 0; b < nMels; ++b) row[b] = value;
}

/* The padded signal of `count` samples in `paddedLength`: the samples and a
   zero tail, or with `repeatPad` the samples repeated whole while they fit. */
static inline PaddedSignal paddedSignalMake(const float *signal, int64_t count, int64_t paddedLength,
                                            int32_t repeatPad) {
    PaddedSignal s = {signal, count < 0 ? 0 : count, paddedLength < 0 ? 0 : paddedLength, 0, 0};
    if (!repeatPad) {
        s.valid = s.count < s.padded ? s.count : s.padded;
    } else if (s.count >= s.padded) {
        s.valid = s.padded;
    } else if (s.count >= 1) {
        s.valid = s.count * (s.padded / s.count);
        s.repeating = 1;
    }
    return s;
}

#endif
