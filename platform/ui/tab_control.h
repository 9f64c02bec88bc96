#pragma once
// A tab strip: tabs with a text and an image from an image list. It holds no pages; the
// dialog shows and hides its page dialogs when SelectionChanged arrives.
#include <QTabBar>
#include <QWidget>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"

namespace tvx::ui {

class TabControl : public QWidget, public ControlLink {
 public:
  explicit TabControl(QWidget* parent);

  // Inserts a tab at index with a text and the image of that index (-1: none).
  int insert_item(int index, const QString& text, int image = -1);
  int item_count() const { return bar_->count(); }
  QString item_text(int index) const { return bar_->tabText(index); }
  int cur_sel() const { return bar_->currentIndex(); }
  void set_cur_sel(int index);  // no notification
  // Gives every tab this size in pixels.
  void set_item_size(QSize size);
  QSize item_size() const { return item_size_; }
  // The list stays the caller's; it must live as long as the tabs show its images.
  void set_image_list(const ImageList* images);
  // Draws the tabs as buttons (the button-tab styles).
  void set_button_look(bool on);

  QTabBar* bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Bar;
  void apply_images();

  QTabBar* bar_;  // a Bar, child widget owned by this control
  const ImageList* images_ = nullptr;
  QSize item_size_;
  std::vector<int> image_of_tab_;
};

}  // namespace tvx::ui
