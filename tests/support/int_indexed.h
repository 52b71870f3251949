#ifndef INT_INDEXED_H
#define INT_INDEXED_H

// A random-access iterator whose difference_type is int, as some widely used container
// libraries have, and whose arithmetic takes that type only: an offset of any other
// type (std::ptrdiff_t, say) does not compile. std::stable_sort takes such iterators; so
// must every form of msort::stable_sort. IntIndexed<T> is a vector whose iterators are
// these.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

template <typename T>
class IntIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = int;
    using pointer = T*;
    using reference = T&;

    IntIterator() = default;
    explicit IntIterator(T* at) : at_(at) {}

    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    reference operator[](difference_type n) const { return at_[n]; }

    IntIterator& operator++()
    {
        ++at_;
        return *this;
    }
    // A plain value, as the C++20 iterator concepts want.
    IntIterator operator++(int) { return IntIterator(at_++); }  // NOLINT(cert-dcl21-cpp)
    IntIterator& operator--()
    {
        --at_;
        return *this;
    }
    IntIterator operator--(int) { return IntIterator(at_--); }  // NOLINT(cert-dcl21-cpp)
    IntIterator& operator+=(difference_type n)
    {
        at_ += n;
        return *this;
    }
    IntIterator& operator-=(difference_type n)
    {
        at_ -= n;
        return *this;
    }

    friend IntIterator operator+(IntIterator it, difference_type n) { return it += n; }
    friend IntIterator operator+(difference_type n, IntIterator it) { return it += n; }
    friend IntIterator operator-(IntIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(IntIterator a, IntIterator b)
    {
        return static_cast<difference_type>(a.at_ - b.at_);
    }

    // Offsets of any other integer type are refused.
    template <typename O, std::enable_if_t<!std::is_same_v<O, difference_type>, int> = 0>
    reference operator[](O) const = delete;

    friend bool operator==(IntIterator a, IntIterator b) { return a.at_ == b.at_; }
    friend bool operator!=(IntIterator a, IntIterator b) { return a.at_ != b.at_; }
    friend bool operator<(IntIterator a, IntIterator b) { return a.at_ < b.at_; }
    friend bool operator>(IntIterator a, IntIterator b) { return a.at_ > b.at_; }
    friend bool operator<=(IntIterator a, IntIterator b) { return a.at_ <= b.at_; }
    friend bool operator>=(IntIterator a, IntIterator b) { return a.at_ >= b.at_; }

private:
    T* at_ = nullptr;
};

template <typename T, typename O, std::enable_if_t<!std::is_same_v<O, int>, int> = 0>
IntIterator<T> operator+(IntIterator<T>, O) = delete;
template <typename T, typename O, std::enable_if_t<!std::is_same_v<O, int>, int> = 0>
IntIterator<T> operator+(O, IntIterator<T>) = delete;
template <typename T, typename O,
          std::enable_if_t<!std::is_same_v<O, int> && !std::is_same_v<O, IntIterator<T>>, int> = 0>
IntIterator<T> operator-(IntIterator<T>, O) = delete;

template <typename T>
class IntIndexed : public std::vector<T> {
public:
    using std::vector<T>::vector;
    using iterator = IntIterator<T>;

    iterator begin() { return iterator(this->data()); }
    iterator end() { return iterator(this->data() + this->size()); }
};

#endif
