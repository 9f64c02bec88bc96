// The Hardware page over the real stack's bridge: the volume sliders, the level meters,
// the loopback test and the device lists when no sound device is found.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "app/store/levels.h"
#include "stack/base/pool.h"
#include "stack/media/tone_generator.h"
#include "tests/configure/configure_fixture.h"

namespace tvx::app {
namespace {

using namespace std::chrono_literals;
using testing::click_tab;
using testing::ConfigureTest;
using testing::move_slider;
using testing::run_events_until;

using HardwarePageTest = ConfigureTest;

int meter(tv_config_hw& page, int id) { return page.progress(id)->pos(); }

// A key tone played into the sound device's slot for the life of the object.
class ToneToTheSpeaker {
 public:
  ToneToTheSpeaker() : pool_(ua::pool_create("tone", 1000, 1000)) {
    tone_ = pool_->make<media::ToneGenerator>();
    ua::conf_add_port(std::shared_ptr<media::Port>(std::shared_ptr<media::Port>{}, tone_), &slot_);
    ua::conf_connect(slot_, 0);
    const media::ToneDigit digit{'5', 60000, 0, 2000};
    tone_->play_digits({&digit, 1});
  }
  ~ToneToTheSpeaker() {
    ua::conf_disconnect(slot_, 0);
    ua::conf_remove_port(slot_);
  }
  ToneToTheSpeaker(const ToneToTheSpeaker&) = delete;
  ToneToTheSpeaker& operator=(const ToneToTheSpeaker&) = delete;

  bool added() const { return slot_ > 0; }

 private:
  std::unique_ptr<base::Pool> pool_;
  media::ToneGenerator* tone_ = nullptr;
  int slot_ = kNoHandle;
};

TEST_F(HardwarePageTest, OpensWithTheStoredLevelsEmptyMetersAndTheTestOff) {
  Settings& settings = app_state().settings;
  settings.snd_rx_level = 40;
  settings.snd_tx_level = 65;
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    EXPECT_EQ(page.slider(IDC_HW_MIC_VOLUME)->pos(), 40);
    EXPECT_EQ(page.slider(IDC_HW_SPK_VOLUME)->pos(), 65);
    for (const int id : {IDC_HW_MIC_VOLUME, IDC_HW_SPK_VOLUME, IDC_HW_MIC_METER, IDC_HW_SPK_METER}) {
      const auto* range = dynamic_cast<const QAbstractSlider*>(page.item(id));
      const auto* bar = dynamic_cast<const QProgressBar*>(page.item(id));
      EXPECT_EQ(range ? range->maximum() : bar->maximum(), 100) << id;
      EXPECT_EQ(range ? range->minimum() : bar->minimum(), 0) << id;
    }
    EXPECT_EQ(meter(page, IDC_HW_MIC_METER), 0);
    EXPECT_FALSE(page.testing());
    EXPECT_EQ(page.item_text(IDC_HW_TEST), "Test Hardware");
    EXPECT_TRUE(page.has_timer(TIMER_LEVEL_METERS));
  });
}

TEST_F(HardwarePageTest, SlidersSetTheLevelsAtOnce) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    move_slider(page, IDC_HW_SPK_VOLUME, 85);
    move_slider(page, IDC_HW_MIC_VOLUME, 12);
    EXPECT_EQ(app_state().settings.snd_tx_level, 85);
    EXPECT_EQ(app_state().settings.snd_rx_level, 12);
    move_slider(page, IDC_HW_MIC_VOLUME, 0);
    EXPECT_EQ(app_state().settings.snd_rx_level, 0);
    EXPECT_EQ(app_state().settings.snd_tx_level, 85);
  });
}

// The speaker meter shows what the bridge sends to the sound device: it rises with a tone,
// a level beyond the meter's range fills it, and silence empties it.
TEST_F(HardwarePageTest, SpeakerMeterFollowsTheBridgeAndALoudSignalFillsIt) {
  ToneToTheSpeaker tone;
  ASSERT_TRUE(tone.added());
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_SPK_METER) > 0; }, 5s));
    move_slider(page, IDC_HW_SPK_VOLUME, 100);  // 22 times louder: clipped, far above 100
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_SPK_METER) == 100; }, 5s));
    move_slider(page, IDC_HW_SPK_VOLUME, 0);
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_SPK_METER) == 0; }, 5s));
  });
}

// Test, then another tab: the loopback stays connected and the hidden page's meters go on.
TEST_F(HardwarePageTest, AHiddenPageKeepsTheLoopbackAndItsMeters) {
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    click_tab(d, 1);
    QTest::mouseClick(page.button(IDC_HW_TEST), Qt::LeftButton);
    ASSERT_TRUE(loopback_connected());
    click_tab(d, 2);
    ASSERT_TRUE(page.isHidden());
    ToneToTheSpeaker tone;
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_SPK_METER) > 0; }, 5s));
    EXPECT_TRUE(loopback_connected());
    EXPECT_TRUE(page.testing());

    // A second click on the test button ends the test.
    click_tab(d, 1);
    QTest::mouseClick(page.button(IDC_HW_TEST), Qt::LeftButton);
    EXPECT_FALSE(loopback_connected());
    EXPECT_FALSE(page.testing());
    EXPECT_EQ(page.item_text(IDC_HW_TEST), "Test Hardware");
  });
}

// Without a sound device both lists are empty; a choice in the speaker list then passes
// the default (-1) for the microphone.
TEST_F(HardwarePageTest, NoSoundDeviceGivesEmptyListsAndTheDefaultMicrophone) {
  std::vector<ua::SoundDeviceInfo> devices;
  ua::enum_snd_devs(&devices);
  if (!devices.empty()) GTEST_SKIP() << "this machine has a sound device";
  Settings& settings = app_state().settings;
  settings.microphone_dev = 3;
  settings.speaker_dev = 3;
  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    EXPECT_EQ(page.combo_box(IDC_HW_MICROPHONE)->count(), 0);
    EXPECT_EQ(page.combo_box(IDC_HW_SPEAKER)->count(), 0);
    EXPECT_EQ(page.combo_box(IDC_HW_MICROPHONE)->cur_sel(), -1);

    // A speaker as another enumeration would have listed it.
    ui::ComboBox* speakers = page.combo_box(IDC_HW_SPEAKER);
    speakers->set_item_data(speakers->add_string("Speaker"), 0);
    speakers->set_cur_sel(0);
    page.notify(ui::NotifyInfo{ui::Notify::SelectionChanged, IDC_HW_SPEAKER, -1, {}});
    EXPECT_EQ(settings.microphone_dev, -1);
    EXPECT_EQ(settings.speaker_dev, 0);  // stored though the device cannot be opened
  });
}

}  // namespace
}  // namespace tvx::app
