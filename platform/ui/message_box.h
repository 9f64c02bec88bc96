#pragma once
// The two message boxes:
//  - app_message_box: captioned with the application title (QCoreApplication's
//    applicationName, see application.h), owned by the main window;
//  - message_box: owned by a given window, with the caption given (dialogs pass an empty
//    caption for their yes/no questions).
// Buttons and icons are chosen with the flag values below; the answer is one of the id
// values. A test installs an answerer, which is asked instead of showing any box.
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace tvx::ui {

namespace mb {
inline constexpr unsigned kOk = 0x00;
inline constexpr unsigned kOkCancel = 0x01;
inline constexpr unsigned kYesNo = 0x04;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconWarning = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kButtonMask = 0x0F;
inline constexpr unsigned kIconMask = 0xF0;
}  // namespace mb

// Answers (also the end codes of dialogs).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct MessageBoxRequest {
  QWidget* owner = nullptr;
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  unsigned flags = mb::kOk;
};

// Returns one of kIdOk, kIdCancel, kIdYes, kIdNo.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// Shows a box owned by `owner` (may be null) and waits for the answer.
int message_box(QWidget* owner, std::string_view text, std::string_view caption,
                unsigned flags = mb::kOk);
// The same with the application title as caption, owned by the main window.
int app_message_box(std::string_view text, unsigned flags = mb::kOk);

// Installs the answerer (an empty one shows real boxes again); returns the previous one.
MessageBoxAnswerer set_message_box_answerer(MessageBoxAnswerer answerer);

// Installs an answerer for the life of the object and restores the previous one after.
class ScopedMessageBoxAnswerer {
 public:
  explicit ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer)
      : previous_(set_message_box_answerer(std::move(answerer))) {}
  ~ScopedMessageBoxAnswerer() { set_message_box_answerer(std::move(previous_)); }
  ScopedMessageBoxAnswerer(const ScopedMessageBoxAnswerer&) = delete;
  ScopedMessageBoxAnswerer& operator=(const ScopedMessageBoxAnswerer&) = delete;

 private:
  MessageBoxAnswerer previous_;
};

}  // namespace tvx::ui
