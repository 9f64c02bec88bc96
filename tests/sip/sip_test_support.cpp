/*
 * Provides the helpers the SIP tests share. RawPeer is a loopback UDP socket that plays the remote
 * party: it sends raw text, reads datagrams, skips bare CRLF keep-alives and deciphers datagrams
 * that carry the sipcrypto marker. Free functions split SIP text into lines, headers and
 * parameters and build a response by copying a request's dialog headers. UaHarness runs the user
 * agent through create, init, UDP transport, media transports and start. It records every callback
 * into a mutex-guarded event list that tests block on through a condition variable.
 */
#include "tests/sip/sip_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "sipcrypto/sip_crypto.h"
#include "sipstack/sipstack.h"
#include "stack/sip/hooks.h"
#include "stack/ua/ua_state.h"

namespace tvx::sip::testing {

namespace {

// The peer's side of the cipher needs the marker and entry 0 even when the stack under
// test runs without the cipher.
void ensure_cipher_ready() {
  // call_once initialises the cipher once per process, however many peers and harnesses are built,
  // even from several threads.
  static std::once_flag once;
  std::call_once(once, [] { sipcrypto::sip_crypto_init(nullptr); });
}

}  // namespace

RawPeer::RawPeer() {
  ensure_cipher_ready();
  // Binding port 0 on loopback lets the kernel pick a free port; getsockname then reads back the
  // port actually assigned.
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

RawPeer::~RawPeer() { close(fd_); }

void RawPeer::set_receive_buffer(int bytes) { setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

void RawPeer::send(const std::string& bytes, uint16_t to_port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(to_port);
  // The datagram always goes to loopback from this socket, so replies come back to port_.
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

std::optional<Datagram> RawPeer::receive(std::chrono::milliseconds timeout) {
  pollfd pfd{fd_, POLLIN, 0};
  // poll returns 0 on timeout and a negative value on error; both give nullopt.
  if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  // A UDP datagram longer than 8192 bytes is cut to the buffer size by recvfrom.
  char buffer[8192];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (got < 0) return std::nullopt;
  return Datagram{std::string(buffer, static_cast<size_t>(got)), ntohs(from.sin_port)};
}

std::optional<std::string> RawPeer::receive_sip(std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so skipped keep-alives do not stretch the total wait; each receive
  // gets only the time left.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto datagram = receive(left);
    if (!datagram) return std::nullopt;
    if (datagram->bytes == "\r\n") continue;
    // decipher returns "" on failure, so a marked datagram that cannot be deciphered comes back as
    // an empty string rather than nullopt.
    return has_marker(datagram->bytes) ? decipher(datagram->bytes) : datagram->bytes;
  }
}

// Non-matching messages are discarded, and all retries share one deadline. The prefix is compared
// only at the start of the message, for example "REGISTER " against the request line.
std::optional<std::string> RawPeer::expect(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto msg = receive_sip(left);
    if (!msg) return std::nullopt;
    if (msg->rfind(prefix, 0) == 0) return msg;
  }
}

bool has_marker(const std::string& bytes) { return sipcrypto::sip_crypto_has_marker(bytes.c_str()) == 1; }

std::string decipher(const std::string& wire) {
  // The copy gets a trailing NUL because decryption works in place on a C buffer. The plain text
  // is then cut to length as it stands after the call.
  std::vector<char> buffer(wire.begin(), wire.end());
  buffer.push_back('\0');
  int32_t length = static_cast<int32_t>(wire.size());
  if (sipcrypto::sip_crypto_decrypt(nullptr, nullptr, buffer.data(), length) != 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string encipher(const std::string& plain, int32_t security_index) {
  // The buffer holds the plain text plus 16 zero bytes, and the result is cut to length after the
  // call. A nonzero return gives an empty string.
  std::vector<char> buffer(plain.size() + 16, '\0');
  std::memcpy(buffer.data(), plain.data(), plain.size());
  int32_t length = static_cast<int32_t>(plain.size());
  if (sipcrypto::sip_crypto_encrypt(nullptr, nullptr, buffer.data(), length, security_index) != 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

namespace {

// Returns the start line and the header lines, stopping at the first empty line so the body is
// never split. A last line without CRLF is still included.
std::vector<std::string> lines_of(const std::string& msg) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < msg.size()) {
    size_t end = msg.find("\r\n", pos);
    if (end == std::string::npos) end = msg.size();
    if (end == pos) break;  // end of headers
    lines.push_back(msg.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool same_name(const std::string& a, const std::string& b) {
  // Equal length is required first, so "To" never matches a longer name that starts with it; the
  // comparison ignores case.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// Without any CRLF, find gives npos and the whole message is returned.
std::string first_line(const std::string& msg) { return msg.substr(0, msg.find("\r\n")); }

std::vector<std::string> headers(const std::string& msg, const std::string& name) {
  std::vector<std::string> values;
  const auto lines = lines_of(msg);
  // Starts at 1 to skip the start line. Repeated headers, such as two Vias, are returned in
  // message order. Trailing spaces of the name and leading spaces of the value are trimmed.
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string key = lines[i].substr(0, colon);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (!same_name(key, name)) continue;
    std::string value = lines[i].substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    values.push_back(value);
  }
  return values;
}

std::string header(const std::string& msg, const std::string& name) {
  auto values = headers(msg, name);
  return values.empty() ? std::string() : values.front();
}

std::string body(const std::string& msg) {
  const size_t end = msg.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : msg.substr(end + 4);
}

std::string param(const std::string& value, const std::string& name) {
  size_t pos = 0;
  while ((pos = value.find(name + "=", pos)) != std::string::npos) {
    // A match counts only at the start or after ';', ' ' or ','. In `cnonce="x", nonce="y"`,
    // searching for nonce first hits inside cnonce, is skipped, and then returns y.
    const bool starts = pos == 0 || value[pos - 1] == ';' || value[pos - 1] == ' ' || value[pos - 1] == ',';
    if (!starts) {
      pos += name.size();
      continue;
    }
    pos += name.size() + 1;
    if (pos < value.size() && value[pos] == '"') {
      const size_t close = value.find('"', pos + 1);
      // Without a closing quote, the oversized count makes substr return the rest of the value.
      return value.substr(pos + 1, close - pos - 1);
    }
    // An unquoted value ends at the first ';', ',', '>', space or CR, or at the end of the text.
    const size_t end = value.find_first_of(";,> \r", pos);
    return value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
  return {};
}

std::string response_to(const std::string& request, int code, const std::string& reason, const std::string& to_tag,
                        const std::string& extra_headers, const std::string& body_text) {
  std::string out = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n";
  for (const auto& via : headers(request, "Via")) out += "Via: " + via + "\r\n";
  out += "From: " + header(request, "From") + "\r\n";
  std::string to = header(request, "To");
  // The tag is added only when one is given and To lacks one, so a response to a request that
  // already has a To tag keeps it.
  if (!to_tag.empty() && param(to, "tag").empty()) to += ";tag=" + to_tag;
  out += "To: " + to + "\r\n";
  out += "Call-ID: " + header(request, "Call-ID") + "\r\n";
  out += "CSeq: " + header(request, "CSeq") + "\r\n";
  out += extra_headers;
  // Content-Type is written only with a body, while Content-Length is always written, as 0 when
  // empty.
  if (!body_text.empty()) out += "Content-Type: application/sdp\r\n";
  out += "Content-Length: " + std::to_string(body_text.size()) + "\r\n\r\n" + body_text;
  return out;
}

std::string simple_sdp(uint16_t rtp_port) {
  return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=peer\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
         "m=audio " +
         std::to_string(rtp_port) +
         " RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
         "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=sendrecv\r\n";
}

uint16_t free_port_range(unsigned count) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    // The base is even and lies between 20000 and 49998 (20000 plus twice a value below 15000).
    const uint16_t base = static_cast<uint16_t>(20000 + 2 * (random() % 15000));
    bool free = true;
    std::vector<int> fds;
    // Binds count consecutive ports on any address and stops at the first failure. All sockets are
    // closed again, so the range is only known to be free at that moment.
    for (unsigned i = 0; i < count && free; ++i) {
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(base + i));
      free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      fds.push_back(fd);
    }
    for (int fd : fds) close(fd);
    if (free) return base;
  }
  // Returns 0 when none of 200 random bases gives a fully free range.
  return 0;
}

UaHarness::UaHarness(Options options) : options_(std::move(options)) {
  ensure_cipher_ready();
  // Hooks from an earlier harness are cleared, and the cipher is installed only on request, before
  // the stack is created.
  sip::hooks::clear();
  if (options_.with_cipher) sipstack::install();
  status_ = ua::create();
  // Each failing step stores its status and returns early; tests check it through status().
  if (status_ != 0) return;
  ua::Config cfg;
  cfg.cb.on_reg_state = [this](int acc_id) {
    ua::AccountInfo info;
    ua::acc_get_info(acc_id, &info);
    // The test's own callback first: the recorded event wakes the test, which may then
    // read what that callback wrote.
    if (options_.on_reg_state) options_.on_reg_state(acc_id, info);
    record({Event::Kind::RegState, acc_id, info.status, {}, {}, std::this_thread::get_id()});
  };
  cfg.cb.on_incoming_call = [this](int acc_id, int call_id) {
    // For incoming calls the event's id is the call and its status field holds the account id.
    record({Event::Kind::IncomingCall, call_id, acc_id, {}, {}, std::this_thread::get_id()});
    if (options_.on_incoming) options_.on_incoming(acc_id, call_id);
  };
  cfg.cb.on_call_state = [this](int call_id) {
    ua::CallInfo info;
    ua::call_get_info(call_id, &info);
    record({Event::Kind::CallState, call_id, info.last_status, info.state, info.media_status, std::this_thread::get_id()});
    if (options_.on_call_state) options_.on_call_state(call_id, info);
  };
  cfg.cb.on_call_media_state = [this](int call_id) {
    ua::CallInfo info;
    ua::call_get_info(call_id, &info);
    record({Event::Kind::MediaState, call_id, info.last_status, info.state, info.media_status, std::this_thread::get_id()});
  };
  ua::LoggingConfig log_cfg;
  log_cfg.level = 5;
  // TVX_TEST_LOG=1 shows the stack's log while debugging a test.
  log_cfg.console_level = std::getenv("TVX_TEST_LOG") ? 6 : -1;
  ua::MediaConfig media_cfg;
  media_cfg.no_vad = true;
  if ((status_ = ua::init(cfg, log_cfg, media_cfg)) != 0) return;
  ua::TransportConfig sip_cfg;
  // Port 0 lets the transport choose a port; the port actually bound is read back from the core.
  sip_cfg.port = 0;
  if ((status_ = ua::transport_create_udp(sip_cfg, nullptr)) != 0) return;
  {
    // The core is read under the API mutex, which guards its state against the worker thread.
    std::lock_guard lock(ua::detail::api_mutex());
    sip_port_ = ua::detail::core()->sip->local_port();
  }
  ua::TransportConfig rtp_cfg;
  // Two ports per call give RTP and RTCP pairs starting at an even base.
  rtp_cfg.port = free_port_range(2 * ua::kMaxCalls);
  if ((status_ = ua::media_transports_create(rtp_cfg)) != 0) return;
  status_ = ua::start();
}

UaHarness::~UaHarness() {
  // Hooks are cleared after destroy so the next harness in the process starts without this one's
  // cipher.
  ua::destroy();
  sip::hooks::clear();
}

void UaHarness::set_timers(std::chrono::milliseconds t1, std::chrono::milliseconds t2, std::chrono::milliseconds t4) {
  std::lock_guard lock(ua::detail::api_mutex());
  auto& values = ua::detail::core()->sip->timer_values();
  values.t1 = t1;
  values.t2 = t2;
  values.t4 = t4;
}

void UaHarness::record(Event event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  // notify_all wakes every wait_for caller so each can rescan the list.
  changed_.notify_all();
}

std::vector<Event> UaHarness::events() {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can read it without holding the lock.
  return events_;
}

std::optional<Event> UaHarness::wait_for(const std::function<bool(const Event&)>& pred,
                                         std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<Event> found;
  // The predicate rescans the whole list from its start on each wake-up. It therefore returns the
  // earliest matching event ever recorded, even one recorded before the call; on timeout the
  // result stays empty.
  changed_.wait_for(lock, timeout, [&] {
    for (const Event& e : events_) {
      if (pred(e)) {
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<Event> UaHarness::wait_call_state(int call_id, ua::CallState state, std::chrono::milliseconds timeout) {
  return wait_for(
      [&](const Event& e) { return e.kind == Event::Kind::CallState && e.id == call_id && e.state == state; },
      timeout);
}

std::optional<Event> UaHarness::wait_reg(int acc_id, std::chrono::milliseconds timeout) {
  return wait_for([&](const Event& e) { return e.kind == Event::Kind::RegState && e.id == acc_id; }, timeout);
}

base::status_t UaHarness::add_account(const std::string& user, uint16_t registrar_port, const std::string& password,
                                      unsigned expires, int* acc_id) {
  ua::AccountConfig acc;
  // The account id and reg_uri are the same URI, naming the loopback host and the registrar's
  // port, with one credential for the same user.
  acc.id = "sip:" + user + "@127.0.0.1:" + std::to_string(registrar_port);
  acc.reg_uri = acc.id;
  acc.reg_timeout = expires;
  ua::Credential cred;
  cred.username = user;
  cred.data = password;
  acc.cred_info.push_back(cred);
  return ua::acc_add(acc, false, acc_id);
}

int UaHarness::add_local_account(const std::string& user) {
  ua::AccountConfig acc;
  acc.id = "sip:" + user + "@127.0.0.1";
  int id = -1;
  // acc_add's status is ignored; the result stays -1 if no id was written.
  ua::acc_add(acc, true, &id);
  return id;
}

}  // namespace tvx::sip::testing
