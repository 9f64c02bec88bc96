// The application's side of the stack, against the real stack: the SIP transport with its
// port retries, accounts, tearing down the ring player and the key tone, and fatal_exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/store/app_state.h"
#include "res/ui/ring_tone.h"
#include "app/shell/media_release.h"
#include "app/shell/process_exit.h"
#include "app/shell/register_account.h"
#include "app/shell/sip_transport.h"
#include "app/shell/stack_config.h"
#include "stack/base/log.h"
#include "stack/media/tone_generator.h"
#include "stack/ua/ua.h"
#include "tests/app/udp_ports.h"

namespace tvx::app {
namespace {

// Thrown by the exit hook that the fatal_exit test installs, so the test survives the exit call
// and can read the code the process would have ended with.
struct ProcessExited {
  int code;
};

// One line caught by the sink installed in SetUp, copied into owned strings so that logged() can
// search it after the sink has returned.
struct LogLine {
  std::string sender;
  std::string text;
};

// A running stack without transports, the application's state fresh, log lines caught.
class AppStackTest : public ::testing::Test {
 protected:
  // The application's state and stack config are reset before the stack exists, so no handle from
  // an earlier test is seen. The sink is installed before create, so lines logged by init are
  // caught too. create, init and start must each succeed, in that order. No transport is made
  // here: each test that needs one creates its own.
  void SetUp() override {
    app_state() = AppState{};
    stack_config() = StackConfig{};
    // The sink captures this fixture. TearDown clears it only after destroy, so lines logged while
    // the stack ends still land in log_.
    base::log::set_sink([this](int, std::string_view sender, std::string_view text) {
      log_.push_back({std::string(sender), std::string(text)});
    });
    ASSERT_EQ(ua::create(), base::kSuccess);
    ua::LoggingConfig log_cfg;
    log_cfg.level = 4;
    ASSERT_EQ(ua::init(ua::Config{}, log_cfg, ua::MediaConfig{}), base::kSuccess);
    ASSERT_EQ(ua::start(), base::kSuccess);
  }
  // The stack goes first. The application's state is reset last because its handles belong to the
  // stack just destroyed.
  void TearDown() override {
    ua::destroy();
    base::log::set_sink({});
    app_state() = AppState{};
  }

