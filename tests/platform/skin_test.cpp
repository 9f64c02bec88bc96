// The skin engine: calls recorded in order, the skin's looks and images, the colour
// shift, the caption shade, the edge auto-hide plug-in, and dialogs that work the same
// when the skin is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/skin/auto_hide.h"
#include "platform/skin/hsb.h"
#include "platform/skin/shade_caption.h"
#include "platform/skin/skin_se.h"
#include "platform/ui/dialog.h"

namespace tvx::skin {
namespace {

using ui::ControlKind;
using ui::ControlTemplate;

// Dialog 138 has twelve fixed controls plus a twelve-key pad, and the skin tests attach their
// elements by these ids.
ui::DialogTemplate main_like_template() {
  using namespace ui::style;
  ui::DialogTemplate t;
  t.id = 138;
  t.styles = ui::window_style::kCaption | ui::window_style::kSysMenu |
             ui::window_style::kMinimizeBox | ui::window_style::kCentered;
  t.width = 192;
  t.height = 261;
  t.controls = {
      {1018, ControlKind::PushButton, "", kTabStop, {24, 108, 37, 19}},
      {1020, ControlKind::PushButton, "", kTabStop, {130, 108, 37, 19}},
      {1016, ControlKind::Slider, "", kTabStop, {71, 77, 100, 11}},
      {1017, ControlKind::Slider, "", kTabStop, {71, 89, 100, 11}},
      {1010, ControlKind::StaticText, "", kAlignRight | kPathEllipsis, {102, 58, 73, 12}},
      {1011, ControlKind::StaticText, "", kNotify, {16, 35, 156, 8}},
      {1012, ControlKind::StaticText, "", kNone, {16, 46, 156, 14}},
      {1014, ControlKind::PushButton, "", kNone, {6, 79, 29, 15}},
      {1015, ControlKind::PushButton, "", kNone, {38, 79, 30, 15}},
      {1033, ControlKind::StaticText, "", kNone, {6, 0, 120, 30}},
      {1072, ControlKind::StaticText, "", kNone, {169, 75, 12, 12}},
      {1073, ControlKind::StaticText, "", kNone, {169, 88, 12, 12}},
  };
  const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  // The keypad is 3 columns by 4 rows, with ids 1021 to 1032 in label order. Column i % 3 sits at
  // x = 9 + 58·col and row i / 3 at y = 139 + 24·row. For example, key "0" (i = 10) is id 1031 at
  // (67, 211).
  for (int i = 0; i < 12; ++i) {
    t.controls.push_back({1021 + i, ControlKind::PushButton, keys[i], kTabStop,
                          {9 + 58 * (i % 3), 139 + 24 * (i / 3), 52, 21}});
  }
  return t;
}

// The main window's skin set-up, in the program's order.
void skin_main_window(ui::Dialog& w) {
  SkinSE_Init(&w, 1);
  SkinSE_Attach(&w, nullptr);
  SkinSE_Static_SetLogoBitmap(w.item(1033), "banner.bmp", 1);
  SkinSE_Attach(w.item(1016), "slider.ms");
  SkinSE_Attach(w.item(1017), "slider.ms");
  SkinSE_Static_SetLogoPng(w.item(1072), "mic.png", 1);
  SkinSE_Static_SetLogoPng(w.item(1073), "spk.png", 1);
  SkinSE_Attach(w.item(1011), "st.callin");
  SkinSE_Attach(w.item(1012), "st.dialnum");
  SkinSE_Attach(w.item(1014), "st.reg");
  SkinSE_Attach(w.item(1015), "st.call");
  SkinSE_Attach(w.item(1018), "bt.dial");
  SkinSE_Attach(w.item(1020), "bt.hang");
  SkinSE_Attach(w.item(1010), "st.status");
  // This order puts 1031 ("0") before 1030 ("*"). The expected call list uses the same order, so
  // changing one means changing the other.
  for (int id : {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1031, 1030, 1032}) {
    SkinSE_Attach(w.item(id), "btn_bold");
  }
  SkinSE_Plugin_QQAutoHideEnable(&w, 1);
  // The saturation shift comes after all the attachments. The dressing test checks that it still
  // reaches the window's style sheet.
  SkinSE_SetHSB(0, -48, 0);
  SkinSE_Window_SetShadeCaption(&w, "shader.png", 10, 2, 0, 1);
}

std::vector<std::string> expected_main_window_calls() {
  // The record names a window as "dialog" plus its template id, a control by its id, and a null
  // name as null. Entries must match skin_main_window call for call and in the same order.
  std::vector<std::string> calls = {
      R"(SkinSE_Init(dialog 138, 1))",
      R"(SkinSE_Attach(dialog 138, null))",
      R"(SkinSE_Static_SetLogoBitmap(1033, "banner.bmp", 1))",
      R"(SkinSE_Attach(1016, "slider.ms"))",
      R"(SkinSE_Attach(1017, "slider.ms"))",
      R"(SkinSE_Static_SetLogoPng(1072, "mic.png", 1))",
      R"(SkinSE_Static_SetLogoPng(1073, "spk.png", 1))",
      R"(SkinSE_Attach(1011, "st.callin"))",
      R"(SkinSE_Attach(1012, "st.dialnum"))",
      R"(SkinSE_Attach(1014, "st.reg"))",
      R"(SkinSE_Attach(1015, "st.call"))",
      R"(SkinSE_Attach(1018, "bt.dial"))",
      R"(SkinSE_Attach(1020, "bt.hang"))",
      R"(SkinSE_Attach(1010, "st.status"))",
  };
  for (int id : {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1031, 1030, 1032}) {
    calls.push_back("SkinSE_Attach(" + std::to_string(id) + ", \"btn_bold\")");
  }
  calls.push_back(R"(SkinSE_Plugin_QQAutoHideEnable(dialog 138, 1))");
  calls.push_back(R"(SkinSE_SetHSB(0, -48, 0))");
  calls.push_back(R"(SkinSE_Window_SetShadeCaption(dialog 138, "shader.png", 10, 2, 0, 1))");
  return calls;
}

class MainLike : public ui::Dialog {
 public:
  // init runs from on_init_dialog, so each test's skin calls happen inside the modal run with the
  // controls already created.
  MainLike() : Dialog(main_like_template()) {}
  std::function<void(MainLike&)> init;

