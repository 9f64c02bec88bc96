#pragma once
// The Configure dialog (dialog 139): the tab strip of the Extension, Hardware and
// Advanced pages.
#include "platform/ui/dialog.h"

namespace tvx::app {

ui::DialogTemplate config_dialog_template();

class tv_config_main : public ui::Dialog {
 public:
  tv_config_main();
};

}  // namespace tvx::app
