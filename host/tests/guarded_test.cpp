/*
 * Checks that a value behind a lock is refused once a holder has left by an exception, and that a
 * busy lock turns a second taker away.
 */
#include "host/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace tamberline::host {
namespace {

TEST(Guarded, AHolderThatThrowsPoisonsTheLock) {
    Guarded<std::string> value("init");
    try {
        auto held = value.lock();
        ASSERT_TRUE(held);
        **held = "half";
        // Unwinding destroys held while the exception is in flight.
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.poisoned());
    EXPECT_FALSE(value.lock());
    EXPECT_FALSE(value.try_lock());
}

TEST(Guarded, NormalUseAndTryLockWhileBusy) {
    Guarded<int> value(1);
    {
        auto held = value.lock();
        ASSERT_TRUE(held);
        **held = 2;
        bool got = true;
        // Tried from a second thread while held still lives; the join makes reading got free of a
        // race.
        std::thread other([&] { got = value.try_lock().has_value(); });
        other.join();
        EXPECT_FALSE(got);
    }
    EXPECT_EQ(**value.lock(), 2);
    EXPECT_FALSE(value.poisoned());
}

}  // namespace
}  // namespace tamberline::host