 protected:
  bool on_init_dialog() override {
    if (init) init(*this);
    return true;
  }
};

class Skin : public ::testing::Test {
 protected:
  // The record is cleared before each test, and the skin is uninstalled and the record cleared
  // again afterwards, so no skin state or recorded calls carry over between tests.
  void SetUp() override { clear_recorded_calls(); }
  void TearDown() override {
    UnstallSkinSE();
    clear_recorded_calls();
  }
};

TEST_F(Skin, CallsAreAcceptedAndRecordedInTheirOrder) {
  // Both the test skin and a folder that does not exist must produce the same calls. Calls are
  // recorded whether or not installing succeeded.
  for (const char* folder : {TVX_TEST_SKIN_ROOT, "/nonexistent/skin"}) {
    clear_recorded_calls();
    InstallSkinSE(folder, "default", 0, 0);
    MainLike window;
    window.init = [](MainLike& w) {
      skin_main_window(w);
      w.end_dialog(ui::kIdOk);
    };
    window.do_modal();
    UnstallSkinSE();
    std::vector<std::string> expected = expected_main_window_calls();
    // The install call goes at the front and the uninstall call at the back, around the calls that
    // skin_main_window makes.
    expected.insert(expected.begin(), "InstallSkinSE(\"" + std::string(folder) + "\", \"default\", 0, 0)");
    expected.push_back("UnstallSkinSE()");
    EXPECT_EQ(recorded_calls(), expected) << folder;
  }
}

TEST_F(Skin, DressesTheWindowItsControlsAndImages) {
  // Installing returns 1 when the folder holds the named skin.
  ASSERT_EQ(InstallSkinSE(TVX_TEST_SKIN_ROOT, "default", 0, 0), 1);
  EXPECT_TRUE(skin_installed());
  MainLike window;
  window.init = [](MainLike& w) {
    skin_main_window(w);
    EXPECT_FALSE(w.styleSheet().isEmpty());
    EXPECT_EQ(w.property("skin").toString(), "dialog");
    EXPECT_EQ(w.item(1018)->property("skin").toString(), "bt.dial");
    EXPECT_EQ(w.item(1025)->property("skin").toString(), "btn_bold");
    EXPECT_FALSE(w.button(1018)->icon().isNull());  // the element's own picture
    EXPECT_FALSE(w.button(1020)->icon().isNull());
    EXPECT_TRUE(w.button(1025)->icon().isNull());    // a dial key has none
    EXPECT_TRUE(w.static_text(1033)->has_image());
    EXPECT_TRUE(w.static_text(1072)->has_image());
    EXPECT_TRUE(w.static_text(1073)->has_image());
    // The dial keys' text is bold through the style sheet.
    EXPECT_TRUE(w.button(1025)->font().bold());
    ShadeCaption* shade = shade_caption_of(&w);
    ASSERT_NE(shade, nullptr);
    // The band height requested (10) is scaled by the window's scale factor.
    EXPECT_EQ(shade->band_height(), static_cast<int>(10 * w.scale()));
    AutoHide* plugin = auto_hide_of(&w);
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->enabled());
    // Saturation -48 reached the style sheet: a colour of the sheet is shifted.
    const QString dialog_colour = shifted(QColor("#dfe8f2"), HsbShift{0, -48, 0}).name();
    EXPECT_NE(dialog_colour, "#dfe8f2");
    EXPECT_TRUE(w.styleSheet().contains(dialog_colour));
    EXPECT_FALSE(w.styleSheet().contains("#dfe8f2"));
    w.end_dialog(ui::kIdOk);
  };
  window.do_modal();
}

TEST_F(Skin, DialogsWorkTheSameWithoutTheSkin) {
  // A missing folder makes installing return 0. Every later skin call then also returns 0 and
  // leaves the window untouched.
  EXPECT_EQ(InstallSkinSE("no-such-skin-folder", "default", 0, 0), 0);
  EXPECT_FALSE(skin_installed());
  MainLike window;
  int dial_clicks = 0;
  window.message_map().on(ui::Notify::Clicked, 1018, [&] { ++dial_clicks; });
  QImage picture;
  window.init = [&](MainLike& w) {
    skin_main_window(w);
    EXPECT_EQ(SkinSE_Init(&w, 1), 0);
    EXPECT_EQ(SkinSE_Attach(w.item(1018), "bt.dial"), 0);
    EXPECT_TRUE(w.styleSheet().isEmpty());
    EXPECT_FALSE(w.item(1018)->property("skin").isValid());
    EXPECT_FALSE(w.static_text(1033)->has_image());
    EXPECT_EQ(shade_caption_of(&w), nullptr);
    // The clicks are deferred until the window is on screen, so both mouse clicks reach the button
    // and its handler counts 2.
    QTimer::singleShot(0, &w, [&w, &picture] {
      w.set_item_text(1012, "12345");
      QTest::mouseClick(w.button(1018), Qt::LeftButton);
      QTest::mouseClick(w.button(1018), Qt::LeftButton);
      picture = w.grab().toImage();
      w.end_dialog(ui::kIdOk);
    });
  };
  EXPECT_EQ(window.do_modal(), ui::kIdOk);
  EXPECT_EQ(dial_clicks, 2);
  EXPECT_FALSE(picture.isNull());
  // The plug-in needs no skin.
  EXPECT_NE(auto_hide_of(&window), nullptr);
}

TEST_F(Skin, NullControlsAndMissingImagesAreRefusedQuietly) {
  ASSERT_EQ(InstallSkinSE(TVX_TEST_SKIN_ROOT, "default", 0, 0), 1);
  MainLike window;
  window.init = [](MainLike& w) {
    // Null controls and missing images are refused with 0 rather than failing.
    EXPECT_EQ(SkinSE_Attach(nullptr, "bt.dial"), 0);
    EXPECT_EQ(SkinSE_Static_SetLogoPng(nullptr, "mic.png", 1), 0);
    EXPECT_EQ(SkinSE_Button_SetLogoPng(w.item(1018), "missing.png", "missing.png", 0, 1), 0);
    EXPECT_EQ(SkinSE_Button_SetLogoPng(w.item(1021), "del.png", "del.png", 0, 1), 1);
    EXPECT_FALSE(w.button(1021)->icon().isNull());
    // A static-text logo on a push button is refused, yet the call is still the last one recorded.
    EXPECT_EQ(SkinSE_Static_SetLogoPng(w.item(1021), "mic.png", 1), 0);  // not a static
    w.end_dialog(ui::kIdOk);
  };
  window.do_modal();
  EXPECT_EQ(recorded_calls().back(), R"(SkinSE_Static_SetLogoPng(1021, "mic.png", 1))");
}

TEST_F(Skin, ShadeIsOnePerWindowAndCanBeTakenOff) {
  ASSERT_EQ(InstallSkinSE(TVX_TEST_SKIN_ROOT, "default", 0, 0), 1);
  MainLike window;
  window.init = [](MainLike& w) {
    // A second shade replaces the first instead of adding another, so there is one ShadeCaption
    // child whose band height is the newer 20 scaled.
    EXPECT_EQ(SkinSE_Window_SetShadeCaption(&w, "shader.png", 10, 2, 0, 1), 1);
    EXPECT_EQ(SkinSE_Window_SetShadeCaption(&w, "shader.png", 20, 2, 0, 1), 1);
    EXPECT_EQ(w.findChildren<ShadeCaption*>().size(), 1);
    EXPECT_EQ(shade_caption_of(&w)->band_height(), static_cast<int>(20 * w.scale()));
    // The width is the window's width minus the scaled border (2) on each side. At scale 1, a
    // 288-pixel window gives 284.
    EXPECT_EQ(shade_caption_of(&w)->width(), w.width() - 2 * static_cast<int>(2 * w.scale()));
    // A last argument of 0 takes the shade off. A missing image is refused and leaves no shade
    // behind.
    EXPECT_EQ(SkinSE_Window_SetShadeCaption(&w, "shader.png", 10, 2, 0, 0), 1);
    EXPECT_EQ(shade_caption_of(&w), nullptr);
    EXPECT_EQ(SkinSE_Window_SetShadeCaption(&w, "missing.png", 10, 2, 0, 1), 0);
    EXPECT_EQ(shade_caption_of(&w), nullptr);
    w.end_dialog(ui::kIdOk);
  };
  window.do_modal();
}

TEST_F(Skin, UninstallTakesTheLooksOff) {
  ASSERT_EQ(InstallSkinSE(TVX_TEST_SKIN_ROOT, "default", 0, 0), 1);
  MainLike window;
  window.init = [](MainLike& w) {
    skin_main_window(w);
    // Uninstalling while the dialog is open removes the sheet, skin properties, button icons,
    // static images and shade that were already applied.
    UnstallSkinSE();
    EXPECT_TRUE(w.styleSheet().isEmpty());
    EXPECT_FALSE(w.item(1018)->property("skin").isValid());
    EXPECT_TRUE(w.button(1018)->icon().isNull());
    EXPECT_FALSE(w.static_text(1033)->has_image());
    EXPECT_EQ(shade_caption_of(&w), nullptr);
    w.end_dialog(ui::kIdOk);
  };
  window.do_modal();
  EXPECT_FALSE(skin_installed());
}

TEST(ColourShift, HueSaturationAndBrightness) {
  struct Case {
    QColor in;
    HsbShift shift;
    QColor out;
  };
  const Case cases[] = {
      {QColor(255, 0, 0), {120, 0, 0}, QColor(0, 255, 0)},
      {QColor(255, 0, 0), {-120, 0, 0}, QColor(0, 0, 255)},
      {QColor(255, 0, 0), {0, -100, 0}, QColor(255, 255, 255)},
      {QColor(200, 100, 50), {0, 0, -100}, QColor(0, 0, 0)},
      {QColor(100, 100, 100), {90, 0, 0}, QColor(100, 100, 100)},  // grey has no hue
      {QColor(10, 20, 30, 77), {0, 0, 0}, QColor(10, 20, 30, 77)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shifted(c.in, c.shift).rgba(), c.out.rgba()) << c.in.name().toStdString();
  }
  const QColor half = shifted(QColor(255, 0, 0), HsbShift{0, -48, 0});
  // A −48 saturation scales it down by 48%: 255 − 255·48/100 = 255 − 122 = 133 with integer
  // division, while the value stays 255.
  EXPECT_EQ(half.hsvSaturation(), 255 - 255 * 48 / 100);
  EXPECT_EQ(half.value(), 255);
  // Alpha is carried through even when brightness changes.
  EXPECT_EQ(shifted(QColor(0, 0, 255, 40), HsbShift{0, 0, -50}).alpha(), 40);
}

TEST(ColourShift, StyleSheetColoursAreAllShiftedAndNothingElse) {
  const QString sheet = "QLabel[skin=\"st.x\"] { color: #ff0000; border: 1px solid #00FF00; }"
                        " /* #12345 is no colour */";
  // Both six-digit colours are replaced whatever their letter case (#00FF00 included), while the
  // five-digit #12345 is left alone.
  const QString out = shifted_style_sheet(sheet, HsbShift{0, 0, -100});
  EXPECT_EQ(out, "QLabel[skin=\"st.x\"] { color: #000000; border: 1px solid #000000; }"
                 " /* #12345 is no colour */");
  // A zero shift returns the sheet unchanged.
  EXPECT_EQ(shifted_style_sheet(sheet, HsbShift{}), sheet);
}

class EdgeAutoHide : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 300);
    window.show();
    // The plug-in is a child of the window, which deletes it. Zero animation makes each slide land
    // at once. With polling off, step() supplies the pointer position.
    plugin = new AutoHide(&window);  // owned by the window
    plugin->set_animation_ms(0);
    plugin->set_enabled(true);
    plugin->set_polling(false);  // the test is the pointer
    area = QGuiApplication::primaryScreen()->availableGeometry();
  }
  void away(int polls) {
    // Every step places the pointer near the bottom middle of the available area.
    for (int i = 0; i < polls; ++i) plugin->step(QPoint(area.center().x(), area.bottom() - 5));
  }

  QWidget window;
  AutoHide* plugin = nullptr;
  QRect area;
};

