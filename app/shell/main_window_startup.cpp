// Start-up: the whole program comes up in the main window's initialisation, in one pass
// on the UI thread.
#include <QByteArray>

#include "app/store/app_state.h"
#include "app/shell/codec_priorities.h"
#include "app/store/levels.h"
#include "app/shell/log_senders.h"
#include "app/main_window/main_window.h"
#include "app/shell/private_files.h"
#include "app/shell/process_exit.h"
#include "app/shell/register_account.h"
#include "app/shell/resource_ids.h"
#include "app/shell/ring_file.h"
#include "app/shell/sip_transport.h"
#include "app/shell/stack_callbacks.h"
#include "app/shell/stack_config.h"
#include "app/shell/stack_rules.h"
#include "app/store/store.h"
#include "app/shell/texts.h"
#include "platform/ui/application.h"
#include "platform/ui/resources.h"

namespace tvx::app {

namespace {

constexpr int kLayeredAlpha = 240;
constexpr char kLogFileName[] = "tvx_log.dat";

void write_ring_file_from_resource(const std::string& app_dir) {
  const std::optional<QByteArray> wave = ui::load_resource(IDR_RING_WAVE, "WAVE");
  if (!wave) return;
  write_ring_file(app_dir, std::span<const char>(wave->constData(), static_cast<std::size_t>(wave->size())));
}

}  // namespace

bool Tarnvox_Main::OnInitDialog() {
  AppState& state = app_state();
  Settings& settings = state.settings;

  set_icons(ui::load_icon(IDR_MAINFRAME), QIcon());
  skin_window();
  set_layered_alpha(kLayeredAlpha);

  state.app_dir = program_dir_.empty() ? ui::program_directory() : program_dir_;
  write_ring_file_from_resource(state.app_dir);

  // A settings row that cannot be read (even after waiting for another process's lock)
  // must never be replaced by the defaults at shut-down: such a database counts as one
  // that cannot be opened.
  if (!open_config_db(state.cfg_db, state.app_dir) || !load_settings(state.cfg_db.get(), settings)) {
    ui::app_message_box(text::kMissingConfigData, ui::mb::kOk);
    state.cfg_db.close();
    end_process(1);
  }

  start_stack();
  // Once the log file is open, so that a mode that cannot be narrowed is logged there.
  narrow_to_owner(config_db_path(state.app_dir));
  narrow_to_owner(stack_config().log_cfg.log_filename);

  apply_codec_priorities(settings.rtp_red);
  ua::conf_adjust_rx_level(ua::kSoundDeviceSlot, level_from_slider(settings.snd_rx_level));
  ua::conf_adjust_tx_level(ua::kSoundDeviceSlot, level_from_slider(settings.snd_tx_level));
  set_sliders(settings.snd_rx_level, settings.snd_tx_level);

  stack_config().acc_cfg = ua::AccountConfig{};
  state.key_tone_slot = kNoHandle;
  if (settings.microphone_dev != 0 || settings.speaker_dev != 0) {
    ua::set_snd_dev(settings.microphone_dev, settings.speaker_dev);
  }
  load_and_register_accounts();

  UpdateTrayIcon(false);
  set_timer(TIMER_STATUS, kTimerPeriodMs);

  if (settings.first_run) {
    settings.first_run = false;  // saved as 0 at shut-down
    ui::app_message_box(text::kGettingStarted, ui::mb::kIconInformation);
    OnConfigure();
  }
  return true;
}

// Creates, configures and starts the stack with its SIP and media transports. Every
// failure but a busy SIP port ends the process.
void Tarnvox_Main::start_stack() {
  AppState& state = app_state();
  const Settings& settings = state.settings;
  StackConfig& config = stack_config();

  install_stack_rules();
  if (const base::status_t status = ua::create(); status != base::kSuccess) {
    ua::perror(kSenderMainWindow, "Error initializing pjsua", status);
    end_process(1);
  }
  state.app_pool = ua::pool_create("tvxpool", 1000, 1000);

  config.ua_cfg = ua::Config{};
  config.log_cfg = ua::LoggingConfig{};
  config.log_cfg.level = settings.log_level;
  config.log_cfg.log_filename = state.app_dir + kLogFileName;
  config.media_cfg = ua::MediaConfig{};
  config.media_cfg.no_vad = true;
  config.media_cfg.quality = 3;
  config.media_cfg.channel_count = 1;
  config.ua_cfg.cb = stack_callbacks();

  if (const base::status_t status = ua::init(config.ua_cfg, config.log_cfg, config.media_cfg);
      status != base::kSuccess) {
    ui::app_message_box(text::kFirstInitError, ui::mb::kOk);
    fatal_exit("Error initializing pjsua", status);
  }

  // The SIP transport; a port found after the configured one serves this run only.
  config.transport_cfg = ua::TransportConfig{};
  config.transport_cfg.port = settings.local_sip_port;
  const SipTransportStart sip = create_sip_transport(config.transport_cfg);
  switch (sip.outcome) {
    case SipTransportStart::Outcome::Created:
    case SipTransportStart::Outcome::NoPortFree:  // goes on without a SIP transport
      break;
    case SipTransportStart::Outcome::CreatedOnLaterPort:
      if (message_box(text::kPortInUseQuestion, "", ui::mb::kYesNo | ui::mb::kIconQuestion) == ui::kIdNo) {
        fatal_exit("port in use, user canceled!", sip.first_status);
      }
      break;
    case SipTransportStart::Outcome::Failed:
      ui::app_message_box(text::kSipPortError, ui::mb::kOk);
      fatal_exit("Error creating sip transport", sip.first_status);
  }

  config.transport_cfg.port = settings.local_rtp_port_start;
  if (const base::status_t status = ua::media_transports_create(config.transport_cfg); status != base::kSuccess) {
    ui::app_message_box(text::kRtpPortError, ui::mb::kOk);
    fatal_exit("Error creating rtp transport", status);
  }
  if (const base::status_t status = ua::start(); status != base::kSuccess) {
    ui::app_message_box(text::kStartError, ui::mb::kOk);
    fatal_exit("Error starting pjsua", status);
  }
}

void Tarnvox_Main::set_sliders(uint8_t rx_level, uint8_t tx_level) {
  for (const int id : {IDC_MIC_SLIDER, IDC_SPK_SLIDER}) {
    if (ui::Slider* control = slider(id)) control->set_range(0, 100);
  }
  if (ui::Slider* control = slider(IDC_MIC_SLIDER)) control->set_pos(rx_level);
  if (ui::Slider* control = slider(IDC_SPK_SLIDER)) control->set_pos(tx_level);
}

// Loads up to three extensions into the slots and registers the enabled ones; the last
// enabled one marked default becomes the default, whether or not its add succeeded.
void Tarnvox_Main::load_and_register_accounts() {
  AppState& state = app_state();
  load_accounts(state.cfg_db.get(), state.account_slots, [&state](int k) {
    AccountSlot& slot = state.account_slots[static_cast<std::size_t>(k)];
    if (slot.is_enable) {
      slot.acc_id = register_account(slot);
      if (slot.is_default) state.default_slot = k;
      slot.status = "Registering..";
    } else {
      slot.acc_id = kNoHandle;
      slot.status = "Disabled";
    }
  });
}

}  // namespace tvx::app
