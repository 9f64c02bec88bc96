/*
 * Implements the agent. start_stack installs the optional modules, creates and initializes the
 * stack with callbacks bound to this object, opens a UDP SIP transport and the media transports,
 * and starts the stack. run() polls stdin, an eventfd and a signalfd on the main thread, splitting
 * stdin into lines for handle_command and running posted actions when the eventfd fires. Callbacks
 * print their report lines under print_mutex_ and queue follow-up work with post. current_call_ is
 * an atomic shared by callbacks and commands, and holds the call that commands fall back to when
 * given no call id.
 */
#include "tools/tvx_agent/agent.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#if defined(HAVE_TVX_SIPSTACK)
#include "sipstack/sipstack.h"
#endif
#if defined(HAVE_TVX_SDP_RULES)
#include "media/sdp_rules.h"
#endif
#if defined(HAVE_TVX_RED)
#include "media/red_install.h"
#endif

namespace tvx::tools {
namespace {

// The sender name passed to ua::perror for every failure in start_stack.
constexpr const char* kSender = "tvx_agent";

// Supplies the name printed after the numeric state in STATE lines; a value outside these cases
// prints "?".
const char* state_name(ua::CallState state) {
  switch (state) {
    case ua::CallState::Null: return "NULL";
    case ua::CallState::Calling: return "CALLING";
    case ua::CallState::Incoming: return "INCOMING";
    case ua::CallState::Early: return "EARLY";
    case ua::CallState::Connecting: return "CONNECTING";
    case ua::CallState::Confirmed: return "CONFIRMED";
    case ua::CallState::Disconnected: return "DISCONNECTED";
  }
  return "?";
}

// Splits on any whitespace; a blank or all-space line yields no words, which handle_command
// ignores.
std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A number argument, or fallback when it is absent; nullopt when present but not a number.
std::optional<long> number_arg(const std::vector<std::string>& words, size_t index, long fallback) {
  // Take words {"answer", "486"}. Index 2 gives the fallback, "12x" gives nullopt and "-1" gives
  // -1. The fallback is returned as is, even when it is ua::kInvalidId.
  if (index >= words.size()) return fallback;
  char* end = nullptr;
  long value = std::strtol(words[index].c_str(), &end, 10);
  if (end == words[index].c_str() || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

Agent::Agent(AgentOptions options) : options_(std::move(options)) {
  // If eventfd fails, wake_fd_ stays negative and run() returns 1 before starting the stack.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Agent::~Agent() {
  // The is_created check covers an Agent whose run() was never called or returned before
  // ua::create.
  if (ua::is_created()) ua::destroy();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void Agent::print(const std::string& line) {
  // The lock keeps lines printed from stack threads and from the main thread from interleaving.
  // The flush makes each line visible to a reading process at once.
  std::lock_guard lock(print_mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Queues an action under the lock, then adds 1 to the eventfd. Several posts before the main loop
// wakes leave one readable event, and run_posted then runs them all.
void Agent::post(std::function<void()> action) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(action));
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
}

void Agent::run_posted() {
  uint64_t count = 0;
  // Reading resets the eventfd counter. Actions posted after this read raise it again, so none is
  // left without a wake-up.
  [[maybe_unused]] ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lock(posted_mutex_);
      // The lock is released before each action runs, so an action may itself call post without
      // deadlocking.
      if (posted_.empty()) return;
      action = std::move(posted_.front());
      posted_.pop_front();
    }
    action();
  }
}

void Agent::on_incoming_call(int acc_id, int call_id) {
  // Set before printing, so an "answer" command sent in reply to the INCOMING line finds this call
  // without a call id.
  current_call_ = call_id;
  print("INCOMING " + std::to_string(call_id) + " " + std::to_string(acc_id));
  if (options_.auto_answer.empty()) return;
  // Answering is posted to the main thread rather than done inside the callback. The codes are
  // sent in order, so "--auto-answer 180,200" sends 180 then 200, stopping at the first failing
  // status.
  post([this, call_id] {
    for (unsigned code : options_.auto_answer) {
      base::status_t status = ua::call_answer(call_id, code);
      if (status != base::kSuccess) {
        print("ERR answer " + std::to_string(status));
        return;
      }
    }
  });
}

void Agent::on_call_state(int call_id) {
  ua::CallInfo info;
  if (ua::call_get_info(call_id, &info) != base::kSuccess) return;
  print("STATE " + std::to_string(call_id) + " " + std::to_string(static_cast<int>(info.state)) + " " +
        std::to_string(info.last_status) + " " + state_name(info.state));
  if (info.state == ua::CallState::Disconnected) {
    int expected = call_id;
    // Clears current_call_ only if it still names this call, so the end of an older call does not
    // clear a newer one.
    current_call_.compare_exchange_strong(expected, ua::kInvalidId);
  }
}

void Agent::on_call_media_state(int call_id) {
  ua::CallInfo info;
  if (ua::call_get_info(call_id, &info) != base::kSuccess) return;
  print("MEDIA " + std::to_string(call_id) + " " + std::to_string(static_cast<int>(info.media_status)));
  // Connects the call's conference slot to slot 0 in both directions, only with --no-audio absent,
  // media Active and a valid slot.
  if (options_.connect_audio && info.media_status == ua::MediaStatus::Active && info.conf_slot >= 0) {
    ua::conf_connect(info.conf_slot, 0);
    ua::conf_connect(0, info.conf_slot);
  }
}

void Agent::on_reg_state(int acc_id) {
  ua::AccountInfo info;
  if (ua::acc_get_info(acc_id, &info) != base::kSuccess) return;
  print("REG " + std::to_string(acc_id) + " " + std::to_string(info.status));
}

// Modules are installed before ua::create. Each failing step reports through perror and returns
// its status, so run() prints FAILED. Codec priorities are set only after start, and their results
// are not checked.
base::status_t Agent::start_stack() {
#if defined(HAVE_TVX_SIPSTACK)
  sipstack::install();
#endif
#if defined(HAVE_TVX_SDP_RULES)
  sdp_rules::install();
#endif
#if defined(HAVE_TVX_RED)
  red::install();
#endif
  base::status_t status = ua::create();
  if (status != base::kSuccess) {
    ua::perror(kSender, "create", status);
    return status;
  }
  ua::Config config;
  config.cb.on_incoming_call = [this](int acc_id, int call_id) { on_incoming_call(acc_id, call_id); };
  config.cb.on_call_state = [this](int call_id) { on_call_state(call_id); };
  config.cb.on_call_media_state = [this](int call_id) { on_call_media_state(call_id); };
  config.cb.on_reg_state = [this](int acc_id) { on_reg_state(acc_id); };
  ua::LoggingConfig log_config;
  log_config.level = options_.log_level;
  log_config.log_filename = options_.log_file;
  log_config.console_level = options_.console_level;
  status = ua::init(config, log_config, ua::MediaConfig{});
  if (status != base::kSuccess) {
    ua::perror(kSender, "init", status);
    return status;
  }
  ua::TransportConfig sip;
  sip.port = options_.sip_port;
  int transport_id = ua::kInvalidId;
  status = ua::transport_create_udp(sip, &transport_id);
  if (status != base::kSuccess) {
    ua::perror(kSender, "SIP transport", status);
    return status;
  }
  ua::TransportConfig rtp;
  rtp.port = options_.rtp_port;
  status = ua::media_transports_create(rtp);
  if (status != base::kSuccess) {
    ua::perror(kSender, "RTP transports", status);
    return status;
  }
  status = ua::start();
  if (status != base::kSuccess) {
    ua::perror(kSender, "start", status);
    return status;
  }
  for (const auto& [codec, priority] : options_.codec_priorities) ua::codec_set_priority(codec, priority);
  return base::kSuccess;
}

// Returns false only for "quit"; every other line, including bad or unknown ones, prints one
// answer line and returns true.
bool Agent::handle_command(const std::string& line) {
  std::vector<std::string> words = split_words(line);
  if (words.empty()) return true;
  const std::string& command = words[0];
  auto result = [&](base::status_t status) { print("OK " + command + " " + std::to_string(status)); };
  auto bad = [&] { print("ERR " + command + " bad arguments"); };
  // Read once, so every fallback within one command uses the same call.
  int current = current_call_;

  if (command == "quit") return false;
  // Adds an account with one credential when user and password are given; prints its id.
  auto add_account = [&](ua::AccountConfig account, size_t credential_at) {
    // A credential is added only when both user and password words are present. For register these
    // are words 3 and 4, for local words 2 and 3. With one word missing, the account gets no
    // credential.
    if (words.size() >= credential_at + 2) {
      ua::Credential credential;
      credential.username = words[credential_at];
      credential.data = words[credential_at + 1];
      account.cred_info.push_back(credential);
    }
    int acc_id = ua::kInvalidId;
    base::status_t status = ua::acc_add(account, true, &acc_id);
    print("ACC " + std::to_string(acc_id) + " " + std::to_string(status));
  };
  if (command == "register") {
    // Needs at least five words: command, id, uri, user and password. The timeout at index 5
    // defaults to 300 and must be positive. For example, "register a sip:x u p" registers with
    // timeout 300.
    auto timeout = number_arg(words, 5, 300);
    if (words.size() < 5 || !timeout || *timeout <= 0) return bad(), true;
    ua::AccountConfig account;
    account.id = words[1];
    account.reg_uri = words[2];
    account.reg_timeout = static_cast<unsigned>(*timeout);
    add_account(account, 3);
  } else if (command == "local") {
    // An account that never registers: enough to place calls and to take incoming ones.
    if (words.size() < 2) return bad(), true;
    ua::AccountConfig account;
    account.id = words[1];
    add_account(account, 2);
  } else if (command == "unregister") {
    // Without an argument, -1 is passed to acc_del and its status is printed.
    auto acc = number_arg(words, 1, -1);
    if (!acc) return bad(), true;
    result(ua::acc_del(static_cast<int>(*acc)));
  } else if (command == "accinfo") {
    auto acc = number_arg(words, 1, -1);
    ua::AccountInfo info;
    if (!acc) return bad(), true;
    base::status_t status = ua::acc_get_info(static_cast<int>(*acc), &info);
    if (status != base::kSuccess) return result(status), true;
    print("ACCINFO " + std::to_string(*acc) + " " + std::to_string(info.status) + " " + std::to_string(info.expires));
  } else if (command == "call") {
    // The account defaults to 0. current_call_ changes only on success, but the CALL line is
    // printed either way.
    auto acc = number_arg(words, 2, 0);
    if (words.size() < 2 || !acc) return bad(), true;
    int call_id = ua::kInvalidId;
    base::status_t status = ua::call_make_call(static_cast<int>(*acc), words[1], 0, &call_id);
    if (status == base::kSuccess) current_call_ = call_id;
    print("CALL " + std::to_string(call_id) + " " + std::to_string(status));
  } else if (command == "answer") {
    // The code defaults to 200 and the call to the current one, so a bare "answer" accepts the
    // latest incoming call.
    auto code = number_arg(words, 1, 200);
    auto call = number_arg(words, 2, current);
    if (!code || !call) return bad(), true;
    result(ua::call_answer(static_cast<int>(*call), static_cast<unsigned>(*code)));
  } else if (command == "hangup") {
    auto call = number_arg(words, 1, current);
    // The code defaults to 0 and is handed to call_hangup as given.
    auto code = number_arg(words, 2, 0);
    if (!call || !code) return bad(), true;
    result(ua::call_hangup(static_cast<int>(*call), static_cast<unsigned>(*code)));
  } else if (command == "hangupall") {
    ua::call_hangup_all();
    result(base::kSuccess);
  } else if (command == "dtmf") {
    auto call = number_arg(words, 2, current);
    if (words.size() < 2 || !call) return bad(), true;
    result(ua::call_dial_dtmf(static_cast<int>(*call), words[1]));
  } else if (command == "info") {
    auto call = number_arg(words, 1, current);
    if (!call) return bad(), true;
    ua::CallInfo info;
    base::status_t status = ua::call_get_info(static_cast<int>(*call), &info);
    if (status != base::kSuccess) return result(status), true;
    print("INFO " + std::to_string(info.id) + " role=" + std::to_string(static_cast<int>(info.role)) +
          " state=" + std::to_string(static_cast<int>(info.state)) + " last=" + std::to_string(info.last_status) +
          " media=" + std::to_string(static_cast<int>(info.media_status)) + " slot=" + std::to_string(info.conf_slot) +
          " duration=" + std::to_string(info.connect_duration_sec) + " contact=" + info.remote_contact);
  } else {
    print("ERR " + command + " unknown command");
  }
  return true;
}

int Agent::run() {
  if (wake_fd_ < 0) return 1;
  // SIGTERM and SIGINT arrive through a descriptor; every thread the stack starts inherits
  // the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before start_stack so that every thread the stack starts inherits the mask. Both
  // signals then reach the process only through signal_fd.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  base::status_t status = start_stack();
  if (status != base::kSuccess) {
    print("FAILED " + std::to_string(status));
    if (ua::is_created()) ua::destroy();
    ::close(signal_fd);
    return 1;
  }
  print("READY " + std::to_string(options_.sip_port));

  std::array<pollfd, 3> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}, pollfd{signal_fd, POLLIN, 0}};
  std::string pending;
  bool running = true;
  while (running) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    // A signal ends the loop before stdin or posted actions are looked at. The signal's details
    // are not read.
    if (fds[2].revents != 0) break;
    if (fds[1].revents != 0) run_posted();
    if (fds[0].revents != 0) {
      std::array<char, 4096> chunk{};
      ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
      // Both end of input (0) and a read error end the loop and lead to the same shutdown.
      if (got <= 0) break;  // end of input
      pending.append(chunk.data(), static_cast<size_t>(got));
      // pending carries a partial line over to the next read. After "quit", the lines already in
      // pending are not run.
      for (size_t eol; running && (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        // Strips the carriage return of CRLF input so that commands and arguments compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        running = handle_command(line);
      }
    }
  }
  // The stack is destroyed before BYE is printed.
  ua::destroy();
  print("BYE");
  ::close(signal_fd);
  return 0;
}

}  // namespace tvx::tools
