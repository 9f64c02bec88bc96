#include "app/configure/advanced_page.h"

#include <string>

#include "app/configure/port_text.h"
#include "app/shell/codec_priorities.h"
#include "app/shell/resource_ids.h"
#include "app/shell/texts.h"
#include "app/store/app_state.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/message_box.h"
#include "stack/ua/ua.h"

namespace tvx::app {

namespace {

// The fields are read as a 32-character buffer would hold them.
constexpr int kMaxPortTextLength = 31;
constexpr char kRedCodecId[] = "red";

}  // namespace

tv_config_adv::tv_config_adv() : Dialog(advanced_page_template()) {
  using ui::Notify;
  // The box ticks itself; nothing changes until Apply.
  message_map()
      .on(Notify::Clicked, IDC_ADV_RED, [] {})
      .on(Notify::Clicked, IDC_ADV_APPLY, [this] { OnBnClickedApply(); })
      .on(Notify::Clicked, IDC_ADV_HELP, [this] { OnBnClickedHelp(); });
}

bool tv_config_adv::OnInitDialog() {
  skin_page();
  const Settings& settings = app_state().settings;
  set_item_text(IDC_ADV_SIP_PORT, std::to_string(settings.local_sip_port));
  set_item_text(IDC_ADV_RTP_PORT, std::to_string(settings.local_rtp_port_start));
  check_item(IDC_ADV_RED, settings.rtp_red);
  return true;
}

void tv_config_adv::skin_page() {
  using namespace skin;
  SkinSE_Init(this, 1);
  SkinSE_Attach(this, "OtherDlg");
  SkinSE_Button_SetLogoPng(item(IDC_ADV_APPLY), "save.png", "save.png", 0, 1);
}

// The ports are stored for the next start; the running transports keep theirs. The
// switch is applied to the codec at every Apply, changed or not. The fields keep what was
// typed.
void tv_config_adv::OnBnClickedApply() {
  auto field_text = [this](int id) {
    const ui::Edit* field = edit(id);
    return field != nullptr ? field->text().left(kMaxPortTextLength).toStdString() : std::string();
  };
  Settings& settings = app_state().settings;
  settings.local_sip_port = port_from_text(field_text(IDC_ADV_SIP_PORT), kDefaultSipPort);
  settings.local_rtp_port_start = port_from_text(field_text(IDC_ADV_RTP_PORT), kDefaultRtpPortStart);
  settings.rtp_red = is_item_checked(IDC_ADV_RED);
  ua::codec_set_priority(kRedCodecId, settings.rtp_red ? kRedPriorityOn : 0);
}

void tv_config_adv::OnBnClickedHelp() { ui::app_message_box(text::kAdvancedHelp, ui::mb::kIconInformation); }

}  // namespace tvx::app
