#include "platform/ui/tray_icon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

#include "platform/ui/resources.h"

namespace tvx::ui {

namespace {

QSystemTrayIcon::MessageIcon balloon_icon(unsigned info_flags) {
  switch (info_flags) {
    case niif::kInfo: return QSystemTrayIcon::Information;
    case niif::kWarning: return QSystemTrayIcon::Warning;
    case niif::kError: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

// On X11 Qt draws the icon in a window of its own, which the tray host embeds; the window
// is exposed once it sits in the tray. Until then Qt takes the icon to be at the screen's
// top-left corner and would open a balloon there. A tray of the desktop's own service (no
// such window) places its balloons itself.
constexpr char kIconWindowName[] = "QSystemTrayIconSysWindow";
constexpr int kPlacementPollMs = 50;

bool icon_sits_in_tray() {
  for (const QWindow* window : QGuiApplication::allWindows()) {
    if (window->objectName() == QLatin1String(kIconWindowName)) return window->isExposed();
  }
  return true;
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
  balloon_timer_.setSingleShot(true);
  connect(&balloon_timer_, &QTimer::timeout, this, [this] {
    if (balloon_visible_) deliver(TrayEvent::BalloonTimeout);
  });
  placement_timer_.setInterval(kPlacementPollMs);
  connect(&placement_timer_, &QTimer::timeout, this, [this] { show_pending_balloon(); });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::add(const NotifyIconData& data) {
  if (added_) return false;
  added_ = true;
  record_ = NotifyIconData{};
  record_.id = data.id;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    system_icon_ = std::make_unique<QSystemTrayIcon>();
    // The events are handled after Qt's own mouse handling has returned: a handler may
    // remove the icon (Quit from the menu does), which must not happen inside it.
    // Qt reports a click on the icon while a balloon shows as a balloon click followed at
    // once by the icon's own activation. Only a click on the balloon itself is a balloon
    // click, so its report waits for the events in hand; an activation takes its place.
    connect(
        system_icon_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
          balloon_click_pending_ = false;
          if (reason == QSystemTrayIcon::Trigger) deliver(TrayEvent::LeftButtonDown);
          if (reason == QSystemTrayIcon::Context) deliver(TrayEvent::RightButtonUp);
        },
        Qt::QueuedConnection);
    connect(
        system_icon_.get(), &QSystemTrayIcon::messageClicked, this,
        [this] {
          balloon_click_pending_ = true;
          QTimer::singleShot(0, this, [this] {
            if (!balloon_click_pending_) return;
            balloon_click_pending_ = false;
            deliver(TrayEvent::BalloonClick);
          });
        },
        Qt::QueuedConnection);
  }
  apply(data, true);
  if (system_icon_ != nullptr) system_icon_->show();
  if ((data.flags & nif::kInfo) != 0) update_balloon();
  return true;
}

bool TrayIcon::modify(const NotifyIconData& data) {
  if (!added_) return false;
  apply(data, false);
  if ((data.flags & nif::kInfo) != 0) update_balloon();
  return true;
}

bool TrayIcon::remove() {
  if (!added_) return false;
  added_ = false;
  balloon_timer_.stop();
  placement_timer_.stop();
  balloon_visible_ = false;
  system_icon_.reset();
  return true;
}

void TrayIcon::apply(const NotifyIconData& data, bool adding) {
  const unsigned flags = data.flags;
  record_.flags = adding ? flags : (record_.flags | flags);
  if ((flags & nif::kMessage) != 0) record_.callback_message = data.callback_message;
  if ((flags & nif::kIcon) != 0) {
    record_.icon_id = data.icon_id;
    if (system_icon_ != nullptr) system_icon_->setIcon(load_icon(data.icon_id));
  }
  if ((flags & nif::kTip) != 0) {
    record_.tip = data.tip;
    if (system_icon_ != nullptr) system_icon_->setToolTip(QString::fromStdString(data.tip));
  }
  if ((flags & nif::kInfo) != 0) {
    record_.info = data.info;
    record_.info_title = data.info_title;
    record_.timeout_seconds = data.timeout_seconds;
    record_.info_flags = data.info_flags;
  }
}

// A balloon text replaces the balloon on screen; an empty one removes it.
void TrayIcon::update_balloon() {
  if (record_.info.empty()) {
    hide_balloon();
  } else {
    show_balloon();
  }
}

void TrayIcon::show_balloon() {
  const long long asked = static_cast<long long>(record_.timeout_seconds) * 1000;
  const int shown_for = static_cast<int>(
      std::clamp<long long>(asked, minimum_balloon_ms_, maximum_balloon_ms_));
  balloons_.push_back(
      BalloonRecord{record_.info_title, record_.info, record_.info_flags, shown_for});
  balloon_visible_ = true;
  balloon_timer_.start(shown_for);
  if (system_icon_ != nullptr) {
    placement_timer_.start();
    show_pending_balloon();
  }
}

// Draws the balloon at the icon once the icon sits in the tray, for what is left of its
// time-out; the record above counts it as shown from the start either way.
void TrayIcon::show_pending_balloon() {
  if (!balloon_visible_ || system_icon_ == nullptr) {
    placement_timer_.stop();
    return;
  }
  if (!icon_sits_in_tray()) return;
  placement_timer_.stop();
  system_icon_->showMessage(QString::fromStdString(record_.info_title), QString::fromStdString(record_.info),
                            balloon_icon(record_.info_flags), std::max(1, balloon_timer_.remainingTime()));
}

void TrayIcon::hide_balloon() {
  balloon_timer_.stop();
  placement_timer_.stop();
  balloon_visible_ = false;
}

void TrayIcon::deliver(TrayEvent event) {
  if (!added_) return;
  if (event == TrayEvent::BalloonClick || event == TrayEvent::BalloonTimeout) {
    if (!balloon_visible_) return;  // only a balloon on screen can be clicked or time out
    hide_balloon();
  }
  if (handler_) handler_(event);
}

void TrayIcon::set_balloon_time_limits(int minimum_ms, int maximum_ms) {
  minimum_balloon_ms_ = std::max(0, minimum_ms);
  maximum_balloon_ms_ = std::max(minimum_balloon_ms_, maximum_ms);
}

}  // namespace tvx::ui
