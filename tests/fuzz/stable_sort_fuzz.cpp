// libFuzzer target for msort::stable_sort with a comparator the fuzzer drives: whatever
// the comparator answers, and wherever it throws, the sort must read and write only the
// two lent ranges (guards around both, and AddressSanitizer), end, and leave a
// permutation of its input; with an honest comparator and no throw, it must give what
// std::stable_sort gives.
//
// Byte 0 picks the case: bits 0-1 the element type (int64, a 16-byte record by key, a
// string, a double), bit 2 whether the comparator's answers are the fuzzer's own bits
// rather than the true order, bit 3 whether a comparison throws, at the count given by
// byte 1. The next 64 bytes are the answers (read as bits, in turn, over and over); the
// rest are the elements, eight bytes each.
//
// Bits 4-5 of byte 0, when not 0, pick instead a form that orders by std::less (std::greater
// with bit 6) through a projection, the key path's way in: 1 msort::stable_sort, 2
// msort::stable_argsort, 3 msort::stable_sort_by_key (the elements the keys, their
// positions the values). Bit 3 then makes the projection throw, at the count of byte 1.
// Without a throw each must give what std::stable_sort gives (with NaNs among doubles, what
// the template merge gives); with one, leave a permutation (argsort: its output unwritten).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <merge_sort/stable_sort.h>

namespace {

constexpr std::size_t GUARD = 5;
constexpr std::size_t ANSWER_BYTES = 64;

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

struct Record {
    std::int64_t key;
    std::int64_t payload;
};

bool operator==(const Record& a, const Record& b)
{
    return a.key == b.key && a.payload == b.payload;
}

std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// The elements of each type, made from the input's 8-byte words; the pointer only picks
// the type.
std::int64_t from_word(std::uint64_t word, std::int64_t* /*type*/)
{
    return static_cast<std::int64_t>(word % 16);
}
Record from_word(std::uint64_t word, Record* /*type*/)
{
    return {static_cast<std::int64_t>(word % 8), static_cast<std::int64_t>(word >> 8U)};
}
std::string from_word(std::uint64_t word, std::string* /*type*/)
{
    std::string text(word % 24, static_cast<char>('a' + (word >> 8U) % 3));
    return text;
}
double from_word(std::uint64_t word, double* /*type*/)
{
    double value = 0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

std::int64_t key_of(std::int64_t v) { return v; }
std::int64_t key_of(const Record& r) { return r.key; }
std::string key_of(const std::string& s) { return s; }
double key_of(double d) { return d; }

// Whether two elements are the same, bit for bit where that matters.
template <typename T>
bool same(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, double>) {
        return bits_of(a) == bits_of(b);
    } else {
        return a == b;
    }
}

template <typename T>
bool is_nan(const T& value)
{
    if constexpr (std::is_same_v<T, double>) {
        return std::isnan(value);
    } else {
        return false;
    }
}

template <typename T>
bool less_bits(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, double>) {
        return bits_of(a) < bits_of(b);
    } else if constexpr (std::is_same_v<T, Record>) {
        return a.key != b.key ? a.key < b.key : a.payload < b.payload;
    } else {
        return a < b;
    }
}

// The comparator's answers: the fuzzer's bits, in turn, over and over.
struct Answers {
    const std::uint8_t* bits;
    std::size_t count;  // of bits
    std::size_t next;
};

bool take(Answers& answers)
{
    const std::size_t at = answers.next++ % answers.count;
    return ((answers.bits[at / 8] >> (at % 8)) & 1U) != 0;
}

template <typename T>
void sort_case(const std::vector<T>& input, Answers answers, bool honest, long throw_at)
{
    const std::size_t n = input.size();
    const T guard = from_word(0xDEADBEEFULL, static_cast<T*>(nullptr));
    std::vector<T> values(n + (2 * GUARD), guard);
    std::vector<T> scratch(n + (2 * GUARD), guard);
    std::copy(input.begin(), input.end(), values.begin() + GUARD);

    long comparisons = 0;
    const auto comp = [&](const auto& a, const auto& b) {
        if (++comparisons == throw_at) {
            throw std::runtime_error("planned");
        }
        return honest ? a < b : take(answers);
    };
    // NaNs make even the true order of doubles no strict weak order.
    const bool strict =
        honest && std::none_of(input.begin(), input.end(), [](const T& v) { return is_nan(v); });
    bool thrown = false;
    try {
        if constexpr (std::is_same_v<T, double>) {
            if (honest && throw_at < 0) {
                // The kernels' way in, which must leave NaNs and mixed zeros to the
                // template merge.
                msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                                   scratch.begin() + GUARD, std::less<>{});
            } else {
                msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                                   scratch.begin() + GUARD, comp);
            }
        } else if constexpr (std::is_same_v<T, Record>) {
            msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                               scratch.begin() + GUARD, comp, &Record::key);
        } else {
            msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                               scratch.begin() + GUARD, comp);
        }
    } catch (const std::runtime_error&) {
        thrown = true;
    }

    for (std::size_t i = 0; i < GUARD; ++i) {
        check(same(values[i], guard) && same(values[values.size() - 1 - i], guard));
        check(same(scratch[i], guard) && same(scratch[scratch.size() - 1 - i], guard));
    }
    std::vector<T> got(values.begin() + GUARD, values.end() - GUARD);
    if (strict && !thrown) {
        std::vector<T> expected = input;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const T& a, const T& b) { return key_of(a) < key_of(b); });
        check(std::equal(got.begin(), got.end(), expected.begin(), same<T>));
        return;
    }
    std::vector<T> want = input;
    std::sort(got.begin(), got.end(), less_bits<T>);
    std::sort(want.begin(), want.end(), less_bits<T>);
    check(std::equal(got.begin(), got.end(), want.begin(), same<T>));
}

