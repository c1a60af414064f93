/*
 * Plays the part of a device library whose objects all share one FakeBackend, which the test fills
 * with devices and errors and inspects later. Opening a stream parks its callback and error sink
 * in the backend, fill renders through that callback, and destroying the stream removes both. Some
 * settings are read without the mutex, so they must be set before another thread uses the library.
 */
#pragma once
// An audio device library with devices a real server cannot offer (any channel count, any sample
// format, no name, an open that hangs). Its stream has no thread: the test calls fill() itself.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/live_output.hpp"
#include "audio/output_device_library.hpp"

namespace tamberline::audio::testing {

struct FakeDevice {
    std::optional<std::string> name;
    DeviceFormat format{48000, 2, SampleFormat::f32};
};

struct FakeBackend {
    std::vector<FakeDevice> devices;
    std::optional<DeviceId> default_device;
    // Each of these errors, when set, makes its call fail with that text; when empty, the call
    // goes through.
    std::optional<std::string> enumeration_error;
    std::optional<std::string> format_error;
    std::optional<std::string> open_error;
    std::optional<std::string> start_error;
    bool hold_open = false;  // open_stream waits until release_open()

    std::mutex mutex;
    // Notified when a held open is released, a stream opens or closes, or a library is destroyed.
    std::condition_variable changed;
    std::unique_ptr<DeviceCallback> callback;  // of the open stream
    std::shared_ptr<StreamErrors> errors;
    int streams_opened = 0;
    int streams_closed = 0;
    int libraries_alive = 0;

    void release_open() {
        std::lock_guard held(mutex);
        hold_open = false;
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it can read the counters directly but must not
    // call fill or release_open, which lock it again. The result is false if the condition still
    // does not hold at the timeout.
    template <class Pred>
    bool wait_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock held(mutex);
        return changed.wait_for(held, timeout, pred);
    }
    // One device buffer of `frames` frames through the open stream's callback.
    template <class Sample>
    std::vector<Sample> fill(std::size_t frames, std::size_t channels) {
        std::vector<Sample> buffer(frames * channels);
        // Held through the callback, so a stream being closed on another thread cannot destroy it
        // in the middle of a buffer. With no stream open the buffer comes back all zero.
        std::lock_guard held(mutex);
        if (callback) callback->fill(buffer.data(), buffer.size());
        return buffer;
    }
};

class FakeStream final : public OutputStream {
public:
    explicit FakeStream(std::shared_ptr<FakeBackend> backend) : backend_(std::move(backend)) {}
    // Clears the callback under the mutex, so a later fill finds none and returns zeros.
    ~FakeStream() override {
        std::lock_guard held(backend_->mutex);
        backend_->callback.reset();
        backend_->errors.reset();
        ++backend_->streams_closed;
        backend_->changed.notify_all();
    }
    std::expected<void, std::string> start() override {
        if (backend_->start_error) return std::unexpected(*backend_->start_error);
        return {};
    }

private:
    std::shared_ptr<FakeBackend> backend_;
};

class FakeOutputLibrary final : public OutputDeviceLibrary {
public:
    explicit FakeOutputLibrary(std::shared_ptr<FakeBackend> backend) : backend_(std::move(backend)) {
        std::lock_guard held(backend_->mutex);
        ++backend_->libraries_alive;
    }
    ~FakeOutputLibrary() override {
        std::lock_guard held(backend_->mutex);
        --backend_->libraries_alive;
        backend_->changed.notify_all();
    }
    std::expected<std::vector<DeviceId>, std::string> output_devices() override {
        if (backend_->enumeration_error) return std::unexpected(*backend_->enumeration_error);
        std::vector<DeviceId> ids;
        // A device's id is its index in the list, so default_device must be such an index too;
        // looking up an id past the end throws from at().
        for (DeviceId id = 0; id < backend_->devices.size(); ++id) ids.push_back(id);
        return ids;
    }
    std::optional<DeviceId> default_output_device() override { return backend_->default_device; }
    std::optional<std::string> device_name(DeviceId device) override { return backend_->devices.at(device).name; }
    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        if (backend_->format_error) return std::unexpected(*backend_->format_error);
        return backend_->devices.at(device).format;
    }
    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId, const DeviceFormat&,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        std::unique_lock held(backend_->mutex);
        // Waiting gives up the mutex, so the test can go on using the backend while the open
        // hangs. There is no timeout: the wait lasts until hold_open is cleared.
        backend_->changed.wait(held, [&] { return !backend_->hold_open; });
        // Checked after the wait, so a held open can still end in an error; the backend then keeps
        // no callback from it and the count of opened streams stays the same.
        if (backend_->open_error) return std::unexpected(*backend_->open_error);
        backend_->callback = std::move(callback);
        backend_->errors = std::move(errors);
        ++backend_->streams_opened;
        backend_->changed.notify_all();
        return std::make_unique<FakeStream>(backend_);
    }

private:
    std::shared_ptr<FakeBackend> backend_;
};

// Every call makes a new library on the same backend, so counters and settings carry over from one
// library to the next.
inline OutputLibraryFactory fake_library(std::shared_ptr<FakeBackend> backend) {
    return [backend] { return std::make_unique<FakeOutputLibrary>(backend); };
}

}  // namespace tamberline::audio::testing
