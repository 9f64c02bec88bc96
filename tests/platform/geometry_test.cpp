// Places of dialogs and controls from dialog units.
#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <memory>

#include "platform/ui/dialog_units.h"
#include "test_dialogs.h"

namespace tvx::ui {
namespace {

struct UnitCase {
  DialogRect units;
  double scale;
  QRect pixels;
};

TEST(DialogUnits, RectanglesRoundEachEdge) {
  const UnitCase cases[] = {
      // 1.5 px across, 1.625 px down at 96 dpi.
      {{0, 0, 192, 261}, 1.0, QRect(0, 0, 288, 424)},
      {{24, 108, 37, 19}, 1.0, QRect(36, 176, 56, 30)},   // 175.5 rounds up; 206.375 down
      {{9, 139, 52, 21}, 1.0, QRect(14, 226, 78, 34)},
      {{67, 139, 52, 21}, 1.0, QRect(101, 226, 78, 34)},  // 100.5 -> 101, 178.5 -> 179
      {{16, 35, 156, 8}, 1.0, QRect(24, 57, 234, 13)},
      // Twice the resolution doubles the unit.
      {{24, 108, 37, 19}, 2.0, QRect(72, 351, 111, 62)},
  };
  for (const UnitCase& c : cases) {
    EXPECT_EQ(to_pixels(c.units, c.scale), c.pixels)
        << c.units.x << "," << c.units.y << " " << c.units.width << "x" << c.units.height
        << " at " << c.scale;
  }
}

TEST(DialogUnits, NeighboursShareAnEdgeWithoutGapOrOverlap) {
  // Dial keys 52 units wide start every 58/59 units; adjacent rectangles in units that
  // touch must touch in pixels at any scale.
  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    const QRect left = to_pixels({9, 139, 52, 21}, scale);
    const QRect right = to_pixels({61, 139, 52, 21}, scale);
    EXPECT_EQ(left.right() + 1, right.left()) << scale;
    const QRect below = to_pixels({9, 160, 52, 21}, scale);
    EXPECT_EQ(left.bottom() + 1, below.top()) << scale;
  }
}

TEST(DialogUnits, ScaleFollowsTheLogicalResolution) {
  EXPECT_DOUBLE_EQ(dpi_scale_for(96.0), 1.0);
  EXPECT_DOUBLE_EQ(dpi_scale_for(144.0), 1.5);
  EXPECT_DOUBLE_EQ(dpi_scale_for(0.0), 1.0);
}

TEST(DialogGeometry, WindowAndControlsTakeTheirTemplatePlaces) {
  test::RecordingDialog dialog;
  std::vector<std::pair<int, QRect>> seen;
  QSize client;
  dialog.on_init = [&](test::RecordingDialog& d) {
    client = d.size();
    for (const ControlTemplate& control : d.dialog_template().controls) {
      if (control.id == kNoId || control.kind == ControlKind::ComboBox) continue;
      seen.emplace_back(control.id, d.item(control.id)->geometry());
    }
    d.end_dialog(kIdOk);
  };
  dialog.do_modal();
  const double scale = dialog.scale();
  EXPECT_EQ(client, to_pixels(192, 261, scale));
  ASSERT_FALSE(seen.empty());
  for (const auto& [id, geometry] : seen) {
    const auto& controls = dialog.dialog_template().controls;
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [id = id](const ControlTemplate& c) { return c.id == id; });
    EXPECT_EQ(geometry, to_pixels(it->place, scale)) << "control " << id;
  }
}

TEST(DialogGeometry, DropDownListKeepsItsOwnHeightAndTheTemplateWidth) {
  test::RecordingDialog dialog;
  QRect combo;
  dialog.on_init = [&](test::RecordingDialog& d) {
    combo = d.item(1035)->geometry();
    d.end_dialog(kIdOk);
  };
  dialog.do_modal();
  const QRect place = to_pixels({12, 17, 282, 90}, dialog.scale());
  EXPECT_EQ(combo.topLeft(), place.topLeft());
  EXPECT_EQ(combo.width(), place.width());
  EXPECT_LT(combo.height(), place.height() / 2);  // the closed box, not the open list
}