TEST_F(EdgeAutoHide, DocksAtEachEdgeSlidesOutAndBackAtTheTouch) {
  struct Case {
    const char* name;
    QPoint near_edge;  // frame top-left a few pixels from the edge
    DockEdge edge;
  };
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const Case cases[] = {
      {"top", {300, a.top() + 6}, DockEdge::Top},
      {"left", {a.left() + 4, 150}, DockEdge::Left},
      {"right", {a.right() - 200 - 6, 150}, DockEdge::Right},
  };
  for (const Case& c : cases) {
    window.move(200, 150);  // free first
    ASSERT_EQ(plugin->edge(), DockEdge::None) << c.name;
    window.move(c.near_edge);
    // Moving the frame to within a few pixels of an edge docks the window there and snaps it flush
    // against that edge.
    ASSERT_EQ(plugin->edge(), c.edge) << c.name;
    const QRect docked = window.frameGeometry();
    const int edge_gap = c.edge == DockEdge::Top    ? docked.top() - area.top()
                         : c.edge == DockEdge::Left ? docked.left() - area.left()
                                                    : area.right() - docked.right();
    EXPECT_EQ(edge_gap, 0) << c.name;

    plugin->step(docked.center());  // pointer on the window: stays
    // The window hides on the kHideAfterPolls-th poll with the pointer away, not earlier.
    away(AutoHide::kHideAfterPolls - 1);
    EXPECT_FALSE(plugin->is_hidden()) << c.name;
    away(1);
    ASSERT_TRUE(plugin->is_hidden()) << c.name;
    const QRect hidden = window.frameGeometry();
    // Only a strip kVisibleStrip pixels deep stays inside the available area, measured across the
    // docked edge.
    const QRect on_screen = hidden.intersected(area);
    if (c.edge == DockEdge::Top) {
      EXPECT_EQ(on_screen.height(), AutoHide::kVisibleStrip) << c.name;
    } else {
      EXPECT_EQ(on_screen.width(), AutoHide::kVisibleStrip) << c.name;
    }
    EXPECT_EQ(plugin->edge(), c.edge) << c.name;  // the slide itself does not undock

    // Pointer near but not at the edge: stays hidden. At the edge beside the strip: back.
    const QPoint touch = c.edge == DockEdge::Top    ? QPoint(hidden.center().x(), area.top())
                         : c.edge == DockEdge::Left ? QPoint(area.left(), hidden.center().y())
                                                    : QPoint(area.right(), hidden.center().y());
    const QPoint near = c.edge == DockEdge::Top    ? touch + QPoint(0, 20)
                        : c.edge == DockEdge::Left ? touch + QPoint(20, 0)
                                                   : touch - QPoint(20, 0);
    // A point 20 pixels in from the edge does not bring the window back. A point on the edge line
    // does, and it returns to exactly its docked geometry.
    plugin->step(near);
    EXPECT_TRUE(plugin->is_hidden()) << c.name;
    plugin->step(touch);
    EXPECT_FALSE(plugin->is_hidden()) << c.name;
    EXPECT_EQ(window.frameGeometry(), docked) << c.name;
  }
}

