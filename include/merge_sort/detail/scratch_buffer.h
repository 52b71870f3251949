#ifndef MERGE_SORT_DETAIL_SCRATCH_BUFFER_H
#define MERGE_SORT_DETAIL_SCRATCH_BUFFER_H

// The scratch of the forms that allocate one: memory for count elements that no default
// constructor ever touches, as std::stable_sort's temporary buffer. Element types that a
// sort may leave as raw bytes (trivially default-constructible and destructible: numbers,
// plain records) get none at all. Others are made by moves alone, the way libstdc++ fills
// its buffer: the first value moved into the first slot, each slot moved into the next,
// the last moved back to where the value came from; every slot then holds a moved-from
// value, valid but unspecified, which the merges assign to. The elements are destroyed
// and the memory freed with the buffer, on every way out.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "config.h"

namespace msort::detail {

template <typename T>
class ScratchBuffer {
public:
    // Raw memory suffices: nothing is constructed or destroyed.
    static constexpr bool RAW =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;

    // Memory for count elements, made from *seed where they need making (count > 0).
    // Empty where the memory cannot be had. A move that throws while the slots are made
    // leaves after the value is back at *seed and the slots made are destroyed.
    template <typename It>
    ScratchBuffer(Index count, It seed)
    {
        data_ = allocate(count);
        if constexpr (!RAW) {
            if (data_ != nullptr) {
                fill_from(seed);
            }
        } else {
            static_cast<void>(seed);
        }
    }

    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ScratchBuffer(ScratchBuffer&&) = delete;
    ScratchBuffer& operator=(ScratchBuffer&&) = delete;

    ~ScratchBuffer()
    {
        if (data_ != nullptr) {
            discard();
        }
    }

    [[nodiscard]] bool empty() const noexcept { return data_ == nullptr; }
    [[nodiscard]] T* data() const noexcept { return data_; }

private:
    static constexpr bool OVER_ALIGNED = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    T* allocate(Index count)
    {
        if (count <= 0 ||
            static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            return nullptr;
        }
        size_ = static_cast<std::size_t>(count);
        const std::size_t bytes = size_ * sizeof(T);
        void* memory = nullptr;
        if constexpr (OVER_ALIGNED) {
            constexpr std::align_val_t ALIGNMENT{alignof(T)};
            memory = ::operator new(bytes, ALIGNMENT, std::nothrow);
        } else {
            memory = ::operator new(bytes, std::nothrow);
        }
        return static_cast<T*>(memory);
    }

    static void release(T* data) noexcept
    {
        if constexpr (OVER_ALIGNED) {
            constexpr std::align_val_t ALIGNMENT{alignof(T)};
            ::operator delete(static_cast<void*>(data), ALIGNMENT);
        } else {
            ::operator delete(static_cast<void*>(data));
        }
    }

    template <typename It>
    void fill_from(It seed)
    {
        try {
            ::new (static_cast<void*>(data_)) T(std::move(*seed));
            made_ = 1;
            for (; made_ < size_; ++made_) {
                ::new (static_cast<void*>(data_ + made_)) T(std::move(data_[made_ - 1]));
            }
            *seed = std::move(data_[size_ - 1]);
        } catch (...) {
            // The value lies in the last slot made (none made: it never left). Should that
            // move throw too, its exception leaves instead; the slots go either way.
            if (made_ > 0) {
                try {
                    *seed = std::move(data_[made_ - 1]);
                } catch (...) {
                    discard();
                    throw;
                }
            }
            discard();
            throw;
        }
    }

    // Destroys the slots made and frees the memory.
    void discard() noexcept
    {
        std::destroy(data_, data_ + made_);
        release(data_);
        data_ = nullptr;
        made_ = 0;
    }

    std::size_t size_ = 0;
    std::size_t made_ = 0;
    T* data_ = nullptr;
};

}  // namespace msort::detail

#endif
