#ifndef STD_POLICIES_H
#define STD_POLICIES_H

// The standard library's execution policies, as `policies::par` and so on, where the
// library takes them (MSORT_HAS_STD_POLICIES, from <merge_sort/parallel_sort.h>).
// libstdc++'s <execution> would want oneTBB linked where it is installed; its policy
// objects, which std::execution names, are in pstl/execution_defs.h.

#include <merge_sort/parallel_sort.h>

#ifdef MSORT_HAS_STD_POLICIES
#if defined(__GLIBCXX__) && __has_include(<pstl/execution_defs.h>)
#include <pstl/execution_defs.h>
namespace policies = __pstl::execution;
#else
#include <execution>
namespace policies = std::execution;
#endif
#endif

#endif
