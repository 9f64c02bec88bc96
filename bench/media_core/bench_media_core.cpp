// Each figure is the CPU time of one 20-ms step; 50 steps make a second of audio.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "stack/media/conference.h"
#include "stack/media/echo_canceller.h"
#include "stack/media/resampler.h"
#include "stack/media/tone_generator.h"

namespace tvx::media {
namespace {

// A port that echoes a fixed speech-like frame and swallows what it gets.
class SpeechPort : public Port {
 public:
  SpeechPort() {
    for (size_t i = 0; i < frame_.size(); ++i) {
      const double t = static_cast<double>(i) / kBridgeClockRate;
      frame_[i] = static_cast<int16_t>(3000 * std::sin(2 * std::numbers::pi * 300 * t) +
                                       1500 * std::sin(2 * std::numbers::pi * 1100 * t));
    }
  }
  const std::string& name() const override { return name_; }
  bool get_frame(std::span<int16_t> frame) override {
    std::copy(frame_.begin(), frame_.end(), frame.begin());
    return true;
  }
  void put_frame(std::span<const int16_t> frame) override { benchmark::DoNotOptimize(frame.data()); }

 private:
  std::string name_ = "speech";
  std::array<int16_t, kBridgeFrameSamples> frame_{};
};

// Every port talks with the sound device both ways (a conference call of N parties),
// with levels other than 1.0 so that the scaling runs.
void BM_BridgeTick(benchmark::State& state) {
  Conference conf(ConferenceConfig{.max_slots = 32, .clock = ClockSource::Manual});
  std::vector<std::shared_ptr<SpeechPort>> ports;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto port = std::make_shared<SpeechPort>();
    int slot = -1;
    conf.add_port(port, &slot);
    conf.connect(slot, 0);
    conf.connect(0, slot);
    ports.push_back(port);
  }
  conf.adjust_rx_level(0, 1.5f);
  conf.adjust_tx_level(0, 0.8f);
  std::array<int16_t, kBridgeFrameSamples> mic{}, speaker{};
  for (auto _ : state) {
    conf.tick(mic, speaker);
    benchmark::DoNotOptimize(speaker.data());
  }
}
BENCHMARK(BM_BridgeTick)->Arg(1)->Arg(4)->Arg(16);

// What the real sound device does around each tick at 48 kHz: convert the microphone
// down, cancel the echo, tick, convert the speaker up.
void BM_DeviceStep48k(benchmark::State& state) {
  const bool with_echo_canceller = state.range(0) != 0;
  Conference conf(ConferenceConfig{.max_slots = 4, .clock = ClockSource::Manual});
  auto port = std::make_shared<SpeechPort>();
  int slot = -1;
  conf.add_port(port, &slot);
  conf.connect(slot, 0);
  conf.connect(0, slot);
  Resampler down(48000, kBridgeClockRate), up(kBridgeClockRate, 48000);
  EchoCanceller echo(kBridgeFrameSamples, kBridgeClockRate, 200);
  std::vector<int16_t> device_in(960), device_out(up.max_output(kBridgeFrameSamples));
  for (size_t i = 0; i < device_in.size(); ++i) {
    device_in[i] = static_cast<int16_t>(2000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
  }
  std::array<int16_t, kBridgeFrameSamples> mic{}, speaker{};
  for (auto _ : state) {
    down.process(device_in, mic);
    if (with_echo_canceller) echo.cancel(mic, speaker);
    conf.tick(mic, speaker);
    benchmark::DoNotOptimize(up.process(speaker, device_out));
  }
}
BENCHMARK(BM_DeviceStep48k)->Arg(0)->Arg(1);

void BM_ToneGeneratorFrame(benchmark::State& state) {
  ToneGenerator gen;
  std::array<int16_t, kBridgeFrameSamples> frame{};
  for (auto _ : state) {
    if (!gen.is_busy()) {
      const ToneDigit digit{.digit = '5', .on_ms = 60000, .off_ms = 0, .volume = 0};
      gen.play_digits({&digit, 1});
    }
    gen.get_frame(frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_ToneGeneratorFrame);

}  // namespace
}  // namespace tvx::media

BENCHMARK_MAIN();