TEST_F(EdgeAutoHide, AWindowAwayFromTheEdgesNeverHides) {
  // At (250, 150) the window is not near any edge, so it never docks, and ten polls away neither
  // hide nor move it.
  window.move(250, 150);
  away(10);
  EXPECT_EQ(plugin->edge(), DockEdge::None);
  EXPECT_FALSE(plugin->is_hidden());
  EXPECT_EQ(window.pos(), QPoint(250, 150));
}

TEST_F(EdgeAutoHide, MovingAHiddenWindowAwayUndocksItAndDisablingBringsItBack) {
  window.move(300, area.top() + 3);
  away(AutoHide::kHideAfterPolls);
  ASSERT_TRUE(plugin->is_hidden());
  // The program centres the window (as a tray click does): undocked and visible.
  window.move(area.center() - QPoint(100, 150));
  EXPECT_EQ(plugin->edge(), DockEdge::None);
  EXPECT_FALSE(plugin->is_hidden());

  window.move(300, area.top() + 2);
  away(AutoHide::kHideAfterPolls);
  ASSERT_TRUE(plugin->is_hidden());
  // Disabling the plug-in brings a hidden window back to its docked spot, with its top at the
  // area's top, and later polls no longer hide it.
  plugin->set_enabled(false);
  EXPECT_FALSE(plugin->is_hidden());
  EXPECT_EQ(window.frameGeometry().top(), area.top());
  away(10);
  EXPECT_FALSE(plugin->is_hidden());
}

}  // namespace
}  // namespace tvx::skin

