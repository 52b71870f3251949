#ifndef MERGE_SORT_DETAIL_PARALLEL_PHASES_H
#define MERGE_SORT_DETAIL_PARALLEL_PHASES_H

// How the parallel sort runs on threads: a row of phases, each a number of tasks, whatever
// the tasks do (the sort's are in split.h and steps.h). The threads are started by the call, the
// caller's own among them, and all joined before it returns. The tasks of a phase are taken in turn
// by whichever thread comes; a phase ends when all its tasks are through, and the thread that
// finishes the last one starts the next. A thread that comes late (the system ran others on its
// core) finds less to do, and no one waits for it but the caller, at the join. A task that throws
// stops the run: every thread stops at its next task or step, the first exception is kept, and the
// phase it was thrown in is known. Part of the parallel layer (parallel_sort.h).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "../recursion.h"
#include "tuning.h"

namespace msort::detail {

// What a test can learn of one parallel sort (through detail::traced, parallel/policies.h):
// the phases count the threads, the steps (steps.h) what they ran on.
struct ParallelTrace {
    std::atomic<long> threads_that_worked{0};  // took at least one task
    std::atomic<long> kernel_steps{0};         // parts and merges done on the kernels
    std::atomic<long> template_steps{0};       // parts and merges done by template merges
    std::atomic<long> bucket_passes{0};        // integer arrays sorted through buckets
};

// Runs the phases of `Work`, which provides:
//   Index prepare(Index threads)      plans for that many threads; returns how many phases
//   Index tasks_in(Index phase) const at least 1
//   void run_task(Index phase, Index task)
template <typename Work>
class Phases {
public:
    Phases(Work& work, ParallelTrace* trace) : work_(work), trace_(trace) {}

    // Starts up to `wanted` - 1 threads (fewer where a start fails, and none beyond
    // `startable`), has the work planned for those there are, runs every phase, and
    // returns true when all are joined. Returns false, having run no task, where the
    // plan's memory cannot be had: the caller then sorts on its own.
    bool run(Index wanted, unsigned startable)
    {
        std::vector<std::thread> threads;
        // The threads wait for the plan, made once it is known how many could start;
        // they are joined however this ends, and let go without work if planning threw.
        const Joiner joiner(*this, threads);
        try {
            threads.reserve(static_cast<std::size_t>(wanted) - 1);
            for (Index id = 1; id < wanted; ++id) {
                if (threads.size() >= startable) {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                threads.emplace_back([this] { work_after_release(); });
            }
            // A thread that cannot start (nor have its state allocated) is no error: the
            // plan counts the threads there are, the caller's own at least.
            // NOLINTNEXTLINE(bugprone-empty-catch)
        } catch (const std::system_error&) {
            // NOLINTNEXTLINE(bugprone-empty-catch)
        } catch (const std::bad_alloc&) {
        }
        try {
            phases_ =
                std::min<Index>(MOST_PHASES, work_.prepare(static_cast<Index>(threads.size()) + 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
        release(true);
        work();
        return true;
    }

    // The first exception a task threw, null if none.
    [[nodiscard]] std::exception_ptr error() const { return error_; }
    // The phase in which the run stopped after a throw.
    [[nodiscard]] Index stopped_phase() const { return stopped_phase_; }
    // Whether a task has thrown: the others stop at their next step.
    [[nodiscard]] bool stopping() const { return stop_.load(std::memory_order_relaxed); }

    // Runs one step of a task: true if it went through; false if it threw, which stops
    // the run (the first exception is kept).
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

private:
    enum class State { waiting, running, abandoned };
    // A plan has 1 + 2 * depth phases, and the depth is below 64.
    static constexpr Index MOST_PHASES = 128;

    class Joiner {
    public:
        Joiner(Phases& owner, std::vector<std::thread>& started) : phases_(owner), threads_(started)
        {
        }
        Joiner(const Joiner&) = delete;
        Joiner& operator=(const Joiner&) = delete;
        Joiner(Joiner&&) = delete;
        Joiner& operator=(Joiner&&) = delete;
        // Joins threads that it started itself, each once, so no join can fail; the
        // analysis of a program in libstdc++'s debug mode sees throws in its checked
        // iterators here.
        // NOLINTNEXTLINE(bugprone-exception-escape)
        ~Joiner()
        {
            phases_.release(false);
            for (std::thread& thread : threads_) {
                thread.join();
            }
        }

    private:
        Phases& phases_;
        std::vector<std::thread>& threads_;
    };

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

    void work_after_release()
    {
        {
            std::unique_lock<std::mutex> lock(start_mutex_);
            start_.wait(lock, [&] { return state_ != State::waiting; });
            if (state_ == State::abandoned) {
                return;
            }
        }
        work();
    }

    // What each thread does, the caller's too.
    void work() noexcept
    {
        bool worked = false;
        for (Index phase = 0; phase < phases_; ++phase) {
            if (!wait_for(phase)) {
                break;
            }
            const Index tasks = work_.tasks_in(phase);
            std::atomic<Index>& next = next_[static_cast<std::size_t>(phase)];
            std::atomic<Index>& through = through_[static_cast<std::size_t>(phase)];
            for (Index task = next.fetch_add(1); task < tasks; task = next.fetch_add(1)) {
                if (!stopping()) {
                    worked = true;
                    attempt([&] { work_.run_task(phase, task); });
                }
                if (through.fetch_add(1) + 1 == tasks) {
                    finish(phase);
                }
            }
        }
        if (worked && trace_ != nullptr) {
            trace_->threads_that_worked.fetch_add(1);
        }
    }

    // Ends a phase: the next one starts, or, after a throw, the run stops there.
    void finish(Index phase)
    {
        if (stop_.load()) {
            stopped_phase_ = phase;
            stopped_.store(true);
        }
        {
            // Under the lock, so that no thread about to sleep misses it.
            const std::lock_guard<std::mutex> lock(phase_mutex_);
            phase_.store(phase + 1);
        }
        phase_changed_.notify_all();
    }

    // Waits until `phase` has started; false if the run stopped before it.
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

    Work& work_;
    ParallelTrace* trace_;
    Index phases_ = 0;
    // The phase under way, and each phase's next task and count of tasks through.
    std::atomic<Index> phase_{0};
    std::atomic<Index> next_[MOST_PHASES]{};
    std::atomic<Index> through_[MOST_PHASES]{};
    std::atomic<bool> stopped_{false};
    std::mutex phase_mutex_;
    std::condition_variable phase_changed_;

    std::atomic<bool> stop_{false};
    std::mutex error_mutex_;
    std::exception_ptr error_;
    Index stopped_phase_ = 0;

    std::mutex start_mutex_;
    std::condition_variable start_;
    State state_ = State::waiting;
};

}  // namespace msort::detail

#endif
