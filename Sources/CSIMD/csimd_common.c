#include "csimd.h"

/* Version of the kernel set, bumped when any kernel's results change. */
int csimd_version(void) { return 1; }
