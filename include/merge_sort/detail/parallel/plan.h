#ifndef MERGE_SORT_DETAIL_PARALLEL_PLAN_H
#define MERGE_SORT_DETAIL_PARALLEL_PLAN_H

// The plan of a parallel sort: which ranges are sorted whole on a thread (the parts),
// which merges come above them, level by level, and into which array each goes. It is
// not worked out here but read from the recursion itself (detail/recursion.h): sort_into
// is run with steps that record what they are asked to do instead of doing it, and stop
// splitting at the parts' length. So the parallel sort has the sequential sort's halving,
// arrays and merges by construction, and nothing here restates them.
// Part of the parallel layer (parallel_sort.h).

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "../recursion.h"
#include "tuning.h"

namespace msort::detail {

// A range of the halving, as the recursion gives it to a step.
struct PlanRange {
    Index first;
    Index count;
    Index left_count;   // a merge's left half; 0 for a part
    bool into_scratch;  // the array the recursion sorts it into (else values)
    // The parts it is made of, [first_part, end_part) in Plan::parts.
    std::size_t first_part;
    std::size_t end_part;
};

struct Plan {
    // The largest part, the short range of the recursion's run that made the plan.
    Index largest_part = 0;
    // The parts, in the order of their positions.
    std::vector<PlanRange> parts;
    // The merges of each level, in the order of their positions: levels[0] those just
    // above the parts, levels.back() the one of the whole range. Each level covers every
    // position once.
    std::vector<std::vector<PlanRange>> levels;
    // Each merge, as the recursion comes to it, by its level and its place in the level.
    std::vector<std::pair<std::size_t, std::size_t>> merge_order;
};

// Steps for sort_into that record the plan instead of sorting.
class PlanSteps {
public:
    static constexpr bool MAY_THROW = false;

    explicit PlanSteps(Index largest_part) { plan_.largest_part = largest_part; }

    [[nodiscard]] Index short_range() const { return plan_.largest_part; }

    void sort_short(Index first, Index count, bool into_scratch)
    {
        const std::size_t part = plan_.parts.size();
        plan_.parts.push_back(PlanRange{first, count, 0, into_scratch, part, part + 1});
        finished_.push_back(Finished{0, part});
    }

    // The two ranges merged are the two that the recursion finished last.
    void merge(Index first, Index left_count, Index count, bool into_scratch)
    {
        const Finished right = finished_.back();
        finished_.pop_back();
        const Finished left = finished_.back();
        const std::size_t level = std::max(left.height, right.height);
        if (plan_.levels.size() <= level) {
            plan_.levels.resize(level + 1);
        }
        plan_.merge_order.emplace_back(level, plan_.levels[level].size());
        plan_.levels[level].push_back(
            PlanRange{first, count, left_count, into_scratch, left.first_part, plan_.parts.size()});
        finished_.back() = Finished{level + 1, left.first_part};
    }

    Plan take() { return std::move(plan_); }

private:
    // A finished range: how many levels of merges it is made of, and its first part.
    struct Finished {
        std::size_t height;
        std::size_t first_part;
    };

    Plan plan_;
    std::vector<Finished> finished_;
};

// The plan for `count` elements on `threads` threads.
inline Plan plan_of(Index count, Index threads)
{
    int depth = EXTRA_DEPTH;
    while ((Index{1} << (depth - EXTRA_DEPTH)) < threads) {
        ++depth;
    }
    while (depth > 1 && (count >> depth) < LEAST_PART) {
        --depth;
    }
    // The ranges at one depth of the halving differ in length by one at most, and those
    // one level up are about twice as long: the longest range at `depth` as the short
    // range stops the recursion at exactly that depth, so every level of merges covers
    // the whole.
    const Index span = Index{1} << depth;
    PlanSteps steps((count + span - 1) / span);
    sort_into(steps, 0, count, false);
    return steps.take();
}

}  // namespace msort::detail

#endif
