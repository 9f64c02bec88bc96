// The Advanced page: the stored ports and switch it shows, and what Apply stores.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "app/shell/codec_priorities.h"
#include "tests/configure/configure_fixture.h"

namespace tvx::app {
namespace {

using testing::ConfigureTest;
using AdvancedPageTest = ConfigureTest;

// Clicks the centre of the third tab, index 2, so the Advanced page is shown.
void show_advanced(tv_config_main& dialog) {
  ui::TabControl* tabs = dialog.tab_control(IDC_CONFIG_TAB);
  QTest::mouseClick(tabs->bar(), Qt::LeftButton, {}, tabs->bar()->tabRect(2).center());
}

void apply(tv_config_adv& page) { QTest::mouseClick(page.button(IDC_ADV_APPLY), Qt::LeftButton); }

TEST_F(AdvancedPageTest, ShowsTheStoredPortsAndSwitch) {
  // Both switch values are tried so that the box is shown to follow the stored value rather than a
  // fixed state.
  for (const bool red : {true, false}) {
    SCOPED_TRACE(red ? "on" : "off");
    Settings& settings = app_state().settings;
    settings.local_sip_port = 5070;
    // The highest port, shown as it is.
    settings.local_rtp_port_start = 65535;
    settings.rtp_red = red;
    tv_config_main dialog;
    run_and_close(dialog, [&](tv_config_main& d) {
      EXPECT_EQ(d.advanced_page().item_text(IDC_ADV_SIP_PORT), "5070");
      EXPECT_EQ(d.advanced_page().item_text(IDC_ADV_RTP_PORT), "65535");
      EXPECT_EQ(d.advanced_page().is_item_checked(IDC_ADV_RED), red);
      EXPECT_EQ(d.advanced_page().item_text(IDC_ADV_RED), "Media Transmission Enhanced ");
    });
  }
}

// expected -1 stands for 8060 in the signal port field and 20000 in the media port field, as the
// checks below use.
struct PortCase {
  const char* text;
  int expected;  // -1: the field's default
};

// The expected numbers follow 16-bit wraparound: 70000 − 65536 = 4464, -1 gives 65535, and 65536
// wraps to 0, which like "0" falls back to the default; " 5070x" shows that a leading blank and
// trailing letters are passed over.
constexpr PortCase kPortCases[] = {
    {"5070", 5070}, {" 5070x", 5070}, {"0", -1},       {"", -1},     {"letters", -1},
    {"65535", 65535}, {"65536", -1},  {"70000", 4464}, {"-1", 65535},
    // Only the first 31 characters are read: 30 blanks, then "5".
    {"                              5070", 5},
};

// Each field is read on its own; the other field holds a plain number meanwhile.
TEST_F(AdvancedPageTest, ApplyStoresEachPortFieldAsTheTableSays) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_adv& page = d.advanced_page();
    show_advanced(d);
    const Settings& settings = app_state().settings;
    for (const PortCase& c : kPortCases) {
      SCOPED_TRACE(std::string("\"") + c.text + "\"");
      page.set_item_text(IDC_ADV_SIP_PORT, c.text);
      // The other field gets a plain number on each pass, so only the field under test can make
      // Apply store something odd.
      page.set_item_text(IDC_ADV_RTP_PORT, "21000");
      apply(page);
      EXPECT_EQ(settings.local_sip_port, c.expected == -1 ? 8060 : c.expected);
      EXPECT_EQ(settings.local_rtp_port_start, 21000);
      EXPECT_EQ(page.item_text(IDC_ADV_SIP_PORT), c.text) << "the field keeps what was typed";

      // The same case is then run through the media port field, with the signal port held at a
      // plain value.
      page.set_item_text(IDC_ADV_SIP_PORT, "5080");
      page.set_item_text(IDC_ADV_RTP_PORT, c.text);
      apply(page);
      EXPECT_EQ(settings.local_sip_port, 5080);
      EXPECT_EQ(settings.local_rtp_port_start, c.expected == -1 ? 20000 : c.expected);
    }
  });
}

// After Apply stores the default for "0", this dialog's field keeps the typed text, and only the
// next opening of the same object reloads the field from the settings.
TEST_F(AdvancedPageTest, ZeroStaysInTheFieldUntilTheNextOpeningShowsTheDefault) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    show_advanced(d);
    d.advanced_page().set_item_text(IDC_ADV_SIP_PORT, "0");
    apply(d.advanced_page());
    EXPECT_EQ(d.advanced_page().item_text(IDC_ADV_SIP_PORT), "0");
  });
  run_and_close(dialog, [&](tv_config_main& d) {
    EXPECT_EQ(d.advanced_page().item_text(IDC_ADV_SIP_PORT), "8060");
  });
}

#if TVX_TEST_HAVE_RED
// The encodings the stack offers, highest priority first.
std::vector<std::string> offered_codecs() {
  std::vector<std::string> offered;
  // The codec list is read while the stack's API mutex is held.
  const std::lock_guard lock(ua::detail::api_mutex());
  for (const media::CodecInfo& codec : ua::detail::media_endpoint()->codecs()) offered.push_back(codec.encoding);
  return offered;
}

bool red_first() {
  const std::vector<std::string> offered = offered_codecs();
  // An empty list counts as red not being first.
  return !offered.empty() && offered.front() == "red";
}

// Every Apply sets the switch and the priority of "red", also when the box was not touched.
TEST_F(AdvancedPageTest, EveryApplySetsTheSwitchAndTheRedPriority) {
  // The stack starts with red not first while the stored switch says on, so any change can only
  // come from Apply and not from opening the dialog.
  apply_codec_priorities(false);
  app_state().settings.rtp_red = true;  // the stored switch, not yet applied to the codec
  ASSERT_FALSE(red_first());
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_adv& page = d.advanced_page();
    show_advanced(d);
    EXPECT_TRUE(page.is_item_checked(IDC_ADV_RED));
    apply(page);
    EXPECT_TRUE(red_first());
    EXPECT_TRUE(app_state().settings.rtp_red);

    QTest::mouseClick(page.check_box(IDC_ADV_RED), Qt::LeftButton);  // unticks; nothing changes yet
    EXPECT_FALSE(page.is_item_checked(IDC_ADV_RED));
    EXPECT_TRUE(red_first());
    EXPECT_TRUE(app_state().settings.rtp_red);
    apply(page);
    EXPECT_FALSE(app_state().settings.rtp_red);
    const std::vector<std::string> offered = offered_codecs();
    // Switched off, red leaves the offer entirely while the other codecs stay.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "red"), 0);
    EXPECT_FALSE(offered.empty());
  });
}
#endif

}  // namespace
}  // namespace tvx::app
