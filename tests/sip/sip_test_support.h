#pragma once
// Test helpers for the SIP layer: a raw UDP peer on loopback that speaks SIP text (plain or
// enciphered), SIP text helpers, and a user agent harness that records the callbacks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stack/ua/ua.h"

namespace tvx::sip::testing {

using namespace std::chrono_literals;

struct Datagram {
  std::string bytes;
  uint16_t from_port = 0;
};

// A UDP socket on 127.0.0.1 with a free port.
class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  uint16_t port() const { return port_; }
  // Lets the socket hold that many bytes of datagrams not yet read (for bursts of answers).
  void set_receive_buffer(int bytes);
  void send(const std::string& bytes, uint16_t to_port);
  // The next datagram, or nothing within the timeout.
  std::optional<Datagram> receive(std::chrono::milliseconds timeout = 3000ms);
  // The next datagram that is not a bare keep-alive, deciphered when it carries the marker.
  std::optional<std::string> receive_sip(std::chrono::milliseconds timeout = 3000ms);
  // Waits for a SIP message whose first line starts with prefix (others are dropped).
  std::optional<std::string> expect(const std::string& prefix, std::chrono::milliseconds timeout = 3000ms);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Wire-form helpers over sipcrypto.
bool has_marker(const std::string& bytes);
std::string decipher(const std::string& wire);  // wire form -> plain text ("" on failure)
std::string encipher(const std::string& plain, int32_t security_index);

// SIP text helpers.
std::string first_line(const std::string& msg);
std::string header(const std::string& msg, const std::string& name);  // first value, "" if none
std::vector<std::string> headers(const std::string& msg, const std::string& name);
std::string body(const std::string& msg);
std::string param(const std::string& value, const std::string& name);  // ";name=value" or name="value"
// A response to request: Via, From, To (with to_tag when given), Call-ID, CSeq copied.
std::string response_to(const std::string& request, int code, const std::string& reason,
                        const std::string& to_tag = {}, const std::string& extra_headers = {},
                        const std::string& body_text = {});
// An SDP offer/answer with PCMU/PCMA/telephone-event on the given RTP port.
std::string simple_sdp(uint16_t rtp_port);

// A free even port with count consecutive free ports after it (for RTP/RTCP pairs).
uint16_t free_port_range(unsigned count);

// What the four callbacks reported, in order, with the thread each ran on.
struct Event {
  enum class Kind { RegState, IncomingCall, CallState, MediaState } kind;
  int id = -1;
  int status = 0;  // registration status, or the call's last status
  ua::CallState state = ua::CallState::Null;
  ua::MediaStatus media = ua::MediaStatus::None;
  std::thread::id thread;
};

// Creates, initialises and starts the user agent with a SIP transport on a free port and
// media transports; destroys it at the end.
class UaHarness {
 public:
  struct Options {
    bool with_cipher = false;
    // Called from the incoming-call callback (for example to answer).
    std::function<void(int acc_id, int call_id)> on_incoming;
    std::function<void(int call_id, const ua::CallInfo& info)> on_call_state;
    std::function<void(int acc_id, const ua::AccountInfo& info)> on_reg_state;
  };
  explicit UaHarness(Options options);
  UaHarness() : UaHarness(Options{}) {}
  ~UaHarness();

  base::status_t status() const { return status_; }
  uint16_t sip_port() const { return sip_port_; }
  // Shortens the RFC 3261 timers (T1, T2, T4) so time-outs come within a test's patience.
  void set_timers(std::chrono::milliseconds t1, std::chrono::milliseconds t2, std::chrono::milliseconds t4);

  std::vector<Event> events();
  // Waits until an event satisfies pred; returns it.
  std::optional<Event> wait_for(const std::function<bool(const Event&)>& pred, std::chrono::milliseconds timeout = 5000ms);
  std::optional<Event> wait_call_state(int call_id, ua::CallState state, std::chrono::milliseconds timeout = 5000ms);
  std::optional<Event> wait_reg(int acc_id, std::chrono::milliseconds timeout = 5000ms);

  // Adds an account "sip:user@127.0.0.1:port" registering with the peer on port.
  base::status_t add_account(const std::string& user, uint16_t registrar_port, const std::string& password,
                             unsigned expires, int* acc_id);
  // Adds an account that does not register.
  int add_local_account(const std::string& user);

  void record(Event event);

 private:
  Options options_;
  base::status_t status_ = 0;
  uint16_t sip_port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace tvx::sip::testing
