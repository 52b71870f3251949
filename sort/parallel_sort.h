#ifndef MERGE_SORT_PARALLEL_SORT_H
#define MERGE_SORT_PARALLEL_SORT_H

// msort::stable_sort on several threads: the forms of stable_sort.h with an execution
// policy first, in the standard library's style. Included by stable_sort.h, at its end.
//
//   msort::stable_sort(policy, first, last, scratch_first, comp = {}, proj = {})
//   msort::stable_sort(policy, range, scratch_range, comp = {}, proj = {})    C++20
//   msort::stable_sort(policy, first, last, comp = {}, proj = {})             allocates
//   msort::stable_sort(policy, range, comp = {}, proj = {})                   C++20, allocates
//
// The policy is msort::parallel(n) (n threads; 0 or none: std::thread::hardware_concurrency()),
// or one of the standard library's where it has them: std::execution::par and par_unseq
// take every hardware thread, seq (and unseq) is the sequential sort.
//
// The sort is the sequential one, cut in parts: the same halving, the same merges. The
// ranges at one depth of the halving, several per thread, are sorted on the threads by
// the sequential recursion; every merge above that depth is split into pieces of equal
// output length, one per thread, at split points found by binary search (on equal keys
// the left half's elements stay first). The result is, byte for byte, the sequential
// sort's. The threads are started by the call, which works on one of them itself, and
// are all joined before it returns. Ranges shorter than PARALLEL_THRESHOLD elements are
// sorted on the caller's thread alone. comp and proj are called from several threads at
// once and must allow that.
//
// Faults, beyond those of the sequential sort (stable_sort.h), which hold here too:
// - a comparison, projection or move that throws, on any thread: every thread stops at
//   its next step, all are joined, one of the exceptions reaches the caller, and the range
//   holds each of its elements exactly once;
// - a thread that cannot be started (std::system_error): the sort goes on with those that
//   were, down to the caller's own, with the same result;
// - a comparator that is no strict weak order: a merge whose split points come out
//   inconsistent is done whole on one thread; a permutation is left and every thread ends.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Included by stable_sort.h, after everything this header builds on.
#ifndef MERGE_SORT_STABLE_SORT_H
#error "include <merge_sort/stable_sort.h>, which includes this header"
#endif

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

namespace detail {
struct PolicyAccess;
}

// Sorts on `threads` threads, the caller's among them; 0: as many as the hardware runs.
class parallel_policy {
public:
    constexpr parallel_policy() noexcept = default;
    constexpr explicit parallel_policy(unsigned threads) noexcept : threads_(threads) {}

    [[nodiscard]] constexpr unsigned threads() const noexcept { return threads_; }

private:
    friend struct detail::PolicyAccess;
    unsigned threads_ = 0;
    // How many threads may be started before a start fails as std::thread's can: for the
    // tests of that path.
    unsigned startable_ = std::numeric_limits<unsigned>::max();
};

constexpr parallel_policy parallel(unsigned threads = 0) noexcept
{
    return parallel_policy(threads);
}

namespace detail {

struct PolicyAccess {
    // The policy, but starting a thread fails once `startable` have been started.
    static constexpr parallel_policy failing_after(parallel_policy policy, unsigned startable)
    {
        policy.startable_ = startable;
        return policy;
    }
    static constexpr unsigned startable(const parallel_policy& policy) { return policy.startable_; }
};

}  // namespace detail

