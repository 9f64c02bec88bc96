/*
 * Shared helpers for the peer tests: build-time program paths, template filling, a randomized
 * free-port search, a self-removing temporary folder, a loopback UDP socket with a poll timeout,
 * sipcrypto wrappers that each load this process's cipher table on first use, and Agent, which
 * drives the agent program through ChildProcess by writing commands and waiting for answer lines.
 */
#include "tests/peers/peer_env.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "sipcrypto/sip_crypto.h"

namespace tvx::peers {
namespace {

std::string executable_or_empty(const char* path) {
  // A null, empty or non-executable path gives the empty string that missing() turns into a skip
  // reason.
  if (path == nullptr || *path == '\0') return {};
  return ::access(path, X_OK) == 0 ? std::string(path) : std::string();
}

// True when port is free for UDP and TCP on 127.0.0.1 (some peers listen on both).
bool port_is_free(uint16_t port) {
  // Both protocols must bind, and a failed socket() counts as taken; the sockets close at once, so
  // another process can still take the port afterwards.
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string sipp_path() { return executable_or_empty(TVX_SIPP); }
std::string kamailio_path() { return executable_or_empty(TVX_KAMAILIO); }
std::string baresip_path() { return executable_or_empty(TVX_BARESIP); }
std::string agent_path() { return executable_or_empty(TVX_AGENT); }
std::string relay_path() { return executable_or_empty(TVX_RELAY); }
std::string scenario_path(const std::string& name) {
  if (name.starts_with('/')) return name;  // a scenario of another test folder
  return std::string(TVX_SCENARIO_DIR) + "/" + name;
}

std::string peers_source_path(const std::string& name) { return std::string(TVX_PEERS_SOURCE_DIR) + "/" + name; }

std::string fill_template(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
  std::ostringstream content;
  content << std::ifstream(path).rdbuf();
  std::string text = content.str();
  for (const auto& [name, value] : values) {
    std::string placeholder = "@" + name + "@";
    // Each pass searches from the start again, so every occurrence is replaced; with {"PORT",
    // "5062"} each "@PORT@" becomes "5062". Names not in values stay as written.
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string missing(const std::string& what, const std::string& path) {
  return path.empty() ? what + " is not available on this machine" : std::string();
}

uint16_t free_udp_port(int count) {
  // Ephemeral ports are handed out by the kernel to other tests' clients; pick from below
  // that range at random so that tests running in parallel rarely meet.
  static std::mutex mutex;
  // Shared by all threads under the mutex and seeded with the PID mixed with random_device, so
  // parallel test processes draw different sequences.
  static std::mt19937 random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
  std::lock_guard lock(mutex);
  // The top is 32000 - count; with count 3, first is at most 31997 and the run ends at 31999.
  std::uniform_int_distribution<int> pick(20000, 32000 - count);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint16_t first = static_cast<uint16_t>(pick(random));
    bool all_free = true;
    for (int i = 0; i < count && all_free; ++i) all_free = port_is_free(static_cast<uint16_t>(first + i));
    if (all_free) return first;
  }
  // Zero after 1000 draws without a fully free run.
  return 0;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tvx-peers-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

UdpSocket::UdpSocket() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpSocket::send_to(const std::string& bytes, uint16_t port) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  send_to(bytes, to);
}

void UdpSocket::send_to(const std::string& bytes, const sockaddr_in& to) const {
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::optional<UdpSocket::Datagram> UdpSocket::receive(Millis timeout) const {
  pollfd fd{fd_, POLLIN, 0};
  // A timeout or poll error gives nullopt; 65536 bytes holds any UDP payload, and the string is
  // then shrunk to what arrived.
  if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  Datagram datagram;
  datagram.bytes.resize(65536);
  socklen_t length = sizeof datagram.from;
  ssize_t got = ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                           reinterpret_cast<sockaddr*>(&datagram.from), &length);
  if (got < 0) return std::nullopt;
  datagram.bytes.resize(static_cast<size_t>(got));
  return datagram;
}

std::string cipher_conf_text() { return "# entries of the peers tests\n" + std::to_string(kC1Index) + " c1 " + kC1Key + "\n"; }

void init_cipher_once() {
  static std::once_flag once;
  // The conf file exists only while sip_crypto_init runs: the scratch folder is removed when the
  // lambda ends.
  std::call_once(once, [] {
    ScratchDir dir;
    auto conf = dir.write("zavuvu_crypto.conf", cipher_conf_text());
    sipcrypto::sip_crypto_init(conf.c_str());
  });
}

std::string encipher(const std::string& text, int32_t security_index) {
  init_cipher_once();
  // sip_crypto_encrypt gets a writable copy of the text and room for the text plus kHeaderLength
  // and one byte; failure gives an empty string.
  std::string buffer = text;
  std::string wire(text.size() + sipcrypto::kHeaderLength + 1, '\0');
  int32_t length = static_cast<int32_t>(text.size());
  int32_t wire_length = 0;
  if (sipcrypto::sip_crypto_encrypt(wire.data(), &wire_length, buffer.data(), length, security_index) != 0) return {};
  wire.resize(static_cast<size_t>(wire_length));
  return wire;
}

bool has_marker(const std::string& bytes) {
  init_cipher_once();
  return sipcrypto::sip_crypto_has_marker(bytes.c_str()) == 1;
}

std::optional<std::string> decipher(const std::string& bytes) {
  init_cipher_once();
  std::string buffer = bytes;
  std::string plain(bytes.size() + 1, '\0');
  int32_t length = static_cast<int32_t>(bytes.size());
  int32_t plain_length = 0;
  if (sipcrypto::sip_crypto_decrypt(plain.data(), &plain_length, buffer.data(), length) != 0) return std::nullopt;
  plain.resize(static_cast<size_t>(plain_length));
  return plain;
}

int32_t security_index_of(const std::string& wire) {
  if (wire.size() < static_cast<size_t>(sipcrypto::kHeaderLength)) return -1;
  uint32_t value = 0;
  // Reads bytes 10 to 13 as a big-endian number; input shorter than kHeaderLength gives -1.
  for (size_t i = 10; i < 14; ++i) value = (value << 8) | static_cast<uint8_t>(wire[i]);
  return static_cast<int32_t>(value);
}

bool Agent::start(uint16_t sip_port, uint16_t rtp_port, const std::vector<std::string>& extra_args,
                  const std::string& working_dir) {
  sip_port_ = sip_port;
  std::vector<std::string> argv{agent_path(), "--sip-port", std::to_string(sip_port), "--rtp-port",
                                std::to_string(rtp_port), "--log-level", "5", "--console-level", "5"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  ChildOptions options;
  options.working_dir = working_dir;
  if (!process_->start(argv, options)) return false;
  // The first READY or FAILED line decides; a timeout after 10 s or an early end of output gives
  // the empty string and so false.
  return process_->wait_for_line("^(READY|FAILED)", 10000ms).value_or("").starts_with("READY");
}

std::optional<std::string> Agent::command(const std::string& line, const std::string& answer_prefix, Millis timeout) {
  if (!process_->send_line(line)) return std::nullopt;
  // answer_prefix is used as regex text, and an ERR line also ends the wait; prefix CALL takes
  // "CALL 1 0" or an ERR line, whichever comes first.
  return process_->wait_for_line("^(" + answer_prefix + "|ERR) ", timeout);
}

// The old ChildProcess is destroyed, which stops its child, and a fresh one takes its place.
void Agent::restart_cleanly() { process_ = std::make_unique<ChildProcess>(); }

bool Agent::quit(Millis timeout) {
  process_->send_line("quit");
  auto code = process_->wait_exit(timeout);
  if (!code) process_->stop();
  // After the timeout the child is stopped; nullopt compares unequal to 0, so a timeout gives
  // false.
  return code == 0;
}

std::optional<int> field(const std::optional<std::string>& line, size_t index) {
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  std::string word;
  // Words are counted from 0; for "CALL 1 0" index 1 gives 1 and index 2 gives 0. A word that is
  // not wholly a number, or too few words, gives nullopt.
  for (size_t i = 0; in >> word; ++i) {
    if (i == index) {
      char* end = nullptr;
      long value = std::strtol(word.c_str(), &end, 10);
      if (end == word.c_str() || *end != '\0') return std::nullopt;
      return static_cast<int>(value);
    }
  }
  return std::nullopt;
}

}  // namespace tvx::peers
