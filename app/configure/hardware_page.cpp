#include "app/configure/hardware_page.h"

#include <QString>
#include <vector>

#include "app/configure/device_lists.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"
#include "app/store/app_state.h"
#include "app/store/levels.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/message_box.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

void fill_combo(ui::ComboBox* combo, const DeviceList& list) {
  if (combo == nullptr) return;
  combo->reset_content();
  for (const DeviceListItem& item : list.items) {
    const int index = combo->add_string(QString::fromStdString(item.name));
    combo->set_item_data(index, item.device_index);
  }
  combo->set_cur_sel(list.selected);
}

// The device index of the list's selected item; -1 (the default device) without one.
int selected_device(const ui::ComboBox* combo) {
  if (combo == nullptr) return -1;
  return static_cast<int>(combo->item_data(combo->cur_sel()));
}

int meter_position(unsigned level) { return level > 1000 ? 1000 : static_cast<int>(level); }

}  // namespace

tv_config_hw::tv_config_hw() : Dialog(hardware_page_template()) {
  using ui::Notify;
  message_map()
      .on(Notify::SelectionChanged, IDC_HW_MICROPHONE, [this] { OnCbnSelchangeMicrophone(); })
      .on(Notify::SelectionChanged, IDC_HW_SPEAKER, [this] { OnCbnSelchangeSpeaker(); })
      .on(Notify::Clicked, IDC_HW_TEST, [this] { OnBnClickedTest(); })
      .on(Notify::Scroll, ui::kAnyControl, [this](const ui::NotifyInfo& info) { OnHScroll(info.id); })
      .on(Notify::Clicked, IDC_HW_HELP, [this] { OnBnClickedHelp(); });
}

// Runs at every opening of the Configure dialog: the test starts off and the lists, the
// meters and the sliders show the devices and levels in use.
bool tv_config_hw::OnInitDialog() {
  m_bTesting = false;
  skin_page();
  fill_device_lists();
  for (const int id : {IDC_HW_MIC_METER, IDC_HW_SPK_METER}) {
    if (ui::Progress* meter = progress(id)) meter->set_range(0, 100);
  }
  const Settings& settings = app_state().settings;
  for (const int id : {IDC_HW_MIC_VOLUME, IDC_HW_SPK_VOLUME}) {
    if (ui::Slider* volume = slider(id)) volume->set_range(0, 100);
  }
  if (ui::Slider* volume = slider(IDC_HW_MIC_VOLUME)) volume->set_pos(settings.snd_rx_level);
  if (ui::Slider* volume = slider(IDC_HW_SPK_VOLUME)) volume->set_pos(settings.snd_tx_level);
  set_timer(TIMER_LEVEL_METERS, kLevelMeterPeriodMs);
  return true;
}

void tv_config_hw::skin_page() {
  using namespace skin;
  SkinSE_Init(this, 1);
  SkinSE_Attach(this, "OtherDlg");
  SkinSE_Button_SetLogoPng(item(IDC_HW_TEST), "test.png", "test.png", 0, 1);
}

void tv_config_hw::fill_device_lists() {
  int capture_dev = -1;
  int playback_dev = -1;
  ua::get_snd_dev(&capture_dev, &playback_dev);
  std::vector<ua::SoundDeviceInfo> devices;
  ua::enum_snd_devs(&devices);
  const DeviceLists lists = device_lists(devices, capture_dev, playback_dev);
  fill_combo(combo_box(IDC_HW_MICROPHONE), lists.microphones);
  fill_combo(combo_box(IDC_HW_SPEAKER), lists.speakers);
}

void tv_config_hw::OnCbnSelchangeMicrophone() { select_devices(); }

void tv_config_hw::OnCbnSelchangeSpeaker() { select_devices(); }

// The stack's answer is not looked at: a device that cannot be opened is still stored.
void tv_config_hw::select_devices() {
  const int capture_dev = selected_device(combo_box(IDC_HW_MICROPHONE));
  const int playback_dev = selected_device(combo_box(IDC_HW_SPEAKER));
  ua::set_snd_dev(capture_dev, playback_dev);
  Settings& settings = app_state().settings;
  settings.microphone_dev = capture_dev;
  settings.speaker_dev = playback_dev;
}

// The loopback connects the sound device's capture to its own playback.
void tv_config_hw::OnBnClickedTest() {
  if (!m_bTesting) {
    ua::conf_connect(ua::kSoundDeviceSlot, ua::kSoundDeviceSlot);
    m_bTesting = true;
    set_item_text(IDC_HW_TEST, text::kStopTest);
  } else {
    ua::conf_disconnect(ua::kSoundDeviceSlot, ua::kSoundDeviceSlot);
    m_bTesting = false;
    set_item_text(IDC_HW_TEST, text::kTestHardware);
  }
}

// The microphone meter shows what the bridge receives from the sound device, the speaker
// meter what it sends there; a level above the meter's range fills it.
void tv_config_hw::OnTimer(int id) {
  if (id != TIMER_LEVEL_METERS) return;
  unsigned tx_level = 0;
  unsigned rx_level = 0;
  ua::conf_get_signal_level(ua::kSoundDeviceSlot, &tx_level, &rx_level);
  if (ui::Progress* meter = progress(IDC_HW_MIC_METER)) meter->set_pos(meter_position(rx_level));
  if (ui::Progress* meter = progress(IDC_HW_SPK_METER)) meter->set_pos(meter_position(tx_level));
}

// Every move applies its level at once, as the main window's sliders do.
void tv_config_hw::OnHScroll(int control_id) {
  const ui::Slider* volume = slider(control_id);
  if (volume == nullptr) return;
  Settings& settings = app_state().settings;
  const auto position = static_cast<uint8_t>(volume->pos());
  if (control_id == IDC_HW_SPK_VOLUME) {
    ua::conf_adjust_tx_level(ua::kSoundDeviceSlot, level_from_slider(position));
    settings.snd_tx_level = position;
  } else if (control_id == IDC_HW_MIC_VOLUME) {
    ua::conf_adjust_rx_level(ua::kSoundDeviceSlot, level_from_slider(position));
    settings.snd_rx_level = position;
  }
}

void tv_config_hw::OnBnClickedHelp() { ui::app_message_box(text::kHardwareHelp, ui::mb::kIconInformation); }

}  // namespace tvx::app