// As in stable_sort.h: what differs between C++17 and C++20 in a namespace of each's own.
namespace detail {
inline namespace MSORT_LANGUAGE {

template <typename P>
using plain = std::remove_cv_t<std::remove_reference_t<P>>;

template <typename P>
constexpr bool is_std_policy()
{
#ifdef MSORT_HAS_STD_POLICIES
    return std_execution::is_execution_policy_v<plain<P>>;
#else
    return false;
#endif
}

template <typename P>
constexpr bool IS_POLICY = std::is_same_v<plain<P>, parallel_policy> || is_std_policy<P>();

// Ranges shorter than this are sorted on the caller's thread: starting threads and the
// synchronisation between the steps cost more than they save below it.
constexpr Index PARALLEL_THRESHOLD = Index{1} << 15;
// Each thread gets at least this many elements, and each part sorted whole on a thread
// at least LEAST_PART.
constexpr Index LEAST_PER_THREAD = Index{1} << 14;
constexpr Index LEAST_PART = Index{1} << 12;
// The halving goes this many levels below the depth that has a range for each thread, so
// that the threads, taking the ranges in turn, finish them at about the same time.
constexpr int EXTRA_DEPTH = 3;
// Each level's merges are cut into this many pieces per thread, taken in turn too, of at
// least LEAST_PIECE elements each: a thread that the system holds up leaves less undone
// for the others to wait for.
constexpr Index PIECES_PER_THREAD = 4;
constexpr Index LEAST_PIECE = Index{1} << 13;

inline unsigned hardware_threads()
{
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : threads;
}

template <typename P>
unsigned threads_of(const P& policy)
{
    if constexpr (std::is_same_v<plain<P>, parallel_policy>) {
        return policy.threads() == 0 ? hardware_threads() : policy.threads();
    }
#ifdef MSORT_HAS_STD_POLICIES
    else if constexpr (std::is_same_v<plain<P>, std_execution::parallel_policy> ||
                       std::is_same_v<plain<P>, std_execution::parallel_unsequenced_policy>) {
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
    if constexpr (std::is_same_v<plain<P>, parallel_policy>) {
        return PolicyAccess::startable(policy);
    } else {
        return std::numeric_limits<unsigned>::max();
    }
}

// A range of the halving: its first position, its length, and its left half's length.
struct Part {
    Index first;
    Index count;
    Index left_count;
};

// One piece of a merge, in positions relative to its range: out[out_first .. out_last)
// from the left half's [left_first, left_last) and the right half's
// [right_first, right_last). `slot` numbers the pieces of one level.
struct Piece {
    std::size_t part;
    std::size_t slot;
    Index out_first;
    Index out_last;
    Index left_first;
    Index left_last;
    Index right_first;
    Index right_last;
    bool whole;
};

// How many of the k first elements of the merge of in[0 .. left_count) and
// in[left_count .. count) come from the left half, on equal keys the left half's first.
// Only positions within the two halves are read, whatever `before` answers.
template <typename In, typename Less>
Index split_point(In in, Index left_count, Index count, Index k, const Less& before)
{
    const Index right_count = count - left_count;
    Index low = k > right_count ? k - right_count : 0;
    Index high = k < left_count ? k : left_count;
    while (low < high) {
        const Index middle = low + ((high - low) / 2);
        // left[middle] is among the first k unless right[k - middle - 1] comes before it.
        if (before(in[left_count + (k - middle - 1)], in[middle])) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Merges left[0 .. left_count) and right[0 .. right_count) into out. Branch-free elements
// are copied, which leaves the input as it was should a comparison throw; others are
// moved, and should a comparison or move throw, what was moved goes back first.
template <typename In, typename Out, typename Less>
void merge_piece(In left, Index left_count, In right, Index right_count, Out out,
                 const Less& before)
{
    using T = typename std::iterator_traits<In>::value_type;
    Index i = 0;
    Index j = 0;
    if constexpr (branch_free<T>()) {
        while (i < left_count && j < right_count) {
            const auto right_first = static_cast<Index>(before(right[j], left[i]));
            out[i + j] = right_first != 0 ? right[j] : left[i];
            j += right_first;
            i += 1 - right_first;
        }
        for (; i < left_count; ++i) {
            out[i + j] = left[i];
        }
        for (; j < right_count; ++j) {
            out[i + j] = right[j];
        }
    } else {
        try {
            while (i < left_count && j < right_count) {
                if (before(right[j], left[i])) {
                    out[i + j] = std::move(right[j]);
                    ++j;
                } else {
                    out[i + j] = std::move(left[i]);
                    ++i;
                }
            }
            for (; i < left_count; ++i) {
                out[i + j] = std::move(left[i]);
            }
            for (; j < right_count; ++j) {
                out[i + j] = std::move(right[j]);
            }
        } catch (...) {
            // left[0 .. i) and right[0 .. j) were moved to out[0 .. i + j): they go back
            // to those places, in another order.
            for (Index k = 0; k < i; ++k) {
                left[k] = std::move(out[k]);
            }
            for (Index k = 0; k < j; ++k) {
                right[k] = std::move(out[i + k]);
            }
            throw;
        }
    }
}

// The steps of the parallel sort over any random-access iterators: the sequential sort's
// own (TemplateSteps) for the parts and the whole merges, and pieces of merges.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class TemplateParallelSteps {
    using Steps = TemplateSteps<It, ScratchIt, Comp, Proj>;

public:
    static constexpr bool MAY_THROW = Steps::MAY_THROW;

    TemplateParallelSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj)
        : values_(values), scratch_(scratch), comp_(comp), proj_(proj)
    {
    }

    void sort_part(Index first, Index count, bool into_scratch) const
    {
        Steps steps(values_, scratch_, comp_, proj_);
        sort_into(steps, first, count, into_scratch);
    }

    void merge_whole(const Part& part, bool into_scratch) const
    {
        Steps steps(values_, scratch_, comp_, proj_);
        steps.merge(part.first, part.left_count, part.count, into_scratch);
    }

    [[nodiscard]] Index split(const Part& part, bool into_scratch, Index k) const
    {
        const Before<Comp, Proj> before{comp_, proj_};
        if (into_scratch) {
            return split_point(values_ + part.first, part.left_count, part.count, k, before);
        }
        return split_point(scratch_ + part.first, part.left_count, part.count, k, before);
    }

    void merge_part_piece(const Part& part, const Piece& piece, bool into_scratch) const
    {
        if (into_scratch) {
            piece_between(values_ + part.first, scratch_ + part.first, part, piece);
        } else {
            piece_between(scratch_ + part.first, values_ + part.first, part, piece);
        }
    }

    // scratch[from .. from + count) to values[to .. to + count), while unwinding.
    void move_to_values(Index from, Index to, Index count) const
    {
        for (Index i = 0; i < count; ++i) {
            values_[to + i] = std::move(scratch_[from + i]);
        }
    }

private:
    template <typename In, typename Out>
    void piece_between(In in, Out out, const Part& part, const Piece& piece) const
    {
        const Before<Comp, Proj> before{comp_, proj_};
        merge_piece(in + piece.left_first, piece.left_last - piece.left_first,
                    in + (part.left_count + piece.right_first),
                    piece.right_last - piece.right_first, out + piece.out_first, before);
    }

    It values_;
    ScratchIt scratch_;
    Comp& comp_;
    Proj& proj_;
};

// The same for int32 in ascending order, on the library's kernels.
class KernelParallelSteps {
public:
    static constexpr bool MAY_THROW = false;

    KernelParallelSteps(std::int32_t* values, std::int32_t* scratch)
        : values_(values), scratch_(scratch)
    {
    }

    void sort_part(Index first, Index count, bool into_scratch) const
    {
        sort_numbers_into(values_, scratch_, first, count, into_scratch);
    }

    void merge_whole(const Part& part, bool into_scratch) const
    {
        merge_number_halves(from(into_scratch) + part.first, to(into_scratch) + part.first,
                            part.left_count, part.count);
    }

    [[nodiscard]] Index split(const Part& part, bool into_scratch, Index k) const
    {
        return split_point(from(into_scratch) + part.first, part.left_count, part.count, k,
                           std::less<>());
    }

    void merge_part_piece(const Part& part, const Piece& piece, bool into_scratch) const
    {
        const std::int32_t* in = from(into_scratch) + part.first;
        merge_number_runs(in + piece.left_first, piece.left_last - piece.left_first,
                          in + part.left_count + piece.right_first,
                          piece.right_last - piece.right_first,
                          to(into_scratch) + part.first + piece.out_first);
    }

    void move_to_values(Index from_index, Index to_index, Index count) const
    {
        std::copy(scratch_ + from_index, scratch_ + from_index + count, values_ + to_index);
    }

private:
    [[nodiscard]] const std::int32_t* from(bool into_scratch) const
    {
        return into_scratch ? values_ : scratch_;
    }
    [[nodiscard]] std::int32_t* to(bool into_scratch) const
    {
        return into_scratch ? scratch_ : values_;
    }

    std::int32_t* values_;
    std::int32_t* scratch_;
};

// One parallel sort of values[0 .. count) on up to `wanted` threads.
template <typename Steps>
class ParallelSort {
    struct Split {
        std::size_t part = 0;
        Index left = 0;
        bool inside = false;
    };
    // Where the threads stopped: sorting the parts, finding a level's split points, or
    // merging its pieces.
    enum class Stage { parts, splits, pieces };
    enum class State { waiting, running, abandoned };

public:
    ParallelSort(const Steps& steps, Index count) : steps_(steps), count_(count) {}

    void run(unsigned wanted, unsigned startable)
    {
        run_threads(wanted, startable);
        if (error_) {
            if constexpr (Steps::MAY_THROW) {
                put_back();
            }
            std::rethrow_exception(error_);
        }
    }

private:
    // Starts the threads, works beside them, and returns when all are joined.
    void run_threads(unsigned wanted, unsigned startable)
    {
        const auto most = static_cast<unsigned>(
            std::max<Index>(1, std::min<Index>(wanted, count_ / LEAST_PER_THREAD)));
        std::vector<std::thread> threads;
        threads.reserve(most - 1);
        // The threads wait for the plan, made once it is known how many could start; they
        // are joined however this ends, and let go without work if the plan failed.
        class Joiner {
        public:
            Joiner(ParallelSort& owner, std::vector<std::thread>& started)
                : sort_(owner), threads_(started)
            {
            }
            Joiner(const Joiner&) = delete;
            Joiner& operator=(const Joiner&) = delete;
            Joiner(Joiner&&) = delete;
            Joiner& operator=(Joiner&&) = delete;
            ~Joiner()
            {
                sort_.release(false);
                for (std::thread& thread : threads_) {
                    thread.join();
                }
            }

        private:
            ParallelSort& sort_;
            std::vector<std::thread>& threads_;
        };
        const Joiner joiner(*this, threads);
        try {
            for (unsigned id = 1; id < most; ++id) {
                if (threads.size() >= startable) {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                threads.emplace_back([this, id] { work_after_release(id); });
            }
            // A thread that cannot start is no error: the plan below counts the threads
            // there are, the caller's own at least.
            // NOLINTNEXTLINE(bugprone-empty-catch)
        } catch (const std::system_error&) {
        }
        plan(static_cast<Index>(threads.size()) + 1);
        release(true);
        work(0);
    }

    void plan(Index participants)
    {
        depth_ = EXTRA_DEPTH;
        while ((Index{1} << (depth_ - EXTRA_DEPTH)) < participants) {
            ++depth_;
        }
        while (depth_ > 1 && (count_ >> depth_) < LEAST_PART) {
            --depth_;
        }
        parts_.resize(static_cast<std::size_t>(depth_) + 1);
        parts_[0].push_back(Part{0, count_, count_ - (count_ / 2)});
        for (int depth = 1; depth <= depth_; ++depth) {
            for (const Part& parent : parts_[static_cast<std::size_t>(depth) - 1]) {
                const Index right_count = parent.count - parent.left_count;
                parts_[static_cast<std::size_t>(depth)].push_back(Part{
                    parent.first, parent.left_count, parent.left_count - (parent.left_count / 2)});
                parts_[static_cast<std::size_t>(depth)].push_back(
                    Part{parent.first + parent.left_count, right_count,
                         right_count - (right_count / 2)});
            }
        }
        part_done_.assign(parts_.back().size(), 0);
        const Index chunks = std::max<Index>(
            participants, std::min<Index>(participants * PIECES_PER_THREAD, count_ / LEAST_PIECE));
        cuts_.resize(static_cast<std::size_t>(chunks) + 1);
        for (Index j = 0; j <= chunks; ++j) {
            cuts_[static_cast<std::size_t>(j)] =
                ((count_ / chunks) * j) + ((count_ % chunks) * j / chunks);
        }
        splits_.assign(static_cast<std::size_t>(chunks) + 1, Split{});
        done_at_.assign(parts_.back().size() + static_cast<std::size_t>(chunks), -1);
        phases_ = 1 + (2 * depth_);
    }

    void release(bool go)
    {
        {
            const std::lock_guard<std::mutex> lock(start_mutex_);
            if (state_ != State::waiting) {
                return;
            }
            state_ = go ? State::running : State::abandoned;
        }
        start_.notify_all();
    }

    void work_after_release(unsigned id)
    {
        {
            std::unique_lock<std::mutex> lock(start_mutex_);
            start_.wait(lock, [&] { return state_ != State::waiting; });
            if (state_ == State::abandoned) {
                return;
            }
        }
        work(id);
    }

    static constexpr bool into_scratch_at(Index depth) { return depth % 2 == 1; }

    template <typename Step>
    bool attempt(Step&& step) noexcept
    {
        try {
            step();
            return true;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(error_mutex_);
            if (!error_) {
                error_ = std::current_exception();
            }
            stop_.store(true);
            return false;
        }
    }

    // What each thread does, the caller's (id 0) too. The sort is a row of phases: the
    // parts, then for each level of merges its split points and its pieces. The tasks of
    // a phase are taken in turn by whichever thread comes; a phase ends when all its tasks
    // are through, and the thread that finishes the last one starts the next phase. A
    // thread that comes late (the system ran others on its core) finds less to do, and
    // no one waits for it but the caller, at the join.
    void work(unsigned /*id*/) noexcept
    {
        for (Index phase = 0; phase < phases_; ++phase) {
            if (!wait_for(phase)) {
                return;
            }
            const Index tasks = tasks_in(phase);
            std::atomic<Index>& next = next_[static_cast<std::size_t>(phase)];
            std::atomic<Index>& through = through_[static_cast<std::size_t>(phase)];
            for (Index task = next.fetch_add(1); task < tasks; task = next.fetch_add(1)) {
                if (!stop_.load(std::memory_order_relaxed)) {
                    run_task(phase, task);
                }
                if (through.fetch_add(1) + 1 == tasks) {
                    finish(phase);
                }
            }
        }
    }

    // Phase 0 sorts the parts; phases 2i + 1 and 2i + 2 find the split points and merge
    // the pieces of depth depth_ - 1 - i.
    [[nodiscard]] Index depth_of(Index phase) const { return depth_ - 1 - ((phase - 1) / 2); }

    [[nodiscard]] Index tasks_in(Index phase) const
    {
        if (phase == 0) {
            return static_cast<Index>(parts_.back().size());
        }
        const auto chunks = static_cast<Index>(cuts_.size()) - 1;
        // Chunk 0 starts at 0: no split point to find. Every phase has a task, so that
        // one thread finishes it.
        return phase % 2 == 1 ? std::max<Index>(chunks - 1, 1) : chunks;
    }

    void run_task(Index phase, Index task)
    {
        if (phase == 0) {
            const auto index = static_cast<std::size_t>(task);
            const Part& part = parts_.back()[index];
            if (attempt(
                    [&] { steps_.sort_part(part.first, part.count, into_scratch_at(depth_)); })) {
                part_done_[index] = 1;
            }
            return;
        }
        const Index depth = depth_of(phase);
        if (phase % 2 == 1) {
            const auto j = static_cast<std::size_t>(task) + 1;
            if (j + 1 < cuts_.size()) {
                attempt([&] { find_split(j, depth); });
            }
            return;
        }
        const bool into_scratch = into_scratch_at(depth);
        const std::vector<Part>& level = parts_[static_cast<std::size_t>(depth)];
        for_each_piece(static_cast<std::size_t>(task), depth, [&](const Piece& piece) {
            if (stop_.load(std::memory_order_relaxed)) {
                return;
            }
            const Part& part = level[piece.part];
            if (attempt([&] {
                    if (piece.whole) {
                        steps_.merge_whole(part, into_scratch);
                    } else {
                        steps_.merge_part_piece(part, piece, into_scratch);
                    }
                })) {
                done_at_[piece.slot] = depth;
            }
        });
    }

    // Ends a phase: the next one starts, or, after a throw, the sort stops there.
    void finish(Index phase)
    {
        if (stop_.load()) {
            if (phase == 0) {
                stage_ = Stage::parts;
            } else {
                stage_ = phase % 2 == 1 ? Stage::splits : Stage::pieces;
            }
            stopped_depth_ = phase == 0 ? depth_ : depth_of(phase);
            stopped_.store(true);
        }
        {
            // Under the lock, so that no thread about to sleep misses it.
            const std::lock_guard<std::mutex> lock(phase_mutex_);
            phase_.store(phase + 1);
        }
        phase_changed_.notify_all();
    }

    // Waits until `phase` has started; false if the sort stopped before it.
    bool wait_for(Index phase)
    {
        constexpr int SPINS = 64;
        for (int spin = 0; spin < SPINS && phase_.load() < phase; ++spin) {
            std::this_thread::yield();
        }
        if (phase_.load() < phase) {
            std::unique_lock<std::mutex> lock(phase_mutex_);
            phase_changed_.wait(lock, [&] { return phase_.load() >= phase; });
        }
        return !stopped_.load();
    }

    // Which part of the level holds position `at`.
    [[nodiscard]] std::size_t part_at(Index depth, Index at) const
    {
        const std::vector<Part>& parts = parts_[static_cast<std::size_t>(depth)];
        const auto after = std::upper_bound(
            parts.begin(), parts.end(), at,
            [](Index position, const Part& part) { return position < part.first; });
        return static_cast<std::size_t>(after - parts.begin()) - 1;
    }

    // The split point at the start of chunk j of the level's output.
    void find_split(std::size_t j, Index depth)
    {
        Split& split = splits_[j];
        const Index at = cuts_[j];
        split.part = part_at(depth, at);
        const Part& part = parts_[static_cast<std::size_t>(depth)][split.part];
        split.inside = at > part.first;
        split.left = 0;
        if (split.inside) {
            split.left = steps_.split(part, into_scratch_at(depth), at - part.first);
        }
    }

    // Whether the split points inside the part whose first one is splits_[j] take no
    // fewer elements from either half than the one before: only then do the pieces
    // between them hold every element of the part once.
    [[nodiscard]] bool consistent(Index depth, std::size_t j) const
    {
        const std::size_t part_index = splits_[j].part;
        const Part& part = parts_[static_cast<std::size_t>(depth)][part_index];
        while (j > 1 && splits_[j - 1].inside && splits_[j - 1].part == part_index) {
            --j;
        }
        Index left = 0;   // NOLINT(misc-const-correctness): set by the loop below
        Index right = 0;  // NOLINT(misc-const-correctness): set by the loop below
        for (; j < splits_.size() - 1 && splits_[j].inside && splits_[j].part == part_index; ++j) {
            const Index k = cuts_[j] - part.first;
            if (splits_[j].left < left || k - splits_[j].left < right) {
                return false;
            }
            left = splits_[j].left;
            right = k - left;
        }
        return true;
    }

    // The pieces of chunk q of the level's output, in the parts it meets. The same every
    // time for the same split points: the unwinding after a throw finds them again.
    template <typename Visit>
    void for_each_piece(std::size_t q, Index depth, Visit&& visit) const
    {
        const std::vector<Part>& parts = parts_[static_cast<std::size_t>(depth)];
        const Index begin = cuts_[q];
        const Index end = cuts_[q + 1];
        const std::size_t first_part = q == 0 ? 0 : splits_[q].part;
        const std::size_t last_part = part_at(depth, end - 1);
        for (std::size_t p = first_part; p <= last_part; ++p) {
            const Part& part = parts[p];
            const Index out_first = std::max(begin, part.first) - part.first;
            const Index out_last = std::min(end, part.first + part.count) - part.first;
            const bool split_before = out_first > 0;
            const bool split_after = out_last < part.count;
            const bool sound = (!split_before || consistent(depth, q)) &&
                               (!split_after || consistent(depth, q + 1));
            // Slots: chunk q's pieces take first_part + q onwards, which no other chunk's
            // reach, as a chunk's last part is the next one's first at most.
            Piece piece{
                p, p + q, 0, part.count, 0, part.left_count, 0, part.count - part.left_count, true};
            if (!sound) {
                // Done whole, in the chunk that holds the part's first position.
                if (!split_before) {
                    visit(piece);
                }
                continue;
            }
            if (split_before || split_after) {
                piece.whole = false;
                piece.out_first = out_first;
                piece.out_last = out_last;
                piece.left_first = split_before ? splits_[q].left : 0;
                piece.left_last = split_after ? splits_[q + 1].left : part.left_count;
                piece.right_first = out_first - piece.left_first;
                piece.right_last = out_last - piece.left_last;
            }
            visit(piece);
        }
    }

    // After a throw: every element back in values, each once. At the depth where the
    // sort stopped, each part's elements lie in the array they were read from where its
    // step was not done, in the one written where it was.
    void put_back()
    {
        if (stage_ == Stage::parts) {
            if (into_scratch_at(depth_)) {
                const std::vector<Part>& parts = parts_.back();
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    if (part_done_[p] != 0) {
                        steps_.move_to_values(parts[p].first, parts[p].first, parts[p].count);
                    }
                }
            }
            return;
        }
        if (stage_ == Stage::splits) {
            // The level below was done whole.
            if (into_scratch_at(stopped_depth_ + 1)) {
                steps_.move_to_values(0, 0, count_);
            }
            return;
        }
        const bool into_scratch = into_scratch_at(stopped_depth_);
        const std::vector<Part>& parts = parts_[static_cast<std::size_t>(stopped_depth_)];
        for (std::size_t q = 0; q + 1 < cuts_.size(); ++q) {
            for_each_piece(q, stopped_depth_, [&](const Piece& piece) {
                const bool done = done_at_[piece.slot] == stopped_depth_;
                const Part& part = parts[piece.part];
                const Index left_count = piece.left_last - piece.left_first;
                const Index right_count = piece.right_last - piece.right_first;
                const Index out = part.first + piece.out_first;
                const Index left = part.first + piece.left_first;
                const Index right = part.first + part.left_count + piece.right_first;
                if (!into_scratch && !done) {
                    // Merged into values, not done: its input is in scratch, and its
                    // output positions in values are free.
                    steps_.move_to_values(left, out, left_count);
                    steps_.move_to_values(right, out + left_count, right_count);
                } else if (into_scratch && done) {
                    // Merged into scratch, done: its output is in scratch, and its input
                    // positions in values are free.
                    steps_.move_to_values(out, left, left_count);
                    steps_.move_to_values(out + left_count, right, right_count);
                }
            });
        }
    }

    const Steps& steps_;
    Index count_;
    Index depth_ = 0;
    std::vector<std::vector<Part>> parts_;
    std::vector<char> part_done_;
    std::vector<Index> cuts_;
    std::vector<Split> splits_;
    // The depth at which each slot's piece was last merged, -1 before any.
    std::vector<Index> done_at_;
    // The phases: how many, the one under way, and each one's next task and count of
    // tasks through.
    Index phases_ = 1;
    std::atomic<Index> phase_{0};
    std::atomic<Index> next_[128]{};
    std::atomic<Index> through_[128]{};
    std::atomic<bool> stopped_{false};
    std::mutex phase_mutex_;
    std::condition_variable phase_changed_;

    std::atomic<bool> stop_{false};
    std::mutex error_mutex_;
    std::exception_ptr error_;
    Stage stage_ = Stage::pieces;
    Index stopped_depth_ = 0;

    std::mutex start_mutex_;
    std::condition_variable start_;
    State state_ = State::waiting;
};

// Whether the parallel sort takes the kernel steps: int32 in ascending order.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool takes_parallel_kernel()
{
    if constexpr (takes_kernel<It, ScratchIt, Comp, Proj>()) {
        using T = value_of<It>;
        return std::is_same_v<T, std::int32_t> && is_less<Comp, T>();
    }
    return false;
}

template <typename Policy, typename It, typename ScratchIt, typename Comp, typename Proj>
void sort_with_policy(const Policy& policy, It first, Index count, ScratchIt scratch, Comp& comp,
                      Proj& proj)
{
    const unsigned threads = threads_of(policy);
    if (threads <= 1 || count < PARALLEL_THRESHOLD) {
        sort_with_scratch(first, count, scratch, comp, proj);
        return;
    }
    if constexpr (takes_parallel_kernel<It, ScratchIt, Comp, Proj>()) {
        const KernelParallelSteps steps(std::addressof(*first), std::addressof(*scratch));
        ParallelSort<KernelParallelSteps>(steps, count).run(threads, startable_of(policy));
    } else {
        const TemplateParallelSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj);
        ParallelSort<TemplateParallelSteps<It, ScratchIt, Comp, Proj>>(steps, count)
            .run(threads, startable_of(policy));
    }
}

}  // namespace MSORT_LANGUAGE
}  // namespace detail

