// Opens a kernel file's own part: the namespace zul::kernels::ZUL_KERNEL (internal to the file)
// and, where ZUL_KERNEL_TARGET names a target such as "avx2,bmi,popcnt", the region in which
// every function defined up to target_region_end.h is compiled for it, and nothing before it
// is. Include every header shared with other files before this one, so that their inline
// functions keep the baseline's instructions wherever the linker takes them from, and only
// the generic kernel headers inside. No include guard: each kernel file opens one part.

#if defined(ZUL_KERNEL_TARGET)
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
#endif

namespace zul::kernels::ZUL_KERNEL {
namespace {