  // Sender must match exactly, text only as a substring. The search stops at the first hit and
  // gives false on an empty log.
  bool logged(std::string_view sender, std::string_view text) const {
    for (const LogLine& line : log_) {
      if (line.sender == sender && line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<LogLine> log_;
};

using Outcome = SipTransportStart::Outcome;

// HeldPorts finds a free port and release() frees it again, so the transport can bind there. Once
// it is created, the port reads as busy.
TEST_F(AppStackTest, SipTransportOnAFreePort) {
  testing::HeldPorts ports(1);
  ports.release();
  ua::TransportConfig cfg;
  cfg.port = ports.base();
  const SipTransportStart start = create_sip_transport(cfg);
  EXPECT_EQ(start.outcome, Outcome::Created);
  EXPECT_EQ(start.port, ports.base());
  EXPECT_FALSE(testing::udp_port_free(ports.base()));
}

// Two ports are found and freed, and then only the first is bound again. The attempt on base fails
// with address-in-use and the next one succeeds: with base 40000, the transport ends on 40001.
TEST_F(AppStackTest, SipPortInUseMovesToTheNextFreePort) {
  testing::HeldPorts ports(2);
  ports.release();
  const testing::UdpSocket taken(ports.base());  // only the configured port is in use
  ASSERT_TRUE(taken.bound());
  ua::TransportConfig cfg;
  cfg.port = ports.base();
  const SipTransportStart start = create_sip_transport(cfg);
  EXPECT_EQ(start.outcome, Outcome::CreatedOnLaterPort);
  // first_status keeps the failure of the first attempt, not the status of the attempt that
  // worked.
  EXPECT_EQ(start.first_status, address_in_use_status());
  // Pins address_in_use_status() to EADDRINUSE offset by 120000.
  EXPECT_EQ(start.first_status, 120000 + EADDRINUSE);
  EXPECT_EQ(start.port, ports.base() + 1);
  // create_sip_transport writes the port it ended on back into cfg, which is passed by reference.
  EXPECT_EQ(cfg.port, ports.base() + 1);
  EXPECT_FALSE(testing::udp_port_free(static_cast<uint16_t>(ports.base() + 1)));
}

// The ports are kept held, so the configured port and every retry after it are busy. cfg.port is
// left at the last port tried, base + kSipPortRetries.
TEST_F(AppStackTest, SipPortAndTheTenAfterItInUse) {
  testing::HeldPorts ports(1 + kSipPortRetries);
  ua::TransportConfig cfg;
  cfg.port = ports.base();
  const SipTransportStart start = create_sip_transport(cfg);
  EXPECT_EQ(start.outcome, Outcome::NoPortFree);
  EXPECT_EQ(start.first_status, address_in_use_status());
  EXPECT_EQ(cfg.port, ports.base() + kSipPortRetries);
}

// Only address-in-use leads to the next port. Here the stack refuses a second transport for
// another reason, so no retry happens and cfg.port keeps the port asked for.
TEST_F(AppStackTest, OtherFailureOfTheFirstAttemptTriesNoOtherPort) {
  testing::HeldPorts ports(2);
  ports.release();
  ua::TransportConfig cfg;
  cfg.port = ports.base();
  ASSERT_EQ(create_sip_transport(cfg).outcome, Outcome::Created);
  // The stack has its transport: a second one is refused with another status.
  cfg.port = static_cast<uint16_t>(ports.base() + 1);
  const SipTransportStart again = create_sip_transport(cfg);
  EXPECT_EQ(again.outcome, Outcome::Failed);
  EXPECT_NE(again.first_status, address_in_use_status());
  EXPECT_EQ(cfg.port, ports.base() + 1);
}

// The account id is built as "sip:<user>@<server>" and is also used as the registration URI. The
// timeout string is parsed to a number. A single digest credential with realm "*" carries the user
// and password. The config is kept in stack_config().acc_cfg as well as added to the stack.
TEST_F(AppStackTest, RegisterAccountAddsTheSlotsIdentity) {
  AccountSlot slot;
  slot.reg_srv = "127.0.0.1:5999";
  slot.reg_user = "1001";
  slot.reg_pwd = "secret";
  slot.reg_timeout = "120";
  slot.is_enable = true;
  const int32_t id = register_account(slot);
  ASSERT_NE(id, kNoHandle);
  ua::AccountInfo info;
  ASSERT_EQ(ua::acc_get_info(id, &info), base::kSuccess);
  EXPECT_EQ(info.acc_uri, "sip:1001@127.0.0.1:5999");
  const ua::AccountConfig& cfg = stack_config().acc_cfg;
  EXPECT_EQ(cfg.id, "sip:1001@127.0.0.1:5999");
  EXPECT_EQ(cfg.reg_uri, cfg.id);
  EXPECT_EQ(cfg.reg_timeout, 120u);
  ASSERT_EQ(cfg.cred_info.size(), 1u);
  EXPECT_EQ(cfg.cred_info[0].realm, "*");
  EXPECT_EQ(cfg.cred_info[0].scheme, "digest");
  EXPECT_EQ(cfg.cred_info[0].username, "1001");
  EXPECT_EQ(cfg.cred_info[0].data, "secret");
}

// When the stack refuses the add, register_account returns kNoHandle and logs under the
// application's sender name.
TEST_F(AppStackTest, RegisterAccountRefusedGivesNoneAndALogLine) {
  AccountSlot slot;
  slot.reg_user = "1001";  // no server: "sip:1001@" is no address
  slot.reg_timeout = "60";
  EXPECT_EQ(register_account(slot), kNoHandle);
  EXPECT_TRUE(logged(".\\sip_dial_process", "Error operating sip account"));
}

// The ring tone as a file for the ring player.
std::string write_wave(const std::filesystem::path& path) {
  // The ring tone is built in memory, and its bytes are written unchanged into a binary file.
  const std::vector<uint8_t> wave = res::make_ring_tone();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                              static_cast<std::streamsize>(wave.size()));
  return path.string();
}

TEST_F(AppStackTest, StopRingPlayerDestroysThePlayerOnce) {
  // The process id in the name keeps test runs at the same time from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("tvx_ring_" + std::to_string(::getpid()) + ".wav");
  int player = kNoHandle;
  ASSERT_EQ(ua::player_create(write_wave(path), 0, &player), base::kSuccess);
  const int slot = ua::player_get_conf_port(player);
  // The player is connected to slot 0 as it would be while ringing, so stopping it must also undo
  // a live bridge connection.
  ASSERT_EQ(ua::conf_connect(slot, 0), base::kSuccess);
  app_state().ring_player = player;

  // stop_ring_player clears app_state().ring_player and destroys the player. Its conference port
  // is then gone, and connecting its old slot fails.
  stop_ring_player();
  EXPECT_EQ(app_state().ring_player, kNoHandle);
  EXPECT_EQ(ua::player_get_conf_port(player), kNoHandle);
  EXPECT_NE(ua::conf_connect(slot, 0), base::kSuccess);  // its bridge slot is gone

  // With ring_player already kNoHandle, the second call changes nothing.
  stop_ring_player();  // nothing left to do
  EXPECT_EQ(app_state().ring_player, kNoHandle);
  std::filesystem::remove(path);
}

TEST_F(AppStackTest, DestroyKeyToneStopsAndRemovesTheTone) {
  AppState& state = app_state();
  auto generator = std::make_shared<media::ToneGenerator>();
  // The weak pointer shows whether anything besides the test still holds the generator once
  // destroy_key_tone has run.
  const std::weak_ptr<media::ToneGenerator> watch = generator;
  int slot = kNoHandle;
  ASSERT_EQ(ua::conf_add_port(generator, &slot), base::kSuccess);
  ASSERT_EQ(ua::conf_connect(slot, 0), base::kSuccess);
  const media::ToneDigit digit{'5', 100, 100, 0};
  // The generator is busy playing when it is handed to the state, so the test shows that
  // destroy_key_tone stops it and does not just drop it.
  ASSERT_EQ(generator->play_digits({&digit, 1}), base::kSuccess);
  state.key_tone_port = generator;
  state.key_tone_slot = slot;

  // destroy_key_tone stops the tone, removes its slot from the bridge and clears both fields in
  // the state.
  destroy_key_tone();
  EXPECT_EQ(state.key_tone_port, nullptr);
  EXPECT_EQ(state.key_tone_slot, kNoHandle);
  EXPECT_FALSE(generator->is_busy());
  EXPECT_NE(ua::conf_connect(slot, 0), base::kSuccess);
  generator.reset();
  // The reference in the state and the one in the bridge are both gone, so the test's reset freed
  // the generator.
  EXPECT_TRUE(watch.expired());  // nothing but this test held it

  destroy_key_tone();  // no key tone: no change
  EXPECT_EQ(state.key_tone_slot, kNoHandle);
}

TEST_F(AppStackTest, FatalExitLogsDestroysTheStackAndEndsWithOne) {
  // The hook throws in place of ending the process. The previous hook is put back after the try
  // block.
  const ProcessExitHook previous = set_process_exit_hook([](int code) { throw ProcessExited{code}; });
  try {
    // The status passed here does not decide the exit code: fatal_exit always ends with 1 and
    // destroys the stack first.
    fatal_exit("Error starting pjsua", 70013);
    ADD_FAILURE() << "fatal_exit returned";
  } catch (const ProcessExited& exited) {
    EXPECT_EQ(exited.code, 1);
  }
  set_process_exit_hook(previous);
  EXPECT_FALSE(ua::is_created());
  EXPECT_TRUE(logged(".\\sip_dial_process", "Error starting pjsua"));
}

}  // namespace
}  // namespace tvx::app
