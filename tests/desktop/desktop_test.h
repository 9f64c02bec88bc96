#pragma once
// What the tests of the whole program on a real X desktop share: the desktop, a program
// directory, a registrar (sipp behind the deciphering relay), and failure reports that
// carry the program's output and log and a picture of the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <string>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/x_desktop.h"
#include "tests/peers/peer_env.h"
#include "tests/peers/sipp.h"
#include "tests/peers/relay_to.h"
#include "tools/sip_relay/relay.h"

namespace tvx::desktop {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = missing_desktop_programs(); !reason.empty()) GTEST_SKIP() << reason;
    if (std::string reason = peers::missing("sipp", peers::sipp_path()); !reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(desktop_.start()) << desktop_.describe();
    peers::init_cipher_once();  // the relays decipher with this process's table
  }

  void TearDown() override {
    if (HasFailure() && !desktop_.display().empty()) {
      const std::string picture = (std::filesystem::temp_directory_path() /
                                   ("tvx-desktop-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png"))
                                      .string();
      desktop_.save_screen(picture);
      std::cerr << "screen at the failure: " << picture << "\n";
    }
    program_.stop();
  }

  // The default extension, enabled, at the registrar behind `relay_port`.
  void add_extension(uint16_t relay_port, const std::string& user) {
    ASSERT_TRUE(dir_.sql("insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) values('127.0.0.1:" +
                         std::to_string(relay_port) + "','" + user + "','secret','3600','1','1')"))
        << dir_.last_error();
  }

  std::string report() { return program_.describe(); }

  // sipp playing a scenario of this folder, from a working folder of its own (where its
  // -trace_logs file goes), for as many calls as come and as long as a test may take.
  struct SippPeer {
    peers::SippRun run;
    peers::Sipp sipp;
    std::filesystem::path dir;
    std::unique_ptr<tools::Relay> relay;  // the deciphering relay between it and the program, if any
    // Waits for a line of the scenario's log that matches; the first group of the match
    // (or the whole line) as found, nullopt on timeout.
    std::optional<std::string> wait_for_log(const std::string& pattern, Millis timeout);
  };
  std::unique_ptr<SippPeer> start_sipp(const std::string& scenario, std::vector<std::pair<std::string, std::string>> keys,
                                       const std::string& remote = {}, const std::string& service = {},
                                       int calls = 1000);

  // The registrar, which is also the far end of the calls the program places (its audio
  // from peer_rtp), behind a relay; the program's default extension "alice" registers there.
  std::unique_ptr<SippPeer> start_registrar(uint16_t peer_rtp);
  // Starts the program and waits for its main window and for the registrar's answer to
  // reach it; nullopt (with the failure recorded) when either does not come.
  std::optional<Window> start_registered_program(SippPeer& registrar);
  // A call from `caller` to the program's extension, through a relay in front of the
  // program; the caller's audio comes from peer_rtp.
  std::unique_ptr<SippPeer> call_in(const std::string& caller, uint16_t peer_rtp);

  // Waits until the incoming call rings at the caller, answers it with Enter in the main
  // window and waits until the caller has its answer.
  void answer_with_enter(SippPeer& caller, const Window& main_window) {
    ASSERT_TRUE(caller.wait_for_log("ringing", 60s)) << caller.sipp.describe() << report();
    ASSERT_TRUE(desktop_.type_keys(main_window.id, {"Return"}));
    ASSERT_TRUE(caller.wait_for_log("answered", 60s)) << caller.sipp.describe() << report();
  }

  // Waits for a line of the program's log file that matches.
  bool wait_for_program_log(const std::string& pattern, Millis timeout);

  // Closes the program as a person does: alt+F4 on the main window, then Yes to the
  // question the close box asks; the program ends with exit code 0.
  void close_answering_yes(const Window& main_window) {
    ASSERT_TRUE(desktop_.type_keys(main_window.id, {"alt+F4"}));
    const auto question = desktop_.wait_for_new_window(program_.pid(), {main_window}, 30s);
    ASSERT_TRUE(question) << report();
    ASSERT_TRUE(desktop_.type_keys(question->id, {"y"}));
    EXPECT_EQ(program_.wait_exit(60s), 0) << report();
  }

  XDesktop desktop_;
  peers::ScratchDir scratch_;
  int sipp_count_ = 0;
  ProgramDir dir_;
  DesktopProgram program_;
};

}  // namespace tvx::desktop
