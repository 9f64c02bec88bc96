#pragma once
// The notification-area (tray) icon of a window: add, modify and delete with a record of
// its fields, the balloon with its time-out, and the icon's mouse events.
//
// The record is kept whether or not the desktop has a tray (offscreen and under Xvfb it
// has none), so the rules built on it work and can be tested everywhere; where a tray
// exists the icon and balloon are also shown there. Events reach the handler set with
// set_handler (a tray's clicks from the event loop, so the handler may remove the icon);
// deliver() feeds one in as the desktop would (tests use it for the events a headless
// desktop cannot produce).
//
// Balloon rules, as desktop shells keep them: a modify or add that selects nif::kInfo
// with a non-empty text shows that balloon in place of any other; an empty text removes
// the balloon. A balloon stays for its time-out, bounded to 10..30 s, then goes with
// BalloonTimeout; a click on it sends BalloonClick instead. Deleting the icon removes its
// balloon without an event.
//
// A tray draws a balloon at its icon: a balloon asked for before the tray has taken the
// icon in waits for it (its time-out runs from the request all the same).
//
// Qt reports no pointer movement over a desktop tray icon, so MouseMove comes only from
// deliver(). Use the object on the UI thread only.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;

namespace tvx::ui {

namespace nif {
inline constexpr unsigned kMessage = 0x01;
inline constexpr unsigned kIcon = 0x02;
inline constexpr unsigned kTip = 0x04;
inline constexpr unsigned kInfo = 0x10;
}  // namespace nif

namespace niif {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kInfo = 1;
inline constexpr unsigned kWarning = 2;
inline constexpr unsigned kError = 3;
}  // namespace niif

struct NotifyIconData {
  unsigned id = 0;
  unsigned flags = 0;             // which of the fields below count (nif::)
  unsigned callback_message = 0;  // kept in the record only
  int icon_id = 0;                // resource number of the icon (resources.h)
  std::string tip;                // UTF-8
  std::string info;               // balloon text, UTF-8
  unsigned timeout_seconds = 0;   // balloon time-out asked for
  std::string info_title;         // balloon title, UTF-8
  unsigned info_flags = niif::kNone;
};

enum class TrayEvent {
  MouseMove,       // the pointer moved over the icon
  LeftButtonDown,  // a left click on the icon
  RightButtonUp,   // a right click on the icon
  BalloonClick,    // the user clicked the balloon
  BalloonTimeout,  // the balloon went away after its time-out
};

struct BalloonRecord {
  std::string title;
  std::string text;
  unsigned info_flags = niif::kNone;
  int shown_for_ms = 0;  // the time-out applied
};

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(TrayEvent)>;

  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // Each returns false when refused (add of an added icon, modify or delete of none).
  bool add(const NotifyIconData& data);
  bool modify(const NotifyIconData& data);
  bool remove();

  void set_handler(Handler handler) { handler_ = std::move(handler); }
  // Feeds in an event; balloon events change the balloon's state first.
  void deliver(TrayEvent event);

  bool is_added() const { return added_; }
  // The icon's fields as the desktop holds them (each modify updates the fields its
  // flags select).
  const NotifyIconData& record() const { return record_; }
  bool balloon_visible() const { return balloon_visible_; }
  // Every balloon shown since construction, oldest first.
  const std::vector<BalloonRecord>& balloons() const { return balloons_; }
  // True when a desktop tray shows the icon.
  bool shown_in_system_tray() const { return system_icon_ != nullptr; }

  // Bounds for a balloon's time-out (10 s and 30 s unless changed, e.g. by tests).
  void set_balloon_time_limits(int minimum_ms, int maximum_ms);

 private:
  void apply(const NotifyIconData& data, bool adding);
  void update_balloon();
  void show_balloon();
  void show_pending_balloon();
  void hide_balloon();

  Handler handler_;
  NotifyIconData record_;
  bool added_ = false;
  bool balloon_visible_ = false;
  std::vector<BalloonRecord> balloons_;
  QTimer balloon_timer_;
  QTimer placement_timer_;  // polls until the icon sits in the tray
  bool balloon_click_pending_ = false;
  int minimum_balloon_ms_ = 10000;
  int maximum_balloon_ms_ = 30000;
  std::unique_ptr<QSystemTrayIcon> system_icon_;
};

}  // namespace tvx::ui
