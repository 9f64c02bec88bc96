// A session with the whole program on a real X desktop: it starts from its own directory,
// registers its extension, asks before the close box ends it, and ends at once from the
// Quit entry of its right-click menu, saving its settings.
#include <gtest/gtest.h>

#include "tests/desktop/desktop_test.h"
#include "tests/peers/sipp.h"

namespace tvx::desktop {
namespace {

using Session = DesktopTest;

TEST_F(Session, RegistersAsksBeforeTheCloseBoxAndQuitsFromItsMenu) {
  peers::SippRun registrar{"registrar_challenge.xml", 0, {{"expires", "3600"}}, {}, {}};
  peers::Sipp sipp;
  ASSERT_TRUE(sipp.start(registrar, scratch_.path()));
  auto relay = peers::start_relay_to(registrar.port, false);
  add_extension(relay->port(), "alice");
  // Levels stored as 0 load as their defaults, which shut-down saves.
  ASSERT_TRUE(dir_.sql("update system set snd_tx_level='0', snd_rx_level='0', log_level='5'"));

  ASSERT_TRUE(program_.start(desktop_, dir_));
  const auto main_window = program_.wait_for_main_window(60s);
  ASSERT_TRUE(main_window) << report();
  EXPECT_EQ(sipp.wait_exit(60s), 0) << "the registrar saw the challenge answered\n" << sipp.describe() << report();

  // The close box asks; No keeps the program running.
  ASSERT_TRUE(desktop_.type_keys(main_window->id, {"alt+F4"}));
  const auto question = desktop_.wait_for_new_window(program_.pid(), {*main_window}, 30s);
  ASSERT_TRUE(question) << report();
  EXPECT_LT(question->height, main_window->height);
  ASSERT_TRUE(desktop_.type_keys(question->id, {"n"}));
  EXPECT_TRUE(desktop_.wait_until_gone(program_.pid(), question->id, 30s));
  EXPECT_FALSE(program_.wait_exit(1s)) << "No keeps the program";
  ASSERT_TRUE(program_.wait_for_main_window(10s));

  // Right click: the menu; its Quit ends the program without a question.
  ASSERT_TRUE(desktop_.right_click(main_window->id, 40, 100));
  const auto menu = desktop_.wait_for_new_window(program_.pid(), {*main_window}, 30s);
  ASSERT_TRUE(menu) << report();
  ASSERT_TRUE(desktop_.press_keys({"q"}));
  EXPECT_EQ(program_.wait_exit(60s), 0) << report();

  const auto settings = dir_.rows(
      "select local_sip_port,local_rtp_port_start,snd_tx_level,snd_rx_level,log_level,microphone_dev,"
      "speaker_dev,rtp_red,first_run from system");
  const std::vector<std::vector<std::string>> expected{{std::to_string(dir_.sip_port()), std::to_string(dir_.rtp_port()),
                                                        "30", "30", "5", "-1", "-1", "0", "0"}};
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(dir_.rows("select reg_user,is_default from account"), (std::vector<std::vector<std::string>>{{"alice", "1"}}));
}

}  // namespace
}  // namespace tvx::desktop
