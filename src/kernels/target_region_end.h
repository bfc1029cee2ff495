// Closes the region target_region_begin.h opened.

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#undef ZUL_KERNEL_REGION
#undef ZUL_KERNEL_PRAGMA
#undef ZUL_KERNEL_TARGET
