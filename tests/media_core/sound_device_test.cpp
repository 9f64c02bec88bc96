// Sound devices: PortAudio's enumeration, and the null device clocking the bridge in real
// time when no real device opens (as in a container).
#include "stack/media/sound_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stack/media/conference.h"
#include "tests/media_core/test_ports.h"

namespace tvx::media {
namespace {

using namespace std::chrono_literals;
using test::Frame;

// Holds on any machine: with no devices the loop checks nothing, and only the repeated count is
// compared.
TEST(SoundDeviceEnumeration, ListsDevicesWithBoundedNamesEvenWhenThereAreNone) {
  const auto devices = enumerate_sound_devices();
  for (const SoundDeviceInfo& device : devices) {
    EXPECT_LE(device.name.size(), kMaxSoundDeviceNameLength);
    EXPECT_GT(device.input_count + device.output_count, 0u) << device.name;
  }
  EXPECT_EQ(enumerate_sound_devices().size(), devices.size()) << "the order and count are stable";
}

// A new conference reports -1 for both directions. An index equal to the device count is one past
// the last device, and -2 lies below -1, so both requests are refused.
TEST(SoundDeviceSelection, UnknownIndexIsRefusedAndKeepsTheCurrentDevices) {
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice});
  int capture = 0, playback = 0;
  conf.get_sound_devices(&capture, &playback);
  EXPECT_EQ(capture, -1);
  EXPECT_EQ(playback, -1);

  const int beyond = static_cast<int>(enumerate_sound_devices().size());
  EXPECT_EQ(conf.set_sound_devices(beyond, -1), base::kMediaErrSoundDeviceNotFound);
  EXPECT_EQ(conf.set_sound_devices(-1, -2), base::kMediaErrSoundDeviceNotFound);
  // A refused request leaves the earlier selection as it was.
  conf.get_sound_devices(&capture, &playback);
  EXPECT_EQ(capture, -1);
  EXPECT_EQ(playback, -1);
}

// Runs only where enumeration finds nothing, so the conference falls back to the null device.
TEST(SoundDeviceSelection, WithoutRealDevicesTheNullDeviceClocksTheBridge) {
  if (!enumerate_sound_devices().empty()) GTEST_SKIP() << "this machine has sound devices";
  Conference conf(ConferenceConfig{.clock = ClockSource::SoundDevice});
  EXPECT_TRUE(conf.on_null_device());

  auto port = std::make_shared<test::TestPort>();
  int slot = -1;
  ASSERT_EQ(conf.add_port(port, &slot), base::kSuccess);
  // Polls every 10 ms for up to 5 s; three put_frame calls show that the bridge is being ticked.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (port->put_calls < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GE(port->put_calls, 3) << "the bridge is clocked";

  EXPECT_NE(conf.set_sound_devices(-1, -1), base::kSuccess) << "no default device to open";
  EXPECT_TRUE(conf.on_null_device()) << "still clocked by the null device";
}

