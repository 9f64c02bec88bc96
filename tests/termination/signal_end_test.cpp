// The whole program, started offscreen from a program directory of its own and registered
// with a registrar played by the test, ends on SIGTERM, SIGINT and SIGHUP as its Quit
// does: exit code 0, the settings row written, the extension unregistered.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"
#include "tests/peers/child_process.h"
#include "tests/peers/peer_env.h"
#include "tests/peers/sip_text.h"

namespace tvx::termination {
namespace {

using namespace std::chrono_literals;

// Answers every REGISTER with 200 and keeps each one's Expires. Our stack's requests come
// enciphered; the answers go back plain, which it accepts.
class Registrar {
 public:
  Registrar() {
    thread_ = std::thread([this] { serve(); });
  }
  ~Registrar() {
    stop_ = true;
    thread_.join();
  }
  uint16_t port() const { return socket_.port(); }

  std::vector<std::string> expires_seen() {
    std::lock_guard lock(mutex_);
    return expires_;
  }
  bool wait_for_expires(const std::string& value, peers::Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& seen : expires_seen()) {
        if (seen == value) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  void serve() {
    while (!stop_) {
      const auto datagram = socket_.receive(100ms);
      if (!datagram) continue;
      const std::optional<std::string> text =
          peers::has_marker(datagram->bytes) ? peers::decipher(datagram->bytes) : datagram->bytes;
      if (!text || peers::start_line(*text).rfind("REGISTER ", 0) != 0) continue;
      const std::string expires = peers::header_value(*text, "Expires");
      {
        std::lock_guard lock(mutex_);
        expires_.push_back(expires);
      }
      socket_.send_to(peers::make_response(*text, "200 OK", "Expires: " + expires + "\r\n"), datagram->from);
    }
  }

  peers::UdpSocket socket_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> expires_;
  std::thread thread_;
};

struct SignalCase {
  const char* name;
  int number;
};

class EndOnSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndOnSignal, EndsAsQuitDoes) {
  desktop::ProgramDir dir;
  Registrar registrar;
  ASSERT_TRUE(dir.sql("insert into account(reg_srv,reg_user,reg_pwd,reg_timeout,is_enable,is_default) "
                      "values('127.0.0.1:" + std::to_string(registrar.port()) + "','alice','secret','60','1','1');"
                      "update system set snd_tx_level='35';"))
      << dir.last_error();

  peers::ChildProcess program;
  peers::ChildOptions options;
  options.working_dir = dir.path().string();
  options.env["QT_QPA_PLATFORM"] = "offscreen";
  options.env["XDG_RUNTIME_DIR"] = dir.path().string();
  dir.release_ports();
  ASSERT_TRUE(program.start({(dir.path() / "tarnvox").string()}, options));
  ASSERT_TRUE(registrar.wait_for_expires("60", 60s)) << program.describe();

  // Changed behind the program's back: only its own save of the settings row brings the
  // value it holds back.
  ASSERT_TRUE(dir.sql("update system set snd_tx_level='7'")) << dir.last_error();
  ASSERT_EQ(::kill(program.pid(), GetParam().number), 0);

  EXPECT_EQ(program.wait_exit(60s), 0) << program.describe();
  EXPECT_TRUE(registrar.wait_for_expires("0", 1s)) << "the extension is unregistered";
  const auto rows = dir.rows("select snd_tx_level from system");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "35") << "the settings row is saved";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndOnSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::termination
