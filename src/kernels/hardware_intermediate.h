#pragma once

#include <cfloat>

// Whether the arithmetic's intermediates can be this processor's own `long double`: where it
// is the x87's 80-bit format, with the 64-bit significand the intermediates need, the hardware
// works them faster than the software type does (bench/intermediate_speed). Defining
// ZUL_SOFTWARE_INTERMEDIATE takes the software type everywhere.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(ZUL_SOFTWARE_INTERMEDIATE)
#define ZUL_HARDWARE_INTERMEDIATE 1
#endif