// Counts the null device's ticks and lets the test wait for a number of them.
class TickCounter {
 public:
  // Counts and notifies under the mutex, so a waiter cannot miss a tick between its check and its
  // sleep.
  void tick() {
    std::lock_guard lock(mutex_);
    ++ticks_;
    changed_.notify_all();
  }
  // Returns false if the timeout passes first. The predicate is also checked on spurious wakeups
  // and when the count was already reached.
  bool wait_for(int ticks, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ticks_ >= ticks; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ticks_ = 0;
};

TEST(NullDevice, TicksAtTheRealTimeFrameRate) {
  TickCounter counter;
  // Atomic because the callback runs on the device's own thread while the test reads the flag.
  std::atomic<bool> wrong_size{false};
  auto device = open_null_device(
      [&](std::span<const int16_t> captured, std::span<int16_t> playback) {
        if (captured.size() != kBridgeFrameSamples || playback.size() != kBridgeFrameSamples) wrong_size = true;
        counter.tick();
      },
      {});
  ASSERT_TRUE(device->is_null());
  // Waiting for the first tick keeps start-up time out of the measurement; going from tick 1 to
  // tick 26 covers 25 intervals.
  ASSERT_TRUE(counter.wait_for(1, 2s));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(counter.wait_for(26, 5s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // 25 ticks of 20 ms: about half a second. Loose bounds: it keeps real time, it neither
  // races ahead nor crawls.
  EXPECT_GT(elapsed, 250ms);  // a stall may be made up by at most 200 ms of ticks
  EXPECT_LT(elapsed, 2s);
  EXPECT_FALSE(wrong_size);
}

TEST(NullDevice, StopsClockingWhenDestroyed) {
  std::atomic<int> ticks{0};
  {
    // Waits for the first tick before leaving the scope, so destruction stops a clock that is
    // already running.
    auto device = open_null_device([&](std::span<const int16_t>, std::span<int16_t>) { ++ticks; }, {});
    while (ticks == 0) std::this_thread::sleep_for(5ms);
  }
  const int at_destruction = ticks;
  // 60 ms is three 20 ms frames; any tick after destruction would raise the count.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(ticks, at_destruction);
}

TEST(NullDevice, LoopbackCarriesTheCapturedSoundToThePlayback) {
  std::mutex mutex;
  int16_t next_sample = 1;
  Frame played;
  NullDeviceIo io;
  // Each captured frame is filled with one value, and the next frame gets the next value, so any
  // played frame can be traced to a single capture.
  io.capture = [&](std::span<int16_t> frame) {
    std::lock_guard lock(mutex);
    for (int16_t& s : frame) s = next_sample;
    ++next_sample;
  };
  io.playback = [&](std::span<const int16_t> frame) {
    std::lock_guard lock(mutex);
    played.insert(played.end(), frame.begin(), frame.end());
  };
  Conference conf(ConferenceConfig{.clock = ClockSource::NullDevice, .null_io = io});
  EXPECT_TRUE(conf.on_null_device());

  auto wait_for_samples = [&](size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex);
        if (played.size() >= count) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };

  ASSERT_TRUE(wait_for_samples(2 * kBridgeFrameSamples));
  {
    std::lock_guard lock(mutex);
    // Before any connection, every played sample is silence.
    EXPECT_EQ(std::count(played.begin(), played.end(), 0), static_cast<long>(played.size())) << "silent before";
    played.clear();
  }
  // Connects slot 0, the device's own slot, to itself, so each captured frame is sent to playback.
  ASSERT_EQ(conf.connect(0, 0), base::kSuccess);
  // The connection takes effect between ticks; skip the frame that may straddle it.
  ASSERT_TRUE(wait_for_samples(4 * kBridgeFrameSamples));
  std::lock_guard lock(mutex);
  // The newest frame must repeat a single nonzero value across all kBridgeFrameSamples, that is
  // one whole capture and not a mix of two.
  const Frame last(played.end() - kBridgeFrameSamples, played.end());
  ASSERT_NE(last.front(), 0);
  EXPECT_EQ(std::count(last.begin(), last.end(), last.front()), static_cast<long>(kBridgeFrameSamples))
      << "a whole captured frame, played in the same tick";
}

TEST(NullDevice, ConferenceShutsDownWhileClockingPorts) {
  // Destroying a busy bridge must stop its clock before the slots go away (the sanitizers
  // catch a tick that outlives them).
  for (int round = 0; round < 5; ++round) {
    // Each round builds a bridge, connects a port both ways to slot 0, lets it run for 25 ms,
    // about one tick, and then destroys it while it is clocking.
    Conference conf(ConferenceConfig{.clock = ClockSource::NullDevice});
    auto port = std::make_shared<test::TestPort>(test::constant_frame(3));
    int slot = -1;
    conf.add_port(port, &slot);
    conf.connect(slot, 0);
    conf.connect(0, slot);
    std::this_thread::sleep_for(25ms);
  }
}

}  // namespace
}  // namespace tvx::media
