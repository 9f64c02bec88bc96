// The Hardware page with a real sound device: a private PulseAudio server with a null
// sink, which PortAudio reaches through ALSA's pulse plugin. What the bridge plays into
// the sink comes back from the sink's monitor as the microphone.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "stack/base/pool.h"
#include "stack/media/tone_generator.h"
#include "tests/app/key_tone.h"
#include "tests/configure/configure_fixture.h"
#include "tests/media_core/pulse_audio_server.h"

namespace tvx::app {
namespace {

using namespace std::chrono_literals;
using testing::run_events_until;

// The server starts before the fixture's SetUp brings the stack up, so that the bridge
// opens its device.
class HardwareDeviceTest : public testing::ConfigureTest {
 protected:
  void SetUp() override {
    if (!server_.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
    ConfigureTest::SetUp();
  }

  media::test::PulseAudioServer server_;
};

// The names and item data of a combo box's items.
std::vector<std::pair<std::string, qint64>> items(const ui::ComboBox& combo) {
  std::vector<std::pair<std::string, qint64>> found;
  for (int i = 0; i < combo.count(); ++i) found.emplace_back(combo.itemText(i).toStdString(), combo.item_data(i));
  return found;
}

void choose(tv_config_hw& page, int list_id, int item) {
  page.combo_box(list_id)->set_cur_sel(item);
  page.notify(ui::NotifyInfo{ui::Notify::SelectionChanged, list_id, -1, {}});
}

int meter(tv_config_hw& page, int id) { return page.progress(id)->pos(); }

TEST_F(HardwareDeviceTest, ListsTheDevicesAndAChoiceGoesToTheStackAndTheSettings) {
  std::vector<ua::SoundDeviceInfo> devices;
  ua::enum_snd_devs(&devices);
  ASSERT_FALSE(devices.empty());
  std::vector<std::pair<std::string, qint64>> microphones;
  std::vector<std::pair<std::string, qint64>> speakers;
  for (std::size_t i = 0; i < devices.size() && i < 20; ++i) {
    if (devices[i].input_count != 0) microphones.emplace_back(devices[i].name, static_cast<qint64>(i));
    if (devices[i].output_count != 0) speakers.emplace_back(devices[i].name, static_cast<qint64>(i));
  }
  ASSERT_FALSE(microphones.empty());
  ASSERT_FALSE(speakers.empty());

  Settings& settings = app_state().settings;
  tv_config_main dialog;
  int chosen_microphone = -1;
  int chosen_speaker = -1;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    EXPECT_EQ(items(*page.combo_box(IDC_HW_MICROPHONE)), microphones);
    EXPECT_EQ(items(*page.combo_box(IDC_HW_SPEAKER)), speakers);
    // The stack still runs on its default devices: no item stands for them.
    EXPECT_EQ(page.combo_box(IDC_HW_MICROPHONE)->cur_sel(), -1);
    EXPECT_EQ(page.combo_box(IDC_HW_SPEAKER)->cur_sel(), -1);

    const int last_microphone = static_cast<int>(microphones.size()) - 1;
    chosen_microphone = static_cast<int>(microphones.back().second);
    choose(page, IDC_HW_MICROPHONE, last_microphone);
    EXPECT_EQ(settings.microphone_dev, chosen_microphone);
    EXPECT_EQ(settings.speaker_dev, -1) << "no speaker chosen: the default";

    chosen_speaker = static_cast<int>(speakers.front().second);
    choose(page, IDC_HW_SPEAKER, 0);
    EXPECT_EQ(settings.microphone_dev, chosen_microphone);
    EXPECT_EQ(settings.speaker_dev, chosen_speaker);
    int capture = -2;
    int playback = -2;
    ua::get_snd_dev(&capture, &playback);
    EXPECT_EQ(capture, chosen_microphone);
    EXPECT_EQ(playback, chosen_speaker);
  });

  // The next opening shows the devices in use.
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    ui::ComboBox* microphone_list = page.combo_box(IDC_HW_MICROPHONE);
    ui::ComboBox* speaker_list = page.combo_box(IDC_HW_SPEAKER);
    EXPECT_EQ(microphone_list->item_data(microphone_list->cur_sel()), chosen_microphone);
    EXPECT_EQ(speaker_list->item_data(speaker_list->cur_sel()), chosen_speaker);
  });
}

// A tone played to the speaker moves the speaker meter; through the sink's monitor it also
// reaches the microphone meter. The loopback test then carries the microphone back to the
// speaker until it is stopped.
TEST_F(HardwareDeviceTest, MetersMoveWhenTheDeviceCarriesSound) {
  const std::unique_ptr<base::Pool> pool = ua::pool_create("tone", 1000, 1000);
  int slot = kNoHandle;
  ASSERT_NO_FATAL_FAILURE(testing::play_key_tone_to_sound_device(*pool, &slot));

  tv_config_main dialog;
  run_and_close(dialog, [&](tv_config_main& d) {
    tv_config_hw& page = d.hardware_page();
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_SPK_METER) > 0; }, 10s));
    EXPECT_TRUE(run_events_until([&] { return meter(page, IDC_HW_MIC_METER) > 0; }, 15s));
  });
  ua::conf_disconnect(slot, 0);
  ua::conf_remove_port(slot);
}

}  // namespace
}  // namespace tvx::app
