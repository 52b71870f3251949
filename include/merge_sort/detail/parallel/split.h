#ifndef MERGE_SORT_DETAIL_PARALLEL_SPLIT_H
#define MERGE_SORT_DETAIL_PARALLEL_SPLIT_H

// How the parallel sort cuts one level of merges into pieces that threads can do apart.
// The level's output, every position of the sort once, is cut into chunks of equal
// length; where a cut falls inside a merge, its split point (detail/plain_merges.h) says how
// much of the cut's left comes from each half. The pieces of a chunk are then the parts
// of the merges it meets, between its two cuts. Only a strict weak order makes the split
// points of one merge agree; where they do not, that merge is done whole, as one piece.
// Part of the parallel layer (parallel_sort.h).

#include <algorithm>
#include <cstddef>
#include <vector>

#include "plan.h"
#include "tuning.h"

namespace msort::detail {

// One piece of a merge, in positions relative to its range: out[out_first .. out_last)
// from the left half's [left_first, left_last) and the right half's
// [right_first, right_last). `range` is the merge's place in its level; `slot` numbers
// the pieces of one level, no two the same.
struct Piece {
    std::size_t range;
    std::size_t slot;
    Index out_first;
    Index out_last;
    Index left_first;
    Index left_last;
    Index right_first;
    Index right_last;
    bool whole;
};

class LevelPieces {
public:
    LevelPieces() = default;

    // Cuts for `count` elements on `threads` threads.
    LevelPieces(Index count, Index threads)
    {
        const Index chunks = std::max<Index>(
            threads, std::min<Index>(threads * PIECES_PER_THREAD, count / LEAST_PIECE));
        cuts_.resize(static_cast<std::size_t>(chunks) + 1);
        for (Index j = 0; j <= chunks; ++j) {
            cuts_[static_cast<std::size_t>(j)] =
                ((count / chunks) * j) + ((count % chunks) * j / chunks);
        }
        splits_.assign(static_cast<std::size_t>(chunks) + 1, Split{});
    }

    [[nodiscard]] std::size_t chunks() const { return cuts_.size() - 1; }

    // How many slots the pieces of a level with `ranges` merges take at most.
    [[nodiscard]] std::size_t slots(std::size_t ranges) const { return ranges + chunks(); }

    // Finds the split point at cut j, 0 < j < chunks(), of `level`:
    // split(range, k) is how many of the first k elements of the merge come from its left half.
    template <typename SplitOf>
    void find_split(const std::vector<PlanRange>& level, std::size_t j, const SplitOf& split_of)
    {
        Split& split = splits_[j];
        const Index at = cuts_[j];
        split.range = range_at(level, at);
        const PlanRange& range = level[split.range];
        split.inside = at > range.first;
        split.left = split.inside ? split_of(range, at - range.first) : 0;
    }

    // Visits the pieces of chunk q of `level`, with the split points found. The same
    // pieces every time for the same split points, so that the unwinding after a throw
    // finds them again.
    template <typename Visit>
    void for_each_piece(const std::vector<PlanRange>& level, std::size_t q, Visit&& visit) const
    {
        const Index begin = cuts_[q];
        const Index end = cuts_[q + 1];
        const std::size_t first_range = q == 0 ? 0 : splits_[q].range;
        const std::size_t last_range = range_at(level, end - 1);
        for (std::size_t r = first_range; r <= last_range; ++r) {
            const PlanRange& range = level[r];
            const Index out_first = std::max(begin, range.first) - range.first;
            const Index out_last = std::min(end, range.first + range.count) - range.first;
            const bool split_before = out_first > 0;
            const bool split_after = out_last < range.count;
            const bool sound = (!split_before || consistent(level, q)) &&
                               (!split_after || consistent(level, q + 1));
            // Slots: chunk q's pieces take first_range + q onwards, which no other
            // chunk's reach, as a chunk's last range is the next one's first at most.
            Piece piece{
                r,   r + q, 0, range.count, 0, range.left_count, 0, range.count - range.left_count,
                true};
            if (!sound) {
                // Done whole, in the chunk that holds the merge's first position.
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
                piece.left_last = split_after ? splits_[q + 1].left : range.left_count;
                piece.right_first = out_first - piece.left_first;
                piece.right_last = out_last - piece.left_last;
            }
            visit(piece);
        }
    }

private:
    // Where a cut falls: in which merge, whether inside it (not at its start), and how many
    // of the merge's elements before the cut come from its left half.
    struct Split {
        std::size_t range = 0;
        Index left = 0;
        bool inside = false;
    };

    // Which merge of the level holds position `at`.
    static std::size_t range_at(const std::vector<PlanRange>& level, Index at)
    {
        const auto after = std::upper_bound(
            level.begin(), level.end(), at,
            [](Index position, const PlanRange& range) { return position < range.first; });
        return static_cast<std::size_t>(after - level.begin()) - 1;
    }

    // Whether the split points inside the merge that splits_[j] falls in take no fewer
    // elements from either half than the one before: only then do the pieces between
    // them hold every element of the merge once.
    [[nodiscard]] bool consistent(const std::vector<PlanRange>& level, std::size_t j) const
    {
        const std::size_t r = splits_[j].range;
        const PlanRange& range = level[r];
        while (j > 1 && splits_[j - 1].inside && splits_[j - 1].range == r) {
            --j;
        }
        Index left = 0;   // NOLINT(misc-const-correctness): set by the loop below
        Index right = 0;  // NOLINT(misc-const-correctness): set by the loop below
        for (; j < splits_.size() - 1 && splits_[j].inside && splits_[j].range == r; ++j) {
            const Index k = cuts_[j] - range.first;
            if (splits_[j].left < left || k - splits_[j].left < right) {
                return false;
            }
            left = splits_[j].left;
            right = k - left;
        }
        return true;
    }

    std::vector<Index> cuts_;
    std::vector<Split> splits_;
};

}  // namespace msort::detail

#endif
