/*
 * Runs SIP over one UDP socket and keeps the client and server transaction tables, both keyed by
 * transaction_key. Outgoing messages are printed, passed through the transmit hook by encode, and
 * sent by send_wire. send_request registers a ClientTransaction only after the first send
 * succeeds. The owner's loop calls wait_for_events and then process_events, which reads datagrams,
 * delivers resolver results and runs due timers. Timers and the resolver wake that poll through an
 * eventfd. Each datagram goes through on_datagram: requests go to dispatch_request, and responses
 * go to their client transaction or to the stray-response handler.
 */
#include "stack/sip/sip_endpoint.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "stack/base/log.h"
#include "stack/base/secure_random.h"
#include "stack/sip/hooks.h"

namespace tvx::sip {
namespace {

constexpr const char* kLogSender = "pjsua_core";
// Message lines are written at this level, like the rest of the stack's traffic detail.
constexpr int kMsgLogLevel = 4;
// Datagrams read per processing round, so timers are not starved under a flood.
constexpr int kMaxDatagramsPerRound = 64;
// A flood of requests leaves this many server transactions or more behind it...
constexpr size_t kFloodTransactions = 1024;
// ...and once all but this fraction of them have ended, their memory goes back to the system.
constexpr size_t kDrainedFraction = 8;

}  // namespace

Endpoint::Endpoint() {
  ensure_osip_ready();
  // The descriptor is non-blocking, so wake never blocks on a full counter and the drain in
  // wait_for_events never blocks on an empty one.
  wakeup_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  timers_.set_wakeup([this] { wake(); });
  resolver_ = std::make_unique<AsyncResolver>([this] { wake(); });
}

Endpoint::~Endpoint() {
  // Transactions refer to the endpoint; drop them (and their timers) first.
  client_txs_.clear();
  server_txs_.clear();
  // Lookups still running must not wake through a closed descriptor.
  resolver_.reset();
  if (wakeup_fd_ >= 0) close(wakeup_fd_);
}

status_t Endpoint::open_transport(uint16_t port) {
  // A second open is refused with kErrExists, so the transport is opened at most once.
  if (transport_.is_open()) return base::kErrExists;
  return transport_.open(port);
}

// 16 characters of 36 carry 82 bits, 24 carry 124: none can be guessed from the others.
std::string Endpoint::new_branch() { return "z9hG4bK" + base::secure_random_token(24); }
std::string Endpoint::new_tag() { return base::secure_random_token(16); }
std::string Endpoint::new_call_id() { return base::secure_random_token(24); }

std::string Endpoint::via_for(const SocketAddress& dest, const std::string& branch) {
  // Yields "SIP/2.0/UDP <local ip>:<port>;rport;branch=<branch>". The local address is picked per
  // destination by local_ip_for.
  return "SIP/2.0/UDP " + local_ip_for(dest) + ":" + std::to_string(local_port()) + ";rport;branch=" + branch;
}

status_t Endpoint::encode(const Message& msg, WireMessage* out) {
  std::string text;
  status_t status = msg.print(&text);
  if (status != base::kSuccess) return status;
  const hooks::TransmitHook& hook = hooks::transmit_hook();
  // The buffer must also hold what the hook adds and a terminating NUL.
  if (text.size() + hook.headroom + 1 > hooks::kTxBufferSize) return base::kSipErrMsgTooLong;
  char buffer[hooks::kTxBufferSize];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  size_t length = text.size();
  if (hook.transform) {
    // The hook rewrites the buffer in place and updates length. A length that reaches the buffer
    // size is refused, so one byte always stays free.
    status = hook.transform(buffer, sizeof buffer, &length);
    if (status != base::kSuccess) return status;
    if (length >= sizeof buffer) return base::kSipErrMsgTooLong;
  }
  // The transformed bytes, not the printed text, are kept and later retransmitted.
  out->bytes.assign(buffer, length);
  out->summary = msg.summary();
  return base::kSuccess;
}

status_t Endpoint::send_wire(const WireMessage& wire, const SocketAddress& dest) {
  const status_t status = transport_.send_to(wire.bytes.data(), wire.bytes.size(), dest);
  if (status != base::kSuccess) {
    base::log::perror(kLogSender, "Error sending message", status);
    return status;
  }
  // Only sends that succeed are logged as traffic; failures go to perror above.
  base::log::write(kMsgLogLevel, kLogSender, "TX %d bytes %s to %s %s:%d:\n%.*s\n--end msg--",
                   static_cast<int>(wire.bytes.size()), wire.summary.c_str(), "UDP", dest.ip().c_str(), dest.port(),
                   static_cast<int>(wire.bytes.size()), wire.bytes.c_str());
  return base::kSuccess;
}

status_t Endpoint::send_raw(const char* data, size_t length, const SocketAddress& dest) {
  // Keep-alives skip encode and the transmit hook. They are logged at level 5, and only when the
  // send succeeds.
  const status_t status = transport_.send_to(data, length, dest);
  if (status == base::kSuccess) {
    base::log::write(5, kLogSender, "Sending %d bytes keep-alive to UDP %s", static_cast<int>(length),
                     dest.to_string().c_str());
  }
  return status;
}

status_t Endpoint::send_request(Message request, const SocketAddress& dest, ClientTransaction::Handler handler,
                                std::shared_ptr<ClientTransaction>* out) {
  WireMessage wire;
  status_t status = encode(request, &wire);
  if (status != base::kSuccess) return status;
  status = send_wire(wire, dest);
  if (status != base::kSuccess) return status;
  // The transaction holds the encoded bytes for retransmission. If encode or the first send fails,
  // no transaction exists and the handler is never called.
  auto tx = std::make_shared<ClientTransaction>(*this, std::move(request), std::move(wire), dest, std::move(handler));
  client_txs_[tx->key()] = tx;
  tx->start();
  if (out) *out = tx;
  return base::kSuccess;
}

status_t Endpoint::send_response(const Message& response, const SocketAddress& dest, WireMessage* wire) {
  WireMessage local;
  // When wire is given, the encoded bytes are left there even if sending then fails.
  WireMessage& target = wire ? *wire : local;
  const status_t status = encode(response, &target);
  if (status != base::kSuccess) return status;
  return send_wire(target, dest);
}

void Endpoint::on_datagram(char* buffer, size_t length, const SocketAddress& source) {
  if (length <= kMinPacket) return;
  // Writing the NUL needs one byte past length; process_events provides it by receiving at most
  // kMaxPacket into a buffer of kMaxPacket + 1.
  buffer[length] = '\0';
  size_t start = 0;
  while (start < length && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
  if (start == length) return;  // a keep-alive
  char* text = buffer + start;
  size_t text_length = length - start;
  if (const hooks::ReceiveHook& hook = hooks::receive_hook()) {
    hook(text, &text_length);
    // The hook may shorten the text but can never extend it past the bytes that were received.
    if (text_length > length - start) text_length = length - start;
  }
  Message msg;
  const status_t status = Message::parse(std::string_view(text, text_length), &msg);
  if (status != base::kSuccess) {
    base::log::write(2, kLogSender, "Error processing %d bytes packet from UDP %s:%d: %s\n%.*s\n-- end of packet.",
                     static_cast<int>(length), source.ip().c_str(), source.port(), base::status_text(status).c_str(),
                     static_cast<int>(text_length), text);
    return;
  }
  base::log::write(kMsgLogLevel, kLogSender, "RX %d bytes %s from %s %s:%d:\n%.*s\n--end msg--",
                   static_cast<int>(length), msg.summary().c_str(), "UDP", source.ip().c_str(), source.port(),
                   static_cast<int>(text_length), text);
  if (msg.is_request()) {
    // The top Via is stamped with the actual source address and port before dispatch.
    msg.stamp_top_via(source.ip(), source.port());
    dispatch_request(std::move(msg), source);
    return;
  }
  auto it = client_txs_.find(transaction_key(msg, msg.cseq_method()));
  if (it != client_txs_.end()) {
    // The local shared_ptr keeps the transaction alive even if on_response removes it from the
    // table.
    auto tx = it->second;
    tx->on_response(msg);
  } else if (stray_response_handler_) {
    stray_response_handler_(msg);
  }
}

void Endpoint::dispatch_request(Message msg, const SocketAddress& source) {
  const std::string method = msg.method();
  if (method == "ACK") {
    // An ACK is absorbed only by an INVITE server transaction whose last status is 300 or above.
    // Any other ACK goes to the request handler with no transaction.
    auto it = server_txs_.find(transaction_key(msg, "INVITE"));
    if (it != server_txs_.end() && it->second->last_status() >= 300) {
      auto tx = it->second;
      tx->on_ack();
      return;
    }
    if (request_handler_) request_handler_(msg, source, nullptr);
    return;
  }
  const std::string key = transaction_key(msg, method);
  auto it = server_txs_.find(key);
  if (it != server_txs_.end()) {
    auto tx = it->second;
    // A request whose key is already in the table is handled as a retransmission and never reaches
    // the request handler again.
    tx->on_retransmitted_request();
    return;
  }
  auto tx = std::make_shared<ServerTransaction>(*this, std::move(msg), source);
  server_txs_[key] = tx;
  server_peak_ = std::max(server_peak_, server_txs_.size());
  if (request_handler_) {
    request_handler_(tx->request(), source, tx);
  } else {
    // With no request handler installed, every new request is answered 503.
    tx->respond(503);
  }
  tx->release_request_if_answered();
}

void Endpoint::remove_server(const std::string& key) {
  server_txs_.erase(key);
  // For example, after a peak of 2000 transactions (at least 1024), the trim runs once no more
  // than 250 remain. Resetting the peak means the next trim needs another flood.
  if (server_peak_ >= kFloodTransactions && server_txs_.size() <= server_peak_ / kDrainedFraction) {
    // The tables keep their grown bucket arrays and the allocator keeps the freed pages of
    // its thread arenas; after a flood from outside that would hold the process near its
    // peak size for good.
    server_txs_.rehash(0);
    timers_.shrink_to_fit();
    malloc_trim(0);
    server_peak_ = server_txs_.size();
  }
}

std::shared_ptr<ServerTransaction> Endpoint::find_server_transaction(const std::string& key) const {
  auto it = server_txs_.find(key);
  return it == server_txs_.end() ? nullptr : it->second;
}

std::shared_ptr<ClientTransaction> Endpoint::find_client_transaction(const std::string& key) const {
  auto it = client_txs_.find(key);
  return it == client_txs_.end() ? nullptr : it->second;
}

size_t Endpoint::active_client_transaction_count() const {
  size_t count = 0;
  // Finished transactions can still sit in the table and are not counted.
  for (const auto& [key, tx] : client_txs_) count += tx->finished() ? 0 : 1;
  return count;
}

void Endpoint::wait_for_events(int transport_fd, int timeout_ms) {
  pollfd fds[2] = {{transport_fd, POLLIN, 0}, {wakeup_fd_, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  // Reading the eventfd resets its counter so the next poll can block again. Transport readiness
  // is left for process_events to consume.
  if (ready > 0 && (fds[1].revents & POLLIN)) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeup_fd_, &count, sizeof count);
  }
}

void Endpoint::wake() {
  const uint64_t one = 1;
  // Adds one to the eventfd counter, which makes the transport loop's poll return.
  [[maybe_unused]] const ssize_t put = write(wakeup_fd_, &one, sizeof one);
}

void Endpoint::process_events() {
  char buffer[kMaxPacket + 1];
  // The round ends after 64 datagrams, when the transport closes, or when receive returns nothing
  // or an error. Resolver results and timers run after the reads in every case.
  for (int i = 0; i < kMaxDatagramsPerRound && transport_.is_open(); ++i) {
    SocketAddress source;
    const long got = transport_.receive(buffer, kMaxPacket, &source);
    if (got <= 0) break;
    on_datagram(buffer, static_cast<size_t>(got), source);
  }
  resolver_->deliver();
  timers_.run_due();
}

}  // namespace tvx::sip
