#pragma once
// A value behind its own mutex, poisoned when a holder leaves by an exception: the value may be
// half-changed then, so later holders are told instead of reading it.
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace tamberline::host {

inline constexpr std::string_view poisoned_lock_message = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
public:
    class Lock {
    public:
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }

    private:
        friend class Guarded;
        Lock(Guarded* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Empty when a former holder failed inside.
    std::optional<Lock> lock() {
        std::unique_lock<std::mutex> held(mutex_);
        if (poisoned_) return std::nullopt;
        return Lock(this, std::move(held));
    }

    // Never waits: empty when busy or poisoned.
    std::optional<Lock> try_lock() {
        std::unique_lock<std::mutex> held(mutex_, std::try_to_lock);
        if (!held.owns_lock() || poisoned_) return std::nullopt;
        return Lock(this, std::move(held));
    }

    bool poisoned() {
        std::lock_guard<std::mutex> held(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace tamberline::host
