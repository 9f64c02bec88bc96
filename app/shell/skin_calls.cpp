#include "app/shell/skin_calls.h"

#include "app/main_window/main_window.h"
#include "app/shell/resource_ids.h"
#include "platform/skin/skin_se.h"
#include "res/ui/strings.h"

namespace tvx::app {

void install_skin() { skin::InstallSkinSE(res::kSkinFolder, res::kSkinName, 0, 0); }

void uninstall_skin() { skin::UnstallSkinSE(); }

// The skin's look for the window and its controls, the edge auto-hide, the colour shift
// and the shaded caption. The window works the same when skinning fails.
void Tarnvox_Main::skin_window() {
  using namespace skin;
  SkinSE_Init(this, 1);
  SkinSE_Attach(this, nullptr);
  SkinSE_Static_SetLogoBitmap(item(IDC_BANNER), "banner.bmp", 1);
  SkinSE_Attach(item(IDC_MIC_SLIDER), "slider.ms");
  SkinSE_Attach(item(IDC_SPK_SLIDER), "slider.ms");
  SkinSE_Static_SetLogoPng(item(IDC_MIC_MARK), "mic.png", 1);
  SkinSE_Static_SetLogoPng(item(IDC_SPK_MARK), "spk.png", 1);
  SkinSE_Attach(item(IDC_CALLIN), "st.callin");
  SkinSE_Attach(item(IDC_DIALNUM), "st.dialnum");
  SkinSE_Attach(item(IDC_REG), "st.reg");
  SkinSE_Attach(item(IDC_CALL), "st.call");
  SkinSE_Attach(item(IDC_DIAL), "bt.dial");
  SkinSE_Attach(item(IDC_HANGUP), "bt.hang");
  SkinSE_Attach(item(IDC_STATUS), "st.status");
  for (int id = IDC_KEY1; id < IDC_KEY1 + 9; ++id) SkinSE_Attach(item(id), "btn_bold");
  SkinSE_Attach(item(IDC_KEY0), "btn_bold");
  SkinSE_Attach(item(IDC_KEY_STAR), "btn_bold");
  SkinSE_Attach(item(IDC_KEY_HASH), "btn_bold");
  SkinSE_Plugin_QQAutoHideEnable(this, 1);
  SkinSE_SetHSB(0, -48, 0);
  SkinSE_Window_SetShadeCaption(this, "shader.png", 10, 2, 0, 1);
}

}  // namespace tvx::app
