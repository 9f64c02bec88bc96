#pragma once
// A list of images of one size, reached by index (tab icons and the like).
#include <QIcon>
#include <QSize>
#include <vector>

namespace tvx::ui {

class ImageList {
 public:
  explicit ImageList(QSize image_size = QSize(32, 32)) : image_size_(image_size) {}

  // Appends an image; returns its index.
  int add(const QIcon& icon) {
    icons_.push_back(icon);
    return static_cast<int>(icons_.size()) - 1;
  }
  // The image at index, or a null icon for an index outside the list.
  QIcon icon(int index) const {
    if (index < 0 || index >= count()) return {};
    return icons_[static_cast<std::size_t>(index)];
  }
  int count() const { return static_cast<int>(icons_.size()); }
  QSize image_size() const { return image_size_; }
  // Releases every image.
  void clear() { icons_.clear(); }

 private:
  QSize image_size_;
  std::vector<QIcon> icons_;
};

}  // namespace tvx::ui
