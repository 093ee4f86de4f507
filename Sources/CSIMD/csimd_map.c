/*
 * Picks the first largest column of each row, gathers a sample's k best-scoring candidates as
 * distances, and moves 2-D points along edges by stochastic gradient steps. The three kernels
 * share no state and write only to arrays the caller passes. In the last, random draws are
 * computed from a counter and coordinates pass through relaxed atomic words, so shards may update
 * one position array together.
 */
#include "csimd_map.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

void csimd_argmax_rows_f32(const float *values, int64_t rows, int64_t columns, int32_t *out) {
    if (rows <= 0) return;
    /* With fewer than two columns the answer is 0 without reading values, which also covers rows
       that are empty. */
    if (columns < 2) {
        for (int64_t r = 0; r < rows; ++r) out[r] = 0;
        return;
    }
    for (int64_t r = 0; r < rows; ++r) {
        const float *row = values + r * columns;
        float best = row[0];
        int32_t at = 0;
        for (int64_t c = 1; c < columns; ++c) {
            /* Strictly greater, so the first of equal maxima wins: {1, 3, 3} gives 1. A NaN in
               column 0 is never replaced; a later one is never chosen. */
            if (row[c] > best) {
                best = row[c];
                at = (int32_t)c;
            }
        }
        out[r] = at;
    }
}

enum { knn_stack_slots = 64 };

/* Keeps k unsorted slots, replacing the lowest each time a better score arrives, then sorts once.
   With k = 2, scores 0.2, 0.9, 0.5 leave slots {0.5, 0.9} and distances of about 0.1 and 0.5.
   Sample indices must not be negative, since -1 marks an empty slot. */
void csimd_knn_select_row(const float *scores, int64_t candidate_count, const int32_t *candidates, int32_t own,
                          int32_t k, int32_t fallback, int32_t *out_idx, float *out_dist) {
    if (k <= 0) return;
    float stack_scores[knn_stack_slots];
    int32_t stack_idx[knn_stack_slots];
    float *slot_score = stack_scores;
    int32_t *slot_idx = stack_idx;
    void *heap = NULL;
    if (k > knn_stack_slots) {
        heap = malloc((size_t)k * (sizeof(float) + sizeof(int32_t)));
        if (!heap) abort();
        slot_score = (float *)heap;
        slot_idx = (int32_t *)(slot_score + k);
    }
    for (int32_t s = 0; s < k; ++s) {
        slot_score[s] = -INFINITY;
        slot_idx[s] = -1;
    }
    float threshold = -INFINITY;
    int32_t fill = 0;
    for (int64_t j = 0; j < candidate_count; ++j) {
        const int32_t sample = candidates ? candidates[j] : (int32_t)j;
        if (sample == own) continue;
        const float score = scores[j];
        /* Written negated so that NaN is rejected too. Once the slots are full, a score equal to
           the lowest stays out. */
        if (!(score > threshold)) continue;
        slot_score[fill] = score;
        slot_idx[fill] = sample;
        /* Rescan for the lowest slot; empty ones hold -INFINITY, so they fill before any real
           score is displaced. */
        threshold = slot_score[0];
        fill = 0;
        for (int32_t s = 1; s < k; ++s) {
            if (slot_score[s] < threshold) {
                threshold = slot_score[s];
                fill = s;
            }
        }
    }
    /* Stable insertion sort, highest score first. */
    for (int32_t i = 1; i < k; ++i) {
        const float score = slot_score[i];
        const int32_t sample = slot_idx[i];
        int32_t j = i - 1;
        /* Ties keep slot order, which may differ from candidate order: scores 0.2, 0.5, 0.5 with k
           = 2 yield samples 2, 1. */
        while (j >= 0 && slot_score[j] < score) {
            slot_score[j + 1] = slot_score[j];
            slot_idx[j + 1] = slot_idx[j];
            --j;
        }
        slot_score[j + 1] = score;
        slot_idx[j + 1] = sample;
    }
    for (int32_t r = 0; r < k; ++r) {
        if (slot_idx[r] < 0) {
            out_idx[r] = fallback;
            out_dist[r] = 1.0f;
        } else {
            out_idx[r] = slot_idx[r];
            const float d = 1.0f - slot_score[r];
            /* A score above 1 would give a negative distance, so it becomes 0. */
            out_dist[r] = d > 0.0f ? d : 0.0f;
        }
    }
    free(heap);
}