namespace tvx::skin {
namespace {

// Saves the window with and without the skin under screenshots/ (in the test's working
// folder, inside the build tree) for a look by eye; the two must differ.
TEST_F(Skin, SkinnedAndPlainWindowsForReview) {
  QImage pictures[2];
  for (int skinned = 0; skinned < 2; ++skinned) {
    // Pass 0 installs from a missing folder and pass 1 from the test skin. Either way the window
    // is grabbed from inside its run.
    InstallSkinSE(skinned != 0 ? TVX_TEST_SKIN_ROOT : "no-such-skin-folder", "default", 0, 0);
    MainLike window;
    window.init = [&](MainLike& w) {
      skin_main_window(w);
      // Auto-hide is turned off so the window cannot slide away before it is grabbed.
      auto_hide_of(&w)->set_enabled(false);
      w.slider(1016)->set_pos(30);
      w.slider(1017)->set_pos(60);
      w.set_item_text(1010, "8001, Registering..");
      w.set_item_text(1011, "8002 missed call");
      w.set_item_text(1012, "80023");
      w.enable_item(1015, false);
      QTimer::singleShot(0, &w, [&w, &pictures, skinned] {
        pictures[skinned] = w.grab().toImage();
        w.end_dialog(ui::kIdOk);
      });
    };
    window.do_modal();
    UnstallSkinSE();
  }
  QDir().mkpath("screenshots");
  EXPECT_TRUE(pictures[0].save("screenshots/platform_plain.png"));
  EXPECT_TRUE(pictures[1].save("screenshots/platform_skinned.png"));
  // The two pictures must have the same size and still differ, so the skin changes pixels without
  // changing the window's size.
  EXPECT_EQ(pictures[0].size(), pictures[1].size());
  EXPECT_NE(pictures[0], pictures[1]);
}

}  // namespace
}  // namespace tvx::skin
