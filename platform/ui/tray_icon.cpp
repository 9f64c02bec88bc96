#include "platform/ui/tray_icon.h"

#include <QSystemTrayIcon>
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

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
  balloon_timer_.setSingleShot(true);
  connect(&balloon_timer_, &QTimer::timeout, this, [this] {
    if (balloon_visible_) deliver(TrayEvent::BalloonTimeout);
  });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::add(const NotifyIconData& data) {
  if (added_) return false;
  added_ = true;
  record_ = NotifyIconData{};
  record_.id = data.id;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    system_icon_ = std::make_unique<QSystemTrayIcon>();
    connect(system_icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger) deliver(TrayEvent::LeftButtonDown);
              if (reason == QSystemTrayIcon::Context) deliver(TrayEvent::RightButtonUp);
            });
    connect(system_icon_.get(), &QSystemTrayIcon::messageClicked, this,
            [this] { deliver(TrayEvent::BalloonClick); });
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
    system_icon_->showMessage(QString::fromStdString(record_.info_title),
                              QString::fromStdString(record_.info),
                              balloon_icon(record_.info_flags), shown_for);
  }
}

void TrayIcon::hide_balloon() {
  balloon_timer_.stop();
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