inline namespace MSORT_LANGUAGE {

// Each form returns what the same form without a policy returns, and checks its arguments
// as it does (argument_checks.h).

// Sorts [first, last) under `policy`, scratch_first[0 .. last - first) lent as working
// storage; allocates nothing but what the threads need.
template <typename Policy, typename First, typename Last, typename ScratchIt,
          typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator<ScratchIt>(),
                           int> = 0>
std::decay_t<First> stable_sort(Policy&& policy, First&& first, Last&& last,
                                ScratchIt scratch_first, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_lent_form<It, ScratchIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::check_scratch(It(first), count, scratch_first);
        detail::sort_with_policy(policy, It(first), count, scratch_first, comp, proj);
    }
    return It(last);
}

// Sorts [first, last) under `policy`, in a scratch it allocates once.
template <typename Policy, typename First, typename Last, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               !detail::is_iterator<Comp>(),
                           int> = 0>
std::decay_t<First> stable_sort(Policy&& policy, First&& first, Last&& last, Comp comp = {},
                                Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_allocating_form<It, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        auto scratch = detail::allocate_scratch<detail::value_of<It>>(count);
        detail::sort_with_policy(policy, It(first), count, scratch.begin(), comp, proj);
    }
    return It(last);
}

#ifdef MSORT_HAS_RANGES

