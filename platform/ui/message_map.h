#pragma once
// A dialog's message map: an ordered list of entries, each binding one kind of
// notification from one control id (or from any control) to a handler. The first entry
// that matches a notification handles it; later entries are not tried.
#include <QPoint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tvx::ui {

// Matches every control id in an entry.
inline constexpr int kAnyControl = -2;

enum class Notify {
  Clicked,           // button, check box, radio button, static with kNotify
  Changed,           // edit text changed (also when set by the program)
  SelectionChanged,  // combo box or tab strip changed by the user
  Scroll,            // slider moved by the user (every step while dragged)
  DoubleClick,       // list view double click; item is the row or -1 for empty space
  Command,           // a menu command; id is the command id
};

struct NotifyInfo {
  Notify kind = Notify::Clicked;
  int id = 0;        // control or command id
  int item = -1;     // DoubleClick: the row clicked, -1 when not on a row
  QPoint point;      // DoubleClick: position in the list's viewport
};

class MessageMap {
 public:
  using Handler = std::function<void(const NotifyInfo&)>;

  // Adds an entry at the end. The handler takes either no argument or a NotifyInfo.
  template <class F>
  MessageMap& on(Notify kind, int id, F&& handler) {
    if constexpr (std::is_invocable_v<F&, const NotifyInfo&>) {
      entries_.push_back({kind, id, Handler(std::forward<F>(handler))});
    } else {
      entries_.push_back(
          {kind, id, [h = std::forward<F>(handler)](const NotifyInfo&) mutable { h(); }});
    }
    return *this;
  }

  // Runs the first matching entry; false when none matches.
  bool dispatch(const NotifyInfo& info) const {
    for (const Entry& entry : entries_) {
      if (entry.kind == info.kind && (entry.id == info.id || entry.id == kAnyControl)) {
        entry.handler(info);
        return true;
      }
    }
    return false;
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Notify kind;
    int id;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace tvx::ui
