/*
 * Parses tvx_agent's command line into AgentOptions. Each option except --no-audio takes the
 * following argument as its value. An unknown option, a missing value or a value that fails its
 * check prints the usage and yields nullopt.
 */
#include "tools/tvx_agent/options.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tvx::tools {
namespace {

void usage() {
  std::fprintf(stderr,
               "usage: tvx_agent [--sip-port N] [--rtp-port N] [--log-level N] [--log-file PATH]\n"
               "                 [--console-level N] [--codec ID=PRIORITY]... [--auto-answer CODE[,CODE...]]\n"
               "                 [--no-audio]\n"
               "Reads commands on stdin, one a line:\n"
               "  register <id> <reg_uri> <user> <password> <timeout>   local <id> [user password]   unregister <acc>\n"
               "  accinfo <acc>\n"
               "  call <uri> [acc]   answer <code> [call]   hangup [call] [code]   hangupall\n"
               "  dtmf <digits> [call]   info [call]   quit\n"
               "Prints events on stdout, one a line: READY, REG <acc> <status>, INCOMING <call> <acc>,\n"
               "STATE <call> <state> <last_status>, MEDIA <call> <status>, and one answer per command.\n");
}

// Accepts only a whole decimal string within [low, high]. So "", "12abc" and "70000" for a port
// range all fail and leave *value untouched.
bool parse_number(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

}  // namespace

std::optional<AgentOptions> parse_agent_options(int argc, char** argv) {
  AgentOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long number = 0;
    bool ok = true;
    if (arg == "--no-audio") {
      options.connect_audio = false;
      continue;
    }
    // Checked before the option is recognized, so an unknown option in last place also gets the
    // usage.
    if (value == nullptr) {
      usage();
      return std::nullopt;
    }
    // The value is consumed here, before dispatch, so each branch reads it from value.
    ++i;
    if (arg == "--sip-port") {
      ok = parse_number(value, 0, 65535, &number);
      options.sip_port = static_cast<uint16_t>(number);
    } else if (arg == "--rtp-port") {
      ok = parse_number(value, 0, 65535, &number);
      options.rtp_port = static_cast<uint16_t>(number);
    } else if (arg == "--log-level") {
      ok = parse_number(value, 0, 6, &number);
      options.log_level = static_cast<int>(number);
    } else if (arg == "--console-level") {
      ok = parse_number(value, -1, 6, &number);
      options.console_level = static_cast<int>(number);
    } else if (arg == "--log-file") {
      options.log_file = value;
    } else if (arg == "--codec") {
      std::string setting = value;  // "<codec id>=<priority>"
      size_t eq = setting.find('=');
      // Splits at the first '='. The codec id must be non-empty and the priority 0..255. For
      // example, "id=128" gives ("id", 128), while "=5" and "id=256" are rejected.
      ok = eq != std::string::npos && eq > 0 && parse_number(setting.c_str() + eq + 1, 0, 255, &number);
      if (ok) options.codec_priorities.emplace_back(setting.substr(0, eq), static_cast<uint8_t>(number));
    } else if (arg == "--auto-answer") {
      std::stringstream codes(value);
      std::string code;
      // Codes are separated by commas and must each lie in 100..699. Parsing stops at the first
      // bad code, for example "180,abc", which then fails the whole parse.
      while (ok && std::getline(codes, code, ',')) {
        ok = parse_number(code.c_str(), 100, 699, &number);
        options.auto_answer.push_back(static_cast<unsigned>(number));
      }
    } else {
      ok = false;
    }
    if (!ok) {
      usage();
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace tvx::tools
