#ifndef MERGE_SORT_DETAIL_PARALLEL_STEPS_H
#define MERGE_SORT_DETAIL_PARALLEL_STEPS_H

// The steps of the parallel sort, which the threads run on the ranges of its plan
// (detail/parallel/plan.h): the sequential sort's own for the parts and for merges done whole,
// and pieces of merges between split points (detail/parallel/split.h). Two kinds: any element
// type through the template merges (template_steps.h), here, and the number types on the
// kernels, the same kernels as the sequential sort takes, so the same bytes, compiled in the
// library (src/parallel_entries.cpp). What each provides:
//   static constexpr bool MAY_THROW
//   void plan(const Plan&)                         once, before any step
//   void sort_part(const PlanRange&, std::size_t part)
//   void merge_whole(const PlanRange&)
//   Index split(const PlanRange&, Index k)         the merge's split point at k
//   void merge_piece(const PlanRange&, const Piece&)
//   void move_across(bool into_scratch, Index from, Index to, Index count)
//       moves [from, from + count) of the array a step into `into_scratch` reads to
//       [to, to + count) of the one it writes: for the unwinding after a throw
// Each step leaves what a step of the sequential recursion leaves should it throw: the
// elements of its range all in the array they were read from.
// Part of the parallel layer (parallel_sort.h).

#include <cstddef>
#include <vector>

#include "../dispatch.h"
#include "../plain_merges.h"
#include "../traits.h"
#include "phases.h"
#include "plan.h"
#include "split.h"

namespace msort::detail {
// As in stable_sort.h: built on what differs between C++17 and C++20.
inline namespace MSORT_LANGUAGE {

// The two kinds of step a trace counts.
enum class Step { template_merge, kernel };

inline void count_step(ParallelTrace* trace, Step step)
{
    if (trace != nullptr) {
        auto& counter = step == Step::kernel ? trace->kernel_steps : trace->template_steps;
        counter.fetch_add(1, std::memory_order_relaxed);
    }
}

// Over any random-access iterators, by the template merges.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class TemplateParallelSteps {
    using Steps = TemplateSteps<It, ScratchIt, Comp, Proj>;
    using T = value_of<It>;

public:
    static constexpr bool MAY_THROW = Steps::MAY_THROW;

    TemplateParallelSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj,
                          ParallelTrace* trace)
        : values_(values),
          scratch_(scratch),
          values_at_(values),
          scratch_at_(scratch),
          comp_(comp),
          proj_(proj),
          trace_(trace)
    {
    }

    void plan(const Plan& /*plan*/) {}

    void sort_part(const PlanRange& part, std::size_t /*index*/) const
    {
        count_step(trace_, Step::template_merge);
        Steps steps(values_, scratch_, comp_, proj_);
        sort_into(steps, part.first, part.count, part.into_scratch);
    }

    void merge_whole(const PlanRange& range) const
    {
        count_step(trace_, Step::template_merge);
        Steps steps(values_, scratch_, comp_, proj_);
        steps.merge(range.first, range.left_count, range.count, range.into_scratch);
    }

    [[nodiscard]] Index split(const PlanRange& range, Index k) const
    {
        if (range.into_scratch) {
            return split_in(values_at_ + range.first, range, k);
        }
        return split_in(scratch_at_ + range.first, range, k);
    }

    void merge_piece(const PlanRange& range, const Piece& piece) const
    {
        count_step(trace_, Step::template_merge);
        if (range.into_scratch) {
            piece_between(values_at_ + range.first, scratch_at_ + range.first, range, piece);
        } else {
            piece_between(scratch_at_ + range.first, values_at_ + range.first, range, piece);
        }
    }

    void move_across(bool into_scratch, Index from, Index to, Index count) const
    {
        for (Index i = 0; i < count; ++i) {
            if (into_scratch) {
                scratch_at_[to + i] = std::move(values_at_[from + i]);
            } else {
                values_at_[to + i] = std::move(scratch_at_[from + i]);
            }
        }
    }

private:
    template <typename In>
    [[nodiscard]] Index split_in(In in, const PlanRange& range, Index k) const
    {
        const Before<Comp, Proj> before{comp_, proj_};
        return split_point(in, range.left_count, in + range.left_count,
                           range.count - range.left_count, k, before);
    }

    template <typename In, typename Out>
    void piece_between(In in, Out out, const PlanRange& range, const Piece& piece) const
    {
        const Before<Comp, Proj> before{comp_, proj_};
        const In left = in + piece.left_first;
        const In right = in + (range.left_count + piece.right_first);
        // Small trivially copyable elements by copies, without branches; others moved.
        if constexpr (branch_free<T>()) {
            merge_copying(left, piece.left_last - piece.left_first, right,
                          piece.right_last - piece.right_first, out + piece.out_first, before);
        } else {
            merge_moving(left, piece.left_last - piece.left_first, right,
                         piece.right_last - piece.right_first, out + piece.out_first, before);
        }
    }

    It values_;
    ScratchIt scratch_;
    // The same, indexed in Index whatever the iterators' difference_type (traits.h).
    indexed_t<It> values_at_;
    indexed_t<ScratchIt> scratch_at_;
    Comp& comp_;
    Proj& proj_;
    ParallelTrace* trace_;
};

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
