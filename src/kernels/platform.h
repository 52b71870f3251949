// Which processor family the build is for: MERGE_SORT_X86 (x86-64) or MERGE_SORT_NEON
// (AArch64), defined as 1 where it is that one. No include guard, on purpose: every file
// that tests the two includes this one and #undefs both at its end, so that neither is
// left to the files compiled after it (the user's own, in the header-only mode).

#if defined(__x86_64__) || defined(_M_X64)
#define MERGE_SORT_X86 1
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define MERGE_SORT_NEON 1
#endif
