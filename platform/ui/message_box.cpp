#include "platform/ui/message_box.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>

#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

namespace tvx::ui {

namespace {

// The answerer that tests install; process-wide like the boxes themselves.
MessageBoxAnswerer& answerer_slot() {
  static MessageBoxAnswerer answerer;
  return answerer;
}

QMessageBox::Icon icon_of(unsigned flags) {
  switch (flags & mb::kIconMask) {
    case mb::kIconError: return QMessageBox::Critical;
    case mb::kIconQuestion: return QMessageBox::Question;
    case mb::kIconWarning: return QMessageBox::Warning;
    case mb::kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// A box that opens centred on its owner's window, or on the screen without an owner, placed
// by the box itself before the desktop maps it (left to the window manager a box without
// an owner lands in a corner).
//
// It is also wider than every other window of the program on screen. On an X server (seen
// on Xvfb, with and without a window manager), a Qt window that lies wholly inside another
// shown window of the same process gets nothing of what it draws to the screen: a page's
// "Delete, are you sure?" showed as its title bar over black, and came out drawn as soon as
// it was moved one pixel past the Configure dialog's edge. A box wider than each of the
// program's windows never lies inside one of them.
class PlacedBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    widen_beyond_program_windows();
    QMessageBox::showEvent(event);  // sizes the box to its layout
    place();
  }

 private:
  // The widest of the program's other windows on screen, with their frames.
  int widest_other_window() const {
    int widest = 0;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
      if (window == this || !window->isVisible() || qobject_cast<const Dialog*>(window) == nullptr) continue;
      widest = std::max(widest, window->frameGeometry().width());
    }
    return widest;
  }

  // A strut across the box's layout, which the box takes its size from.
  void widen_beyond_program_windows() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    const int widest = widest_other_window();
    if (widest == 0 || grid == nullptr || widened_) return;
    const QMargins margins = grid->contentsMargins();
    const int width = widest + 2 - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
    widened_ = true;
  }

  void place() {
    QRect area;
    if (const QWidget* owner = parentWidget(); owner != nullptr && owner->window()->isVisible()) {
      area = owner->window()->frameGeometry();
    } else if (const QScreen* screen = this->screen(); screen != nullptr) {
      area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    QRect frame(QPoint(0, 0), frameGeometry().size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }

  bool widened_ = false;
};

int show_box(const MessageBoxRequest& request) {
  PlacedBox box(icon_of(request.flags), QString::fromStdString(request.caption),
                QString::fromStdString(request.text), QMessageBox::NoButton, request.owner);
  switch (request.flags & mb::kButtonMask) {
    case mb::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case mb::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // An empty caption stays empty (no program name is put in its place).
  box.setWindowTitle(QString::fromStdString(request.caption));
  switch (box.exec()) {
    case QMessageBox::Yes: return kIdYes;
    case QMessageBox::No: return kIdNo;
    case QMessageBox::Cancel: return kIdCancel;
    case QMessageBox::Ok: return kIdOk;
    default:
      // Closed with Esc or the close box.
      return (request.flags & mb::kButtonMask) == mb::kYesNo ? kIdNo
             : (request.flags & mb::kButtonMask) == mb::kOk  ? kIdOk
                                                              : kIdCancel;
  }
}

}  // namespace

int message_box(QWidget* owner, std::string_view text, std::string_view caption,
                unsigned flags) {
  MessageBoxRequest request{owner, std::string(text), std::string(caption), flags};
  if (const MessageBoxAnswerer& answerer = answerer_slot(); answerer) return answerer(request);
  return show_box(request);
}

int app_message_box(std::string_view text, unsigned flags) {
  // Like the framework's box: owned by the window the user works in (a modal dialog on
  // top of the main window, or the main window itself).
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = main_window();
  return message_box(owner, text, application_title(), flags);
}

MessageBoxAnswerer set_message_box_answerer(MessageBoxAnswerer answerer) {
  MessageBoxAnswerer previous = std::move(answerer_slot());
  answerer_slot() = std::move(answerer);
  return previous;
}

}  // namespace tvx::ui
