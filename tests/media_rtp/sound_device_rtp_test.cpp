// What a call sends while a real sound device clocks the stack: a private PulseAudio
// server with a null sink, reached through PortAudio and ALSA's pulse plugin, and a far end
// on loopback that notes when each RTP packet arrives. The endpoint is made as the stack
// makes it for the program (the real device, its idle pause, the echo canceller).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "stack/base/log.h"
#include "stack/media/conference.h"
#include "stack/media/endpoint.h"
#include "tests/media_core/pulse_audio_server.h"
#include "tests/media_core/stderr_repeat_limit.h"
#include "tests/media_core/wait_until.h"
#include "tests/media_rtp/media_harness.h"

namespace tvx::media {
namespace {

using namespace std::chrono_literals;
using testing::ArrivalRecorder;
using Arrivals = std::vector<ArrivalRecorder::Time>;

// 20-ms frames: 250 packets in any 5 s, within a few percent.
constexpr auto kWindow = 5s;
constexpr size_t kPacketsPerWindow = 250;
constexpr size_t kWindowTolerance = 10;  // 4 %

// Collects the stack's log lines while it lives.
class LogLines {
 public:
  LogLines() {
    base::log::set_level(4);  // the level the program is delivered with
    base::log::set_sink([this](int, std::string_view, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~LogLines() { base::log::set_sink({}); }
  bool has(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

size_t count_between(const Arrivals& arrivals, ArrivalRecorder::Time from, ArrivalRecorder::Time to) {
  return static_cast<size_t>(std::count_if(arrivals.begin(), arrivals.end(),
                                           [&](ArrivalRecorder::Time at) { return at >= from && at < to; }));
}

// The packets in every window of kWindow that starts at an arrival from `from` on and ends
// by `until`.
std::vector<size_t> sliding_window_counts(const Arrivals& arrivals, ArrivalRecorder::Time from,
                                          ArrivalRecorder::Time until) {
  std::vector<size_t> counts;
  for (auto first = std::lower_bound(arrivals.begin(), arrivals.end(), from);
       first != arrivals.end() && *first + kWindow <= until; ++first) {
    const auto end = std::lower_bound(first, arrivals.end(), *first + kWindow);
    counts.push_back(static_cast<size_t>(end - first));
  }
  return counts;
}

// The longest time without a packet from `from` until the last arrival.
std::chrono::milliseconds longest_gap(const Arrivals& arrivals, ArrivalRecorder::Time from) {
  std::chrono::milliseconds longest{0};
  ArrivalRecorder::Time previous = from;
  for (ArrivalRecorder::Time at : arrivals) {
    if (at < from) continue;
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(at - previous));
    previous = at;
  }
  return longest;
}

class SoundDeviceRtp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
    testing::limit_repeated_portaudio_lines_on_stderr();  // the server is killed below
    ASSERT_EQ(Endpoint::create(EndpointConfig{}, &endpoint_), base::kSuccess);
    ASSERT_EQ(testing::create_free_transports(*endpoint_), base::kSuccess);
  }

  // A call's media as the stack connects it: the stream both ways with the sound device.
  void start_call() {
    ASSERT_EQ(endpoint_->stream_start(0, testing::params_for("PCMU", 0, far_end_.port()), &slot_), base::kSuccess);
    ASSERT_EQ(endpoint_->conference().connect(0, slot_), base::kSuccess);
    ASSERT_EQ(endpoint_->conference().connect(slot_, 0), base::kSuccess);
  }

  // Ends the call and waits until the idle bridge has paused its clock, so that the next
  // call opens the sound device again.
  void end_call_and_idle() {
    endpoint_->stream_stop(0);
    ASSERT_TRUE(test::wait_until([&] { return !endpoint_->conference().clock_running(); }, 10s));
  }

  // With the server gone, the next call opens the device again, fails and goes on with
  // the null clock; once the server is back, the call after has the real device again.
  void expect_calls_while_gone_and_after_return() {
    start_call();
    EXPECT_TRUE(log_.has("Sound device cannot be opened again")) << "the failed opening is not logged";
    EXPECT_TRUE(endpoint_->conference().on_null_device());
    EXPECT_TRUE(packets_flow()) << "a call with the sound device gone sends nothing";
    end_call_and_idle();

    ASSERT_TRUE(server_.restart());
    start_call();
    EXPECT_FALSE(endpoint_->conference().on_null_device()) << "the device was not tried again";
    EXPECT_TRUE(packets_flow());
  }

  // Packets keep coming at the frame rate: at least 40 in the next second.
  bool packets_flow() {
    const size_t before = far_end_.count();
    return test::wait_until([&] { return far_end_.count() >= before + 40; }, 5s);
  }

  test::PulseAudioServer server_;
  LogLines log_;
  std::unique_ptr<Endpoint> endpoint_;
  ArrivalRecorder far_end_;
  int slot_ = -1;
};

TEST_F(SoundDeviceRtp, SendsFiftyPacketsASecondInEveryFiveSecondsWhileTheSoundServerIsHeldUp) {
  start_call();
  ASSERT_FALSE(endpoint_->conference().on_null_device()) << "the sound server's device did not open";
  ASSERT_TRUE(test::wait_until([&] { return far_end_.count() > 0; }, 5s));
  // As on a busy machine, the sound server is held up for 300 ms every second: it then
  // asks for audio in bursts, and for more than it plays after the underruns.
  const std::jthread holder([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::this_thread::sleep_for(700ms);
      server_.halt();
      std::this_thread::sleep_for(300ms);
      server_.go_on();
    }
  });

  // A machine so busy that it holds this process up for longer than the bridge's clock
  // makes up (200 ms) costs a span some packets, so up to three spans are measured, the
  // first from the first packet on; a clock that follows the server misses in every one.
  constexpr auto kSpan = 2 * kWindow;
  size_t fewest = 0, most = 0;
  for (int span = 0; span < 3; ++span) {
    const auto from = far_end_.arrivals().front() + span * kSpan;
    std::this_thread::sleep_until(from + kSpan + 200ms);
    const Arrivals arrivals = far_end_.arrivals();
    std::printf("packets in the 5-s windows from %d s: %zu, %zu\n", span * 10, count_between(arrivals, from, from + kWindow),
                count_between(arrivals, from + kWindow, from + kSpan));
    const std::vector<size_t> counts = sliding_window_counts(arrivals, from, from + kSpan);
    ASSERT_FALSE(counts.empty());
    std::tie(fewest, most) = std::pair(*std::min_element(counts.begin(), counts.end()),
                                       *std::max_element(counts.begin(), counts.end()));
    std::printf("any 5-s window among them: %zu to %zu packets\n", fewest, most);
    if (fewest >= kPacketsPerWindow - kWindowTolerance && most <= kPacketsPerWindow + kWindowTolerance) break;
  }
  EXPECT_GE(fewest, kPacketsPerWindow - kWindowTolerance);
  EXPECT_LE(most, kPacketsPerWindow + kWindowTolerance);
}

TEST_F(SoundDeviceRtp, ServerKilledDuringACallLeavesTheNullClockAndTheNextCallTriesTheDeviceAgain) {
  start_call();
  ASSERT_FALSE(endpoint_->conference().on_null_device());
  ASSERT_TRUE(packets_flow());

  const auto killed_at = std::chrono::system_clock::now();
  server_.kill_now();
  EXPECT_TRUE(test::wait_until([&] { return log_.has("Sound device lost"); }, 5s)) << "the loss is not logged";
  ASSERT_TRUE(packets_flow()) << "the call went silent with its sound device";
  // A few ticks at most: the bridge never waits for the device.
  EXPECT_LE(longest_gap(far_end_.arrivals(), killed_at), 200ms);
  EXPECT_TRUE(endpoint_->conference().on_null_device());

  end_call_and_idle();
  expect_calls_while_gone_and_after_return();
}

TEST_F(SoundDeviceRtp, ServerKilledWhileIdleLeavesTheNextCallOnTheNullClockAndTheOneAfterOnTheDevice) {
  start_call();
  ASSERT_TRUE(packets_flow());
  end_call_and_idle();
  server_.kill_now();
  expect_calls_while_gone_and_after_return();
}

}  // namespace
}  // namespace tvx::media
