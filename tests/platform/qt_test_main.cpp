// Runs the tests inside the dialog layer's application object on Qt's offscreen platform
// (unless the environment names another one).
#include <gtest/gtest.h>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tvx::ui::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
