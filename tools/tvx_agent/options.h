#pragma once
// Command-line options of tvx_agent.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvx::tools {

struct AgentOptions {
  uint16_t sip_port = 5060;
  uint16_t rtp_port = 4000;
  int log_level = 3;
  std::string log_file;  // empty: no log file
  int console_level = -1;  // stack log lines on stderr up to this level; -1: none
  std::vector<std::pair<std::string, uint8_t>> codec_priorities;  // applied in order
  std::vector<unsigned> auto_answer;  // codes answered to every incoming call, in order
  bool connect_audio = true;           // join an active call to conference slot 0
};

// nullopt after printing the usage text (to stderr) for a bad command line.
std::optional<AgentOptions> parse_agent_options(int argc, char** argv);

}  // namespace tvx::tools
