#ifndef TESTS_SUPPORT_TRACKED_H
#define TESTS_SUPPORT_TRACKED_H

// What the tests of throws are made of: a countdown to one planned throw, an element
// whose moves step one, and the ids that show whether an element was lost.

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

// What a countdown throws, made once: a copy shares its text, so that the throw allocates
// nothing (which the tests of a sort short of memory need).
inline const std::runtime_error PLANNED{"planned"};

// Counts down to a throw, once, safe to step from several threads: after arm(n), the
// n-th step throws PLANNED; every step after that, and every step
// while it is not armed (0 or less), goes through, as a sort's putting back needs. It
// counts every step it sees.
class Countdown {
public:
    void arm(long steps) { left_.store(steps); }
    void disarm() { left_.store(0); }
    // Whether it is still armed: the planned step has not come.
    [[nodiscard]] bool armed() const { return left_.load() > 0; }
    [[nodiscard]] long taken() const { return taken_.load(); }
    void reset_taken() { taken_.store(0); }

    void step()
    {
        taken_.fetch_add(1, std::memory_order_relaxed);
        long now = left_.load(std::memory_order_relaxed);
        while (now > 0 && !left_.compare_exchange_weak(now, now - 1)) {
        }
        if (now == 1) {
            throw std::runtime_error(PLANNED);
        }
    }

private:
    std::atomic<long> left_{0};
    std::atomic<long> taken_{0};
};

// The moves of Tracked elements: every move assignment steps tracked_moves; a move
// construction steps the countdown that tracked_constructions points to, if any (none
// unless a test sets it).
inline Countdown tracked_moves;
inline Countdown* tracked_constructions = nullptr;

// An element whose moves may throw (before they change anything) and which
// marks what it was moved from, so that a lost element shows as a missing id. Its
// members are public, as the tests read and project them.
struct Tracked {
    int key = 0;  // NOLINT(misc-non-private-member-variables-in-classes)
    int id = -1;  // NOLINT(misc-non-private-member-variables-in-classes)

    Tracked() = default;
    Tracked(int k, int i) : key(k), id(i) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    // Both moves throw when their countdown says so, as the tests want.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,bugprone-exception-escape)
    Tracked(Tracked&& other) : key(other.key), id(other.id)
    {
        if (tracked_constructions != nullptr) {
            tracked_constructions->step();
        }
        other.id = -1;
    }
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,bugprone-exception-escape)
    Tracked& operator=(Tracked&& other)
    {
        tracked_moves.step();
        key = other.key;
        id = other.id;
        other.id = -1;
        return *this;
    }
    ~Tracked() = default;
};

// The ids of the elements, in ascending order: 0 .. n - 1, each once, where none was
// lost or doubled.
template <typename Container>
std::vector<int> ids_of(const Container& values)
{
    std::vector<int> ids;
    ids.reserve(values.size());
    for (const auto& v : values) {
        ids.push_back(v.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

#endif
