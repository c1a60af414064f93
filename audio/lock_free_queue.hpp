#pragma once
// A bounded lock-free queue for many producers and one consumer (or many), after Vyukov: every
// slot is allocated up front, so neither sending nor receiving allocates, locks or waits.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace tamberline::audio {

template <class T>
class LockFreeQueue {
public:
    // capacity is rounded up to a power of two.
    explicit LockFreeQueue(std::size_t capacity) {
        std::size_t size = 2;
        while (size < capacity) size *= 2;
        mask_ = size - 1;
        slots_ = std::make_unique<Slot[]>(size);
        for (std::size_t i = 0; i < size; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;
    ~LockFreeQueue() {
        while (try_pop()) {
        }
    }

    // False when full; the value is then left with the caller.
    bool try_push(T& value) {
        std::size_t pos = enqueue_.load(std::memory_order_relaxed);
        Slot* slot;
        while (true) {
            slot = &slots_[pos & mask_];
            const std::size_t seq = slot->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
            } else if (diff < 0) {
                return false;
            } else {
                pos = enqueue_.load(std::memory_order_relaxed);
            }
        }
        ::new (static_cast<void*>(slot->storage)) T(std::move(value));
        slot->sequence.store(pos + 1, std::memory_order_release);
        return true;
    }

    std::optional<T> try_pop() {
        std::size_t pos = dequeue_.load(std::memory_order_relaxed);
        Slot* slot;
        while (true) {
            slot = &slots_[pos & mask_];
            const std::size_t seq = slot->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (diff == 0) {
                if (dequeue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
            } else if (diff < 0) {
                return std::nullopt;
            } else {
                pos = dequeue_.load(std::memory_order_relaxed);
            }
        }
        std::optional<T> out = take(*slot);
        slot->sequence.store(pos + mask_ + 1, std::memory_order_release);
        return out;
    }

    std::size_t capacity() const { return mask_ + 1; }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        alignas(T) unsigned char storage[sizeof(T)];
    };

    // Moves the value out of its slot and ends it there. Kept out of line: inlined into a caller
    // that loops over try_pop, GCC's -O3 flow analysis loses which alternative a variant in the
    // slot holds and takes the moved-out value's members for uninitialised. A call costs the
    // audio thread nothing it must not spend.
    [[gnu::noinline]] static std::optional<T> take(Slot& slot) {
        T* item = std::launder(reinterpret_cast<T*>(slot.storage));
        std::optional<T> out(std::move(*item));
        item->~T();
        return out;
    }
    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> enqueue_{0};
    alignas(64) std::atomic<std::size_t> dequeue_{0};
};

}  // namespace tamberline::audio
