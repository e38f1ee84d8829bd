// Slot<T>: one value of the application state behind its own lock. When an exception unwinds
// while the lock is held, the slot is marked poisoned and stays unreadable for the rest of the run.
#pragma once

#include <exception>
#include <mutex>
#include <optional>

namespace sorvek {

template <class T>
class Slot {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : slot_(other.slot_), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

        T& operator*() { return slot_->value_; }
        T* operator->() { return &slot_->value_; }

        // Releases the lock early; a released guard must not be used again.
        void release() {
            if (!lock_.owns_lock()) return;
            if (std::uncaught_exceptions() > exceptions_) slot_->poisoned_ = true;
            lock_.unlock();
        }

    private:
        friend class Slot;
        explicit Guard(Slot* slot)
            : slot_(slot), lock_(slot->mutex_), exceptions_(std::uncaught_exceptions()) {}
        Slot* slot_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Slot() = default;
    explicit Slot(T initial) : value_(std::move(initial)) {}

    // The locked value, or nothing when the slot is poisoned (the lock is then released again).
    std::optional<Guard> lock() {
        Guard guard(this);
        if (poisoned_) return std::nullopt;
        return std::optional<Guard>(std::move(guard));
    }

    // Locks even a poisoned slot; for the closing backup, which no slot may block.
    Guard lock_ignoring_poison() { return Guard(this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace sorvek