#define MAP_GOLDEN 0x9E3779B97F4A7C15ull

static inline uint64_t map_mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/* Draw j depends only on state and j, so draws can be skipped without disturbing others; the
   unsigned arithmetic wraps. */
static inline uint64_t map_draw(uint64_t state, uint64_t j) { return map_mix(state + j * MAP_GOLDEN); }

/* A coordinate pair seen as one word; may_alias because the array is floats. */
typedef uint64_t __attribute__((may_alias)) map_xy_word;

/* Loads x and y as one word, so a concurrent store cannot mix old and new halves. The pair must be
   8-byte aligned. */
static inline void map_load(float *positions, int64_t i, float xy[2]) {
    const uint64_t word = __atomic_load_n((map_xy_word *)(positions + 2 * i), __ATOMIC_RELAXED);
    memcpy(xy, &word, sizeof word);
}

static inline void map_store(float *positions, int64_t i, const float xy[2]) {
    uint64_t word;
    memcpy(&word, xy, sizeof word);
    __atomic_store_n((map_xy_word *)(positions + 2 * i), word, __ATOMIC_RELAXED);
}

/* Limits a step to 4 × alpha per axis; NaN passes through. */
static inline float map_clamp4(float v) { return v < -4.0f ? -4.0f : (v > 4.0f ? 4.0f : v); }

void csimd_map_sgd_shard(float *positions, const int32_t *heads, const int32_t *tails, const float *probabilities,
                         int64_t first, int64_t end, int64_t n, uint64_t state, float alpha) {
    if (n <= 0) return;
    uint64_t s = state;
    for (int64_t e = first; e < end; ++e) {
        /* The top 24 bits fit a float exactly, giving u in [0, 1), so an edge with probability 1
           is always taken. */
        const float u = (float)(map_draw(s, 1) >> 40) * 0x1p-24f;
        if (u > probabilities[e]) {
            s += MAP_GOLDEN;
            continue;
        }
        const int64_t h = heads[e];
        const int64_t t = tails[e];
        float yh[2], yt[2];
        map_load(positions, h, yh);
        map_load(positions, t, yt);
        {
            const float dx = yh[0] - yt[0];
            const float dy = yh[1] - yt[1];
            const float d2 = dx * dx + dy * dy;
            /* Coincident ends, including h == t, are left alone, which avoids 0 / 0 in w / d2. */
            if (d2 > 0.0f) {
                const float w = powf(d2, 0.895f);
                /* c is negative, so the head moves towards the tail and the tail by the opposite
                   step. At d2 = 1, w = 1 and c is about -1.095. */
                const float c = (w / d2) * -2.82283f / (1.0f + 1.577f * w);
                const float gx = alpha * map_clamp4(c * dx);
                const float gy = alpha * map_clamp4(c * dy);
                yh[0] += gx;
                yh[1] += gy;
                yt[0] -= gx;
                yt[1] -= gy;
                map_store(positions, h, yh);
                map_store(positions, t, yt);
            }
        }
        for (uint64_t draw = 2; draw <= 6; ++draw) {
            const int64_t j = (int64_t)(map_draw(s, draw) % (uint64_t)n);
            /* Skipping the head itself leaves the later draws unchanged, as each has a fixed
               number. */
            if (j == h) continue;
            float yj[2];
            map_load(positions, j, yj);
            const float dx = yh[0] - yj[0];
            const float dy = yh[1] - yj[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 > 0.0f) {
                const float c = 1.79f / ((d2 + 0.001f) * (1.0f + 1.577f * powf(d2, 0.895f)));
                yh[0] += alpha * map_clamp4(c * dx);
                yh[1] += alpha * map_clamp4(c * dy);
            } else {
                /* Coincident points have no direction to part in, so the head takes the largest
                   clamped step along x. */
                yh[0] += 4.0f * alpha;
            }
            map_store(positions, h, yh);
        }
        /* A taken edge uses draws 1 to 6 and a skipped one only draw 1; advancing by that many
           keeps the next edge's draws from overlapping these. */
        s += 6 * MAP_GOLDEN;
    }
}