// The stable order's positions, by std::stable_sort (or, with NaNs, by msort's template
// merge, which a comparator it does not know forces).
template <typename T, typename Less>
std::vector<std::size_t> reference_positions(const std::vector<T>& input, Less less, bool strict)
{
    std::vector<std::size_t> positions(input.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = i;
    }
    const auto by_key = [&](std::size_t a, std::size_t b) {
        return less(key_of(input[a]), key_of(input[b]));
    };
    if (strict) {
        std::stable_sort(positions.begin(), positions.end(), by_key);
    } else {
        msort::stable_sort(positions.begin(), positions.end(), by_key);
    }
    return positions;
}

template <typename T>
bool is_permutation_of(std::vector<T> got, std::vector<T> want)
{
    std::sort(got.begin(), got.end(), less_bits<T>);
    std::sort(want.begin(), want.end(), less_bits<T>);
    return std::equal(got.begin(), got.end(), want.begin(), want.end(), same<T>);
}

template <typename T, typename Comp>
void key_case(const std::vector<T>& input, unsigned form, Comp comp, long throw_at)
{
    const std::size_t n = input.size();
    long projections = 0;
    const auto proj = [&](const T& element) {
        if (++projections == throw_at) {
            throw std::runtime_error("planned");
        }
        return key_of(element);
    };
    const bool strict =
        std::none_of(input.begin(), input.end(), [](const T& v) { return is_nan(key_of(v)); });
    const std::vector<std::size_t> order = reference_positions(input, comp, strict);
    bool thrown = false;
    if (form == 1) {
        const T guard = from_word(0xDEADBEEFULL, static_cast<T*>(nullptr));
        std::vector<T> values(n + (2 * GUARD), guard);
        std::vector<T> scratch(n + (2 * GUARD), guard);
        std::copy(input.begin(), input.end(), values.begin() + GUARD);
        try {
            msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                               scratch.begin() + GUARD, comp, proj);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        for (std::size_t i = 0; i < GUARD; ++i) {
            check(same(values[i], guard) && same(values[values.size() - 1 - i], guard));
            check(same(scratch[i], guard) && same(scratch[scratch.size() - 1 - i], guard));
        }
        const std::vector<T> got(values.begin() + GUARD, values.end() - GUARD);
        check(is_permutation_of(got, input));
        for (std::size_t i = 0; i < n && !thrown; ++i) {
            check(same(got[i], input[order[i]]));
        }
    } else if (form == 2) {
        constexpr std::uint32_t UNWRITTEN = 0xFFFFFFFFU;
        std::vector<std::uint32_t> positions(n + GUARD, UNWRITTEN);
        try {
            msort::stable_argsort(input.begin(), input.end(), positions.begin(), comp, proj);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            check(i < n && !thrown ? positions[i] == order[i] : positions[i] == UNWRITTEN);
        }
    } else {
        std::vector<T> keys = input;
        std::vector<std::int64_t> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = static_cast<std::int64_t>(i);
        }
        try {
            msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin(), comp, proj);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        check(is_permutation_of(keys, input));
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(values[i]);
            check(at < n && (thrown || (at == order[i] && same(keys[i], input[at]))));
        }
    }
}

template <typename T>
void key_forms(const std::vector<T>& input, unsigned form, bool descending, long throw_at)
{
    if (descending) {
        key_case(input, form, std::greater<>{}, throw_at);
    } else {
        key_case(input, form, std::less<>{}, throw_at);
    }
}

template <typename T>
std::vector<T> elements(const std::uint8_t* data, std::size_t size)
{
    std::vector<T> all;
    all.reserve(size / 8);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, sizeof word);
        all.push_back(from_word(word, static_cast<T*>(nullptr)));
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 + ANSWER_BYTES) {
        return 0;
    }
    const unsigned type = data[0] & 3U;
    const bool honest = (data[0] & 4U) == 0;
    const long throw_at = (data[0] & 8U) != 0 ? static_cast<long>(data[1]) * 4 + 1 : -1;
    const unsigned form = (data[0] >> 4U) & 3U;
    const bool descending = (data[0] & 64U) != 0;
    const Answers answers{data + 2, ANSWER_BYTES * 8, 0};
    data += 2 + ANSWER_BYTES;
    size -= 2 + ANSWER_BYTES;
    if (form != 0) {
        switch (type) {
        case 0: key_forms(elements<std::int64_t>(data, size), form, descending, throw_at); break;
        case 1: key_forms(elements<Record>(data, size), form, descending, throw_at); break;
        case 2: key_forms(elements<std::string>(data, size), form, descending, throw_at); break;
        default: key_forms(elements<double>(data, size), form, descending, throw_at); break;
        }
        return 0;
    }
    switch (type) {
    case 0: sort_case(elements<std::int64_t>(data, size), answers, honest, throw_at); break;
    case 1: sort_case(elements<Record>(data, size), answers, honest, throw_at); break;
    case 2: sort_case(elements<std::string>(data, size), answers, honest, throw_at); break;
    default: sort_case(elements<double>(data, size), answers, honest, throw_at); break;
    }
    return 0;
}
