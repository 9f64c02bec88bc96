#pragma once
// What the robustness tests look at inside the running user agent (under its lock), the
// requests a hostile or unlucky peer sends, and waiting for a condition.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stack/ua/ua_state.h"
#include "tests/sip/sip_test_support.h"

namespace tvx::robustness {

using namespace std::chrono_literals;

// The loopback harness and message helpers the robustness tests share.
using sip::testing::header;
using sip::testing::RawPeer;
using sip::testing::response_to;
using sip::testing::simple_sdp;
using sip::testing::UaHarness;

inline size_t server_transactions() {
  std::lock_guard lock(ua::detail::api_mutex());
  return ua::detail::core()->sip->server_transaction_count();
}

inline size_t client_transactions() {
  std::lock_guard lock(ua::detail::api_mutex());
  return ua::detail::core()->sip->client_transaction_count();
}

inline size_t active_client_transactions() {
  std::lock_guard lock(ua::detail::api_mutex());
  return ua::detail::core()->sip->active_client_transaction_count();
}

// Polls cond until it holds or the deadline passes; the last answer.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A new INVITE from the peer on peer_port to user 2001 of the agent on ua_port.
// extra_headers (each ending in CRLF) go after the peer's own Via.
inline std::string invite_text(uint16_t peer_port, uint16_t ua_port, const std::string& call_id, uint32_t cseq,
                               const std::string& extra_headers = {}) {
  const std::string port = std::to_string(peer_port);
  const std::string sdp = sip::testing::simple_sdp(static_cast<uint16_t>(peer_port + 2));
  return "INVITE sip:2001@127.0.0.1:" + std::to_string(ua_port) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=z9hG4bK-" + call_id + ";rport\r\n" + extra_headers +
         "From: <sip:1001@127.0.0.1>;tag=peer-" + call_id + "\r\nTo: <sip:2001@127.0.0.1>\r\nCall-ID: " + call_id +
         "\r\nCSeq: " + std::to_string(cseq) + " INVITE\r\nContact: <sip:1001@127.0.0.1:" + port +
         ">\r\nMax-Forwards: 70\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
         "\r\n\r\n" + sdp;
}

// A request of the dialog that dialog_msg belongs to, sent by the peer. peer_is_caller says
// whether the peer's tag is the From tag of dialog_msg.
inline std::string in_dialog_text(uint16_t peer_port, const std::string& method, uint32_t cseq,
                                  const std::string& dialog_msg, bool peer_is_caller) {
  using sip::testing::header;
  const std::string port = std::to_string(peer_port);
  return method + " sip:2001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + port + ";rport;branch=z9hG4bK-" +
         method + std::to_string(cseq) + "-" + header(dialog_msg, "Call-ID") +
         "\r\nFrom: " + header(dialog_msg, peer_is_caller ? "From" : "To") +
         "\r\nTo: " + header(dialog_msg, peer_is_caller ? "To" : "From") +
         "\r\nCall-ID: " + header(dialog_msg, "Call-ID") + "\r\nCSeq: " + std::to_string(cseq) + " " + method +
         "\r\nContact: <sip:1001@127.0.0.1:" + port + ">\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace tvx::robustness
