#pragma once
// What the tests with real peers share: where the programs are, free ports, a scratch
// folder, a raw UDP socket, the cipher's wire form, and our agent as a child process.
#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/child_process.h"

namespace tvx::peers {

// Paths found when the build was configured; empty when the program is missing.
std::string sipp_path();
std::string kamailio_path();
std::string baresip_path();
std::string agent_path();
std::string relay_path();
std::string scenario_path(const std::string& name);  // a file of tests/peers/scenarios, or an absolute path
std::string peers_source_path(const std::string& name);  // a file of tests/peers

// The file's text with every "@NAME@" replaced by its value.
std::string fill_template(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values);

// A reason to skip when the program is missing, else empty.
std::string missing(const std::string& what, const std::string& path);

// A UDP port on 127.0.0.1 that nothing is bound to; with count > 1, the first of that many
// consecutive free ports.
uint16_t free_udp_port(int count = 1);

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// A UDP socket bound to 127.0.0.1 on a free port.
class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  uint16_t port() const { return port_; }
  void send_to(const std::string& bytes, uint16_t port) const;
  void send_to(const std::string& bytes, const sockaddr_in& to) const;
  struct Datagram {
    std::string bytes;
    sockaddr_in from{};
  };
  std::optional<Datagram> receive(Millis timeout) const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// The cipher table of this test process: the built-in entry and one c1 entry, index 5
// (kC1Index, key kC1Key), loaded once. Agents that should know the same entry get
// cipher_conf_text() as "./zavuvu_crypto.conf" in their working folder.
constexpr int32_t kC1Index = 5;
constexpr int32_t kUnknownIndex = 9;
inline constexpr const char* kC1Key = "k3y0fTarnv0xPeers";
std::string cipher_conf_text();
void init_cipher_once();
std::string encipher(const std::string& text, int32_t security_index);
bool has_marker(const std::string& bytes);
std::optional<std::string> decipher(const std::string& bytes);  // nullopt: unknown index
int32_t security_index_of(const std::string& wire);

// Our stack, run as tools/tvx_agent.
class Agent {
 public:
  // Starts the agent on the given ports and waits for READY; false (with the output in
  // describe()) when it does not come up.
  bool start(uint16_t sip_port, uint16_t rtp_port, const std::vector<std::string>& extra_args = {},
             const std::string& working_dir = {});
  // Sends one command and waits for its answer line (one that starts with answer_prefix).
  std::optional<std::string> command(const std::string& line, const std::string& answer_prefix, Millis timeout = 5000ms);
  std::optional<std::string> wait_for(const std::string& pattern, Millis timeout) {
    return process_->wait_for_line(pattern, timeout);
  }
  // Sends "quit" and waits for a clean exit; true when it exited with 0.
  bool quit(Millis timeout = 10000ms);
  uint16_t sip_port() const { return sip_port_; }
  // Forgets a start that failed, so that start() can run again.
  void restart_cleanly();
  std::string describe() { return process_->describe(); }
  ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_ = std::make_unique<ChildProcess>();
  uint16_t sip_port_ = 0;
};

// The number of the last field of a line such as "ACC 0 0" or "CALL 1 0".
std::optional<int> field(const std::optional<std::string>& line, size_t index);

}  // namespace tvx::peers
