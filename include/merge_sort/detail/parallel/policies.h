#ifndef MERGE_SORT_DETAIL_PARALLEL_POLICIES_H
#define MERGE_SORT_DETAIL_PARALLEL_POLICIES_H

// The execution policies that the parallel forms take (parallel_sort.h), and what the
// sort reads of each: how many threads, and, for the tests only, how many of them may
// be started and where to tell what the sort did.

#include <limits>
#include <thread>
#include <type_traits>

#include "../config.h"
#include "../traits.h"
#include "phases.h"
#include "tuning.h"

// The standard policies. libstdc++'s <execution> brings in oneTBB's headers where they are
// installed, which then want the program linked with -ltbb; its policy types alone are in
// <pstl/execution_defs.h>, the same types that std::execution names.
#if defined(__GLIBCXX__) && __has_include(<pstl/execution_defs.h>)
#include <pstl/execution_defs.h>
#define MSORT_HAS_STD_POLICIES 1
namespace msort::detail::std_execution {
using __pstl::execution::is_execution_policy_v;
using __pstl::execution::parallel_policy;
using __pstl::execution::parallel_unsequenced_policy;
}  // namespace msort::detail::std_execution
#elif __has_include(<execution>)
#include <execution>
#if defined(__cpp_lib_execution)
#define MSORT_HAS_STD_POLICIES 1
namespace msort::detail::std_execution {
using std::is_execution_policy_v;
using std::execution::parallel_policy;
using std::execution::parallel_unsequenced_policy;
}  // namespace msort::detail::std_execution
#endif
#endif

namespace msort {

class parallel_policy;  // parallel_sort.h

namespace detail {

// For the tests: a policy of `threads` threads (0: as many as the hardware runs) whose
// thread starts fail, as std::thread's can, once `startable` have been started, and which
// tells `trace` what the sort did.
struct TestPolicy {
    unsigned threads = 0;
    unsigned startable = std::numeric_limits<unsigned>::max();
    ParallelTrace* trace = nullptr;
};

template <typename P>
constexpr TestPolicy as_test_policy(const P& policy)
{
    if constexpr (std::is_same_v<P, TestPolicy>) {
        return policy;
    } else {
        return TestPolicy{policy.threads()};
    }
}

// The policy, but starting a thread fails once `startable` have been started.
template <typename P>
constexpr TestPolicy failing_after(const P& policy, unsigned startable)
{
    TestPolicy test = as_test_policy(policy);
    test.startable = startable;
    return test;
}

// The policy, telling `trace` what the sort did.
template <typename P>
constexpr TestPolicy traced(const P& policy, ParallelTrace* trace)
{
    TestPolicy test = as_test_policy(policy);
    test.trace = trace;
    return test;
}

inline namespace MSORT_LANGUAGE {

template <typename P>
constexpr bool is_std_policy()
{
#ifdef MSORT_HAS_STD_POLICIES
    return std_execution::is_execution_policy_v<plain_t<P>>;
#else
    return false;
#endif
}

template <typename P>
constexpr bool IS_POLICY = std::is_same_v<plain_t<P>, parallel_policy> ||
                           std::is_same_v<plain_t<P>, TestPolicy> || is_std_policy<P>();

inline unsigned hardware_threads()
{
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : threads;
}

template <typename P>
unsigned threads_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, parallel_policy>) {
        return policy.threads() == 0 ? hardware_threads() : policy.threads();
    } else if constexpr (std::is_same_v<plain_t<P>, TestPolicy>) {
        return policy.threads == 0 ? hardware_threads() : policy.threads;
    }
#ifdef MSORT_HAS_STD_POLICIES
    else if constexpr (std::is_same_v<plain_t<P>, std_execution::parallel_policy> ||
                       std::is_same_v<plain_t<P>, std_execution::parallel_unsequenced_policy>) {
        return hardware_threads();
    }
#endif
    else {
        return 1;
    }
}

template <typename P>
unsigned startable_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, TestPolicy>) {
        return policy.startable;
    } else {
        return std::numeric_limits<unsigned>::max();
    }
}

template <typename P>
ParallelTrace* trace_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, TestPolicy>) {
        return policy.trace;
    } else {
        return nullptr;
    }
}

}  // namespace MSORT_LANGUAGE
}  // namespace detail
}  // namespace msort

#endif
