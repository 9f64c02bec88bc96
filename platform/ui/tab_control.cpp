#include "platform/ui/tab_control.h"

#include <QSignalBlocker>

namespace tvx::ui {

// A tab bar whose tabs all take one size once it is set.
class TabControl::Bar : public QTabBar {
 public:
  explicit Bar(QWidget* parent) : QTabBar(parent) {}
  void set_fixed_tab_size(QSize size) {
    fixed_ = size;
    // Re-setting a text makes the bar lay its tabs out again with the new size.
    for (int tab = 0; tab < count(); ++tab) setTabText(tab, tabText(tab));
    adjustSize();
  }

 protected:
  QSize tabSizeHint(int index) const override {
    if (fixed_.isValid()) return fixed_;
    return QTabBar::tabSizeHint(index);
  }

 private:
  QSize fixed_;
};

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new Bar(this)) {
  bar_->setExpanding(false);
  bar_->setDrawBase(false);
  bar_->setIconSize(QSize(20, 20));
  // A click on a tab gives the strip the focus, as a tab control takes it: the dialog's
  // Enter and Esc then reach the dialog, not a control of the page last worked in.
  bar_->setFocusPolicy(Qt::StrongFocus);
  connect(bar_, &QTabBar::currentChanged, this, [this] { send(Notify::SelectionChanged); });
}

int TabControl::insert_item(int index, const QString& text, int image) {
  const QSignalBlocker quiet(bar_);
  if (index < 0 || index > bar_->count()) index = bar_->count();
  const int at = bar_->insertTab(index, text);
  image_of_tab_.insert(image_of_tab_.begin() + at, image);
  apply_images();
  bar_->adjustSize();
  return at;
}

void TabControl::set_cur_sel(int index) {
  const QSignalBlocker quiet(bar_);
  if (index >= 0 && index < bar_->count()) bar_->setCurrentIndex(index);
}

void TabControl::set_item_size(QSize size) {
  item_size_ = size;
  static_cast<Bar*>(bar_)->set_fixed_tab_size(size);
}

void TabControl::set_image_list(const ImageList* images) {
  images_ = images;
  apply_images();
}

void TabControl::set_button_look(bool on) {
  bar_->setDocumentMode(on);
  bar_->setShape(QTabBar::RoundedNorth);
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bar_->setMaximumWidth(width());
}

void TabControl::apply_images() {
  for (int tab = 0; tab < bar_->count(); ++tab) {
    const int image = image_of_tab_[static_cast<std::size_t>(tab)];
    bar_->setTabIcon(tab, images_ != nullptr ? images_->icon(image) : QIcon());
  }
}

}  // namespace tvx::ui
