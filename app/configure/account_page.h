#pragma once
// The Extension page (dialog 140): the user adds, edits, deletes and enables extensions
// and chooses the one for outgoing calls. The page works on the account slots of the
// application state directly; every change takes effect at once, in the slots and in the
// stack, and reaches the database only when the Configure dialog closes.
#include "platform/ui/dialog.h"

namespace tvx::app {

// The page's template (dialog 140): a child dialog without caption or border.
ui::DialogTemplate account_page_template();

class tv_config_acnt : public ui::Dialog {
 public:
  // The Configure dialog keeps the page as a member and creates it as a child window.
  tv_config_acnt();
};

}  // namespace tvx::app
