// The edge auto-hide watches the pointer only while its window is visible and docked at an
// edge: a window in the middle of the screen, or hidden, costs no timer wake-ups.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/skin/auto_hide.h"

namespace tvx::skin {
namespace {

TEST(AutoHidePolling, RunsOnlyWhileTheVisibleWindowIsDocked) {
  QWidget window;
  window.resize(200, 300);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  window.move(area.center() - QPoint(100, 150));
  window.show();
  auto* plugin = new AutoHide(&window);  // owned by the window
  plugin->set_animation_ms(0);
  plugin->set_enabled(true);
  EXPECT_EQ(plugin->edge(), DockEdge::None);
  EXPECT_FALSE(plugin->polling()) << "not docked: nothing to watch";

  window.move(window.x(), area.top());
  ASSERT_EQ(plugin->edge(), DockEdge::Top);
  EXPECT_TRUE(plugin->polling());

  window.hide();
  EXPECT_FALSE(plugin->polling()) << "a hidden window has no pointer to watch";
  window.show();
  EXPECT_TRUE(plugin->polling());

  plugin->set_polling(false);
  EXPECT_FALSE(plugin->polling()) << "switched off by its owner";
  plugin->set_polling(true);
  EXPECT_TRUE(plugin->polling());

  window.move(area.center() - QPoint(100, 150));
  EXPECT_EQ(plugin->edge(), DockEdge::None);
  EXPECT_FALSE(plugin->polling()) << "undocked again";

  window.move(window.x(), area.top());
  plugin->set_enabled(false);
  EXPECT_FALSE(plugin->polling());
}

}  // namespace
}  // namespace tvx::skin
