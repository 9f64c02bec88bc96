// The softphone program.
#include "app/shell/skinned_app.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
  // Created before the application object and kept alive through its whole modal run.
  tvx::ui::Application qt(argc, argv);
  tvx::app::CTarnvox_SkinedApp app;
  app.InitInstance();
  // The exit code comes from ExitInstance, after the skin is uninstalled.
  return app.ExitInstance();
}