// The clang-format releases in use lay requires-clauses out badly.
// clang-format off

// Sorts `range` under `policy`, `scratch` lent as working storage. A scratch shorter
// than the range throws std::length_error, before anything is touched.
template <typename Policy, std::ranges::range Range, std::ranges::range Scratch,
          typename Comp = std::ranges::less, typename Proj = std::identity>
    requires detail::IS_POLICY<Policy>
std::ranges::borrowed_iterator_t<Range> stable_sort(Policy&& policy, Range&& range,
                                                    Scratch&& scratch, Comp comp = {},
                                                    Proj proj = {})
{
    if constexpr (detail::check_lent_range_form<Range, Scratch, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        detail::check_scratch_range(std::ranges::begin(range), count, std::ranges::begin(scratch),
                                    static_cast<detail::Index>(std::ranges::size(scratch)));
        detail::sort_with_policy(policy, std::ranges::begin(range), count,
                                 std::ranges::begin(scratch), comp, proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// Sorts `range` under `policy`, in a scratch it allocates once.
template <typename Policy, std::ranges::range Range, typename Comp = std::ranges::less,
          typename Proj = std::identity>
    requires detail::IS_POLICY<Policy> && (!std::ranges::range<Comp>) &&
             (!detail::is_iterator_pair<Range, Comp>())
std::ranges::borrowed_iterator_t<Range> stable_sort(Policy&& policy, Range&& range,
                                                    Comp comp = {}, Proj proj = {})
{
    if constexpr (detail::check_allocating_range_form<Range, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        auto scratch = detail::allocate_scratch<std::ranges::range_value_t<Range>>(count);
        detail::sort_with_policy(policy, std::ranges::begin(range), count, scratch.begin(), comp,
                                 proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// clang-format on

#else

// A range after the policy: C++17 has no range forms, and is told so.
template <
    typename Policy, typename Range, typename... Rest,
    std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort(Policy&& /*policy*/, Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}

#endif

}  // namespace MSORT_LANGUAGE
}  // namespace msort

#endif
