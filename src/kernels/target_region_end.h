// Closes the part target_region_begin.h opened, after the kernel's passes and its table.

}  // namespace
}  // namespace zul::kernels::ZUL_KERNEL

#if defined(ZUL_KERNEL_TARGET)
#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#undef ZUL_KERNEL_REGION
#undef ZUL_KERNEL_PRAGMA
#undef ZUL_KERNEL_TARGET
#endif
#undef ZUL_KERNEL
