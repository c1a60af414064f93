/*
 * The factory returned by observed() wraps each library it makes. That wrapper puts the callback
 * given to open_stream inside an ObservedCallback and passes its other calls straight through. The
 * results land in one CallbackObservations, held by shared pointer, so a test can still read them
 * after the stream and its callback are gone.
 */
#pragma once
// Puts itself between live output and a real device library to watch the device callback: how
// often it ran, whether it is still alive, and what it allocated or freed on the stream's thread.
// It can also make a few calls late, as an overloaded machine would.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "audio/live_output.hpp"
#include "audio/output_device_library.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::audio::testing {

// Atomic because the stream's thread writes while a test reads. The fields change one by one, with
// fills last, so a reader who sees a new fill also sees that fill's allocations and frees.
struct CallbackObservations {
    std::atomic<long> fills{0};
    std::atomic<bool> callback_alive{false};
    std::atomic<long> allocations{0};
    std::atomic<long> frees{0};
    std::atomic<int> stalls{0};  // calls still to come that take stall_time first
};

inline constexpr std::chrono::milliseconds stall_time{40};

class ObservedCallback final : public DeviceCallback {
public:
    ObservedCallback(std::unique_ptr<DeviceCallback> inner, std::shared_ptr<CallbackObservations> seen)
        : inner_(std::move(inner)), seen_(std::move(seen)) {
        seen_->callback_alive = true;
    }
    ~ObservedCallback() override {
        // Destroyed by hand because members would otherwise go after this body. A false
        // callback_alive therefore means the inner callback's destructor has finished.
        inner_.reset();
        seen_->callback_alive = false;
    }
    void fill(void* samples, std::size_t sample_count) override {
        // With stalls at 2, the next two calls each sleep 40 ms and the third runs on time.
        // Testing and decrementing are separate steps, which relies on one thread at a time
        // calling fill.
        if (seen_->stalls.load() > 0) {
            --seen_->stalls;
            std::this_thread::sleep_for(stall_time);
        }
        {
            // This scope holds the inner call and the reading of its totals, so the stall above is
            // not part of what is counted.
            testsupport::CountAllocations counting;
            inner_->fill(samples, sample_count);
            seen_->allocations += static_cast<long>(counting.allocations());
            seen_->frees += static_cast<long>(counting.frees());
        }
        ++seen_->fills;
    }

private:
    std::unique_ptr<DeviceCallback> inner_;
    std::shared_ptr<CallbackObservations> seen_;
};

class ObservedLibrary final : public OutputDeviceLibrary {
public:
    ObservedLibrary(std::unique_ptr<OutputDeviceLibrary> inner, std::shared_ptr<CallbackObservations> seen)
        : inner_(std::move(inner)), seen_(std::move(seen)) {}
    std::expected<std::vector<DeviceId>, std::string> output_devices() override { return inner_->output_devices(); }
    std::optional<DeviceId> default_output_device() override { return inner_->default_output_device(); }
    std::optional<std::string> device_name(DeviceId device) override { return inner_->device_name(device); }
    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        return inner_->default_output_format(device);
    }
    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId device, const DeviceFormat& format,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        return inner_->open_stream(device, format, std::make_unique<ObservedCallback>(std::move(callback), seen_),
                                   std::move(errors));
    }

private:
    std::unique_ptr<OutputDeviceLibrary> inner_;
    std::shared_ptr<CallbackObservations> seen_;
};

inline OutputLibraryFactory observed(OutputLibraryFactory inner, std::shared_ptr<CallbackObservations> seen) {
    // The lambda keeps its own copies and can run repeatedly. Each library gets a fresh inner one,
    // but all share the same observations, so counts add up across reopened outputs.
    return [inner, seen] { return std::make_unique<ObservedLibrary>(inner(), seen); };
}

}  // namespace tamberline::audio::testing
