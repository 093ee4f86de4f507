/*
 * Embeds the weights file in read-only data at assembly time and hands out its address, length and
 * version text, so nothing is loaded or freed at run time.
 */
#include "Vectors/csimd_category_head.h"

/* The build names the file: the generated stand-in or a trained head. */
#ifndef CSIMD_CATEGORY_HEAD_FILE
#error "CSIMD_CATEGORY_HEAD_FILE must name the head weights"
#endif

/* The closing .previous returns the assembler to the section it was in; without it, what the
   compiler emits next could land in .rodata. */
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl csimd_category_head_blob\n"
        ".hidden csimd_category_head_blob\n"
        "csimd_category_head_blob:\n"
        ".incbin \"" CSIMD_CATEGORY_HEAD_FILE "\"\n"
        ".globl csimd_category_head_blob_end\n"
        ".hidden csimd_category_head_blob_end\n"
        "csimd_category_head_blob_end:\n"
        ".previous\n");

extern const uint8_t csimd_category_head_blob[] __attribute__((visibility("hidden")));
extern const uint8_t csimd_category_head_blob_end[] __attribute__((visibility("hidden")));

const uint8_t *csimd_category_head_weights(int64_t *size) {
    /* The end label sits just past the last byte, so the two addresses differ by the file's
       length. */
    if (size) *size = (int64_t)(csimd_category_head_blob_end - csimd_category_head_blob);
    return csimd_category_head_blob;
}

#ifndef CSIMD_CATEGORY_HEAD_MODEL_VERSION
#define CSIMD_CATEGORY_HEAD_MODEL_VERSION ""
#endif

const char *csimd_category_head_model_version(void) { return CSIMD_CATEGORY_HEAD_MODEL_VERSION; }
