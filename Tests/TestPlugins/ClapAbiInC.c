/* The CLAP declarations are plain C: compiling them here as C checks that,
 * and checks their layout in C as well as in C++. */
#include "clap/clap_abi.h"

int velk_clap_abi_in_c(void);
int velk_clap_abi_in_c(void) { return (int)sizeof(clap_event_param_value_t); }
