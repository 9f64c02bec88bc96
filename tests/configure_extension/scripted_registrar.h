#pragma once
// A registrar played by the test on a loopback UDP socket: it deciphers each REGISTER,
// notes when it came, and answers it with the next status of its script (the last one
// repeats; an empty status means no answer). Requests are recorded per Call-ID, so the
// retransmissions of one REGISTER count once.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/peer_env.h"
#include "tests/peers/sip_text.h"

namespace tvx::app::testing {

using Clock = std::chrono::steady_clock;

class ScriptedRegistrar {
 public:
  // Each status is a response's status, such as "503 Service Unavailable". A registrar
  // started closed leaves requests unanswered (the stack sends them again) until opened.
  explicit ScriptedRegistrar(std::vector<std::string> script, bool open = true)
      : script_(std::move(script)), open_(open) {
    peers::init_cipher_once();
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedRegistrar() {
    stop_ = true;
    thread_.join();
  }
  ScriptedRegistrar(const ScriptedRegistrar&) = delete;
  ScriptedRegistrar& operator=(const ScriptedRegistrar&) = delete;

  uint16_t port() const { return socket_.port(); }
  std::string server() const { return "127.0.0.1:" + std::to_string(port()); }

  // When each registration (a new Call-ID) first arrived.
  std::vector<Clock::time_point> registrations() const {
    const std::lock_guard lock(mutex_);
    std::vector<Clock::time_point> times;
    for (const Registration& registration : registrations_) times.push_back(registration.first_seen);
    return times;
  }
  std::size_t registration_count() const { return registrations().size(); }

  void open() { open_ = true; }

 private:
  struct Registration {
    std::string call_id;
    Clock::time_point first_seen;
  };

  void serve() {
    while (!stop_) {
      const auto datagram = socket_.receive(peers::Millis(50));
      if (!datagram) continue;
      const auto text = peers::has_marker(datagram->bytes) ? peers::decipher(datagram->bytes)
                                                           : std::optional<std::string>(datagram->bytes);
      if (!text || peers::start_line(*text).rfind("REGISTER ", 0) != 0) continue;
      const std::string status = note(*text);
      if (!status.empty()) socket_.send_to(peers::make_response(*text, status), datagram->from);
    }
  }

  // Records the request and picks its answer.
  std::string note(const std::string& request) {
    const std::lock_guard lock(mutex_);
    const std::string call_id = peers::header_value(request, "Call-ID");
    bool known = false;
    for (const Registration& registration : registrations_) known = known || registration.call_id == call_id;
    if (!known) registrations_.push_back({call_id, Clock::now()});
    if (!open_) return {};
    const std::size_t step = answered_ < script_.size() ? answered_ : script_.size() - 1;
    ++answered_;
    return script_.empty() ? std::string() : script_[step];
  }

  std::vector<std::string> script_;
  peers::UdpSocket socket_;
  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
  std::size_t answered_ = 0;
  std::atomic<bool> open_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tvx::app::testing
