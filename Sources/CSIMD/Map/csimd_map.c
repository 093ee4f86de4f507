#include "Map/csimd_map.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

void csimd_argmax_rows_f32(const float *values, int64_t rows, int64_t columns, int32_t *out) {
    if (rows <= 0) return;
    if (columns < 2) {
        for (int64_t r = 0; r < rows; ++r) out[r] = 0;
        return;
    }
    for (int64_t r = 0; r < rows; ++r) {
        const float *row = values + r * columns;
        float best = row[0];
        int32_t at = 0;
        for (int64_t c = 1; c < columns; ++c) {
            if (row[c] > best) {
                best = row[c];
                at = (int32_t)c;
            }
        }
        out[r] = at;
    }
}

enum { knn_stack_slots = 64 };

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
        if (!(score > threshold)) continue;
        slot_score[fill] = score;
        slot_idx[fill] = sample;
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

static inline uint64_t map_draw(uint64_t state, uint64_t j) { return map_mix(state + j * MAP_GOLDEN); }

/* A coordinate pair seen as one word; may_alias because the array is floats. */
typedef uint64_t __attribute__((may_alias)) map_xy_word;

static inline void map_load(float *positions, int64_t i, float xy[2]) {
    const uint64_t word = __atomic_load_n((map_xy_word *)(positions + 2 * i), __ATOMIC_RELAXED);
    memcpy(xy, &word, sizeof word);
}

static inline void map_store(float *positions, int64_t i, const float xy[2]) {
    uint64_t word;
    memcpy(&word, xy, sizeof word);
    __atomic_store_n((map_xy_word *)(positions + 2 * i), word, __ATOMIC_RELAXED);
}

static inline float map_clamp4(float v) { return v < -4.0f ? -4.0f : (v > 4.0f ? 4.0f : v); }

/* One processed edge: its two ends and the five samples it is pushed from. */
typedef struct {
    int64_t h, t;
    int64_t j[5];
} map_edge;

enum { map_group_edges = 4 };

/* Whether b can run beside a without either seeing the other's writes: b
   moves nothing a reads, and a moves nothing b reads. */
static inline int map_independent(const map_edge *a, const map_edge *b) {
    for (int side = 0; side < 2; ++side) {
        const int64_t moved = side == 0 ? b->h : b->t;
        if (moved == a->h || moved == a->t) return 0;
        for (int k = 0; k < 5; ++k)
            if (moved == a->j[k]) return 0;
        const int64_t own = side == 0 ? a->h : a->t;
        for (int k = 0; k < 5; ++k)
            if (own == b->j[k]) return 0;
    }
    return 1;
}

/* The edges of a group, step by step in lockstep. Every edge's own steps keep
   their order and no edge reads what another of the group writes, so each
   sees exactly the positions it would see run alone, in turn; the lockstep
   lets the processor overlap the edges' chains of dependent powf calls,
   which are what one edge's time is. */
static void map_run_group(float *positions, const map_edge *group, int count, float alpha) {
    float yh[map_group_edges][2];
    for (int g = 0; g < count; ++g) {
        const map_edge *e = &group[g];
        float yt[2];
        map_load(positions, e->h, yh[g]);
        map_load(positions, e->t, yt);
        const float dx = yh[g][0] - yt[0];
        const float dy = yh[g][1] - yt[1];
        const float d2 = dx * dx + dy * dy;
        if (d2 > 0.0f) {
            const float w = powf(d2, 0.895f);
            const float c = (w / d2) * -2.82283f / (1.0f + 1.577f * w);
            const float gx = alpha * map_clamp4(c * dx);
            const float gy = alpha * map_clamp4(c * dy);
            yh[g][0] += gx;
            yh[g][1] += gy;
            yt[0] -= gx;
            yt[1] -= gy;
            map_store(positions, e->h, yh[g]);
            map_store(positions, e->t, yt);
        }
    }
    for (int k = 0; k < 5; ++k) {
        for (int g = 0; g < count; ++g) {
            const map_edge *e = &group[g];
            const int64_t j = e->j[k];
            if (j == e->h) continue;
            float yj[2];
            map_load(positions, j, yj);
            const float dx = yh[g][0] - yj[0];
            const float dy = yh[g][1] - yj[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 > 0.0f) {
                const float c = 1.79f / ((d2 + 0.001f) * (1.0f + 1.577f * powf(d2, 0.895f)));
                yh[g][0] += alpha * map_clamp4(c * dx);
                yh[g][1] += alpha * map_clamp4(c * dy);
            } else {
                yh[g][0] += 4.0f * alpha;
            }
            map_store(positions, e->h, yh[g]);
        }
    }
}

void csimd_map_sgd_shard(float *positions, const int32_t *heads, const int32_t *tails, const float *probabilities,
                         int64_t first, int64_t end, int64_t n, uint64_t state, float alpha) {
    if (n <= 0) return;
    /* Which edges run and what they draw depends on the counter alone, never
       on the positions, so the edges are read ahead and gathered into groups
       of consecutive processed edges that touch none of each other's
       samples; an edge that would conflict starts the next group. */
    map_edge group[map_group_edges];
    int count = 0;
    uint64_t s = state;
    for (int64_t e = first; e < end; ++e) {
        const float u = (float)(map_draw(s, 1) >> 40) * 0x1p-24f;
        if (u > probabilities[e]) {
            s += MAP_GOLDEN;
            continue;
        }
        map_edge next;
        next.h = heads[e];
        next.t = tails[e];
        for (uint64_t draw = 2; draw <= 6; ++draw) next.j[draw - 2] = (int64_t)(map_draw(s, draw) % (uint64_t)n);
        s += 6 * MAP_GOLDEN;
        int fits = count < map_group_edges;
        for (int g = 0; fits && g < count; ++g) fits = map_independent(&group[g], &next);
        if (!fits) {
            map_run_group(positions, group, count, alpha);
            count = 0;
        }
        group[count++] = next;
    }
    if (count > 0) map_run_group(positions, group, count, alpha);
}
