// Opens the region of a kernel file built for its instruction set: every function defined
// from here to target_region_end.h is compiled for ZUL_KERNEL_TARGET (a target string such as
// "avx2,bmi,popcnt"), and nothing before it is. Include every header that is shared with other
// files before the region, so that their inline functions keep the baseline's instructions
// wherever the linker takes them from; include only the generic kernel headers inside it, in
// the file's own anonymous namespace. No include guard: each kernel file opens one region.

#define ZUL_KERNEL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ZUL_KERNEL_REGION(isa) \
  ZUL_KERNEL_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
ZUL_KERNEL_REGION(ZUL_KERNEL_TARGET)
#elif defined(__GNUC__)
#define ZUL_KERNEL_REGION(isa) ZUL_KERNEL_PRAGMA(GCC target(isa))
#pragma GCC push_options
ZUL_KERNEL_REGION(ZUL_KERNEL_TARGET)
#else
#error "a kernel's region needs GCC or Clang"
#endif