TEST(DialogGeometry, StylesOfTheTemplateApply) {
  test::RecordingDialog dialog;
  dialog.on_init = [](test::RecordingDialog& d) {
    EXPECT_FALSE(d.is_item_enabled(1018));  // disabled at creation
    EXPECT_TRUE(d.is_item_enabled(1019));
    EXPECT_FALSE(d.is_item_visible(1041));  // hidden at creation
    EXPECT_TRUE(d.is_item_visible(1019));
    EXPECT_EQ(d.item(1014)->focusPolicy(), Qt::ClickFocus);  // no tab stop
    EXPECT_EQ(d.item(1019)->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(d.static_text(1010)->alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(d.item_text(1019), "&History");
    EXPECT_EQ(d.item_text(1038), "Enable");
    EXPECT_NE(d.list_view(1055), nullptr);
    EXPECT_EQ(d.list_view(1055)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(d.button(1016), nullptr);  // wrong kind gives null
    EXPECT_EQ(d.item(4242), nullptr);
    d.end_dialog(kIdOk);
  };
  dialog.do_modal();
}

TEST(DialogGeometry, PathEllipsisKeepsTheWholeTextButShowsWhatFits) {
  test::RecordingDialog dialog;
  dialog.on_init = [](test::RecordingDialog& d) {
    const std::string long_text = "1234567890123456@some.very.long.server.example:8060, Timeout";
    d.set_item_text(1010, long_text);
    EXPECT_EQ(d.item_text(1010), long_text);
    const QString shown = d.static_text(1010)->text();
    EXPECT_LT(shown.size(), static_cast<qsizetype>(long_text.size()));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));  // the ellipsis
    // Wide enough for the whole text: what is shown follows the width, also when the
    // same text is set again.
    d.static_text(1010)->resize(2000, d.static_text(1010)->height());
    d.set_item_text(1010, long_text);
    EXPECT_EQ(d.static_text(1010)->text().toStdString(), long_text);
    d.end_dialog(kIdOk);
  };
  dialog.do_modal();
}

// The group box draws its frame once and copies it after: every change of what the frame
// is drawn from shows at once, as in a box made afresh with the change.
TEST(GroupBoxFrame, ShowsEachChangeAsAFreshBoxWould) {
  struct Change {
    const char* what;
    std::function<void(GroupBox&)> apply;
  };
  const Change changes[] = {
      {"title", [](GroupBox& box) { box.setTitle(QStringLiteral("Other title")); }},
      {"size", [](GroupBox& box) { box.resize(260, 90); }},
      {"disabled", [](GroupBox& box) { box.setEnabled(false); }},
      {"palette", [](GroupBox& box) {
         QPalette palette = box.palette();
         palette.setColor(QPalette::Window, Qt::darkRed);
         palette.setColor(QPalette::WindowText, Qt::yellow);
         box.setPalette(palette);
       }},
      {"font", [](GroupBox& box) {
         QFont font = box.font();
         font.setPointSize(font.pointSize() + 6);
         box.setFont(font);
       }},
  };
  const auto make_box = [] {
    auto box = std::make_unique<GroupBox>(nullptr);
    box->setTitle(QStringLiteral("Title"));
    box->resize(200, 60);
    return box;
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const std::unique_ptr<GroupBox> drawn = make_box();
    const QImage before = drawn->grab().toImage();  // the frame is drawn and kept
    change.apply(*drawn);
    const std::unique_ptr<GroupBox> fresh = make_box();
    change.apply(*fresh);
    const QImage after = drawn->grab().toImage();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh->grab().toImage());
  }
}

}  // namespace
}  // namespace tvx::ui
