/* The category classifier's head weights, compiled into the program. */
#ifndef CSIMD_CATEGORY_HEAD_H
#define CSIMD_CATEGORY_HEAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The blob's bytes (read-only, alive for the whole program); its length is
   stored through `size` when `size` is not null. */
const uint8_t *csimd_category_head_weights(int64_t *size);

/* The version tag of the listening model the head was trained on; the empty
   text for the generated stand-in, which was trained on no model. */
const char *csimd_category_head_model_version(void);

#ifdef __cplusplus
}
#endif

#endif
