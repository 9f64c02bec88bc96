// The stack at rest: with transports open and nothing to do, its threads sleep. The SIP
// worker waits for a datagram or its earliest timer, the media thread for a stream, and
// the bridge's clock pauses once its grace is over.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "stack/media/conference.h"
#include "stack/media/endpoint.h"
#include "stack/ua/ua.h"
#include "stack/ua/ua_internal.h"
#include "tests/app/udp_ports.h"
#include "tests/media_core/wait_until.h"

namespace tvx::ua {
namespace {

using namespace std::chrono_literals;
using media::test::wait_until;

// Context switches (voluntary and not) of each thread of this process, by thread id.
std::map<std::string, long> switches_by_thread() {
  std::map<std::string, long> counts;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return counts;
  while (const dirent* entry = ::readdir(tasks)) {
    const std::string tid = entry->d_name;
    if (tid == "." || tid == "..") continue;
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string line;
    std::string name;
    long total = 0;
    while (std::getline(status, line)) {
      std::istringstream fields(line);
      std::string key;
      fields >> key;
      if (key == "Name:") fields >> name;
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        long value = 0;
        fields >> value;
        total += value;
      }
    }
    counts[tid + " " + name] = total;
  }
  ::closedir(tasks);
  return counts;
}

bool clock_running() {
  std::lock_guard lock(detail::api_mutex());
  media::Endpoint* endpoint = detail::media_endpoint();
  return endpoint != nullptr && endpoint->conference().clock_running();
}

TEST(IdleAgent, ItsThreadsSleepWhileNothingIsToDo) {
  app::testing::HeldPorts sip_port(1);
  app::testing::HeldPorts rtp_ports(8);
  ASSERT_EQ(create(), base::kSuccess);
  LoggingConfig log_cfg;
  log_cfg.level = 3;
  log_cfg.console_level = 2;
  ASSERT_EQ(init(Config{}, log_cfg, MediaConfig{}), base::kSuccess);
  sip_port.release();
  rtp_ports.release();
  TransportConfig sip;
  sip.port = sip_port.base();
  ASSERT_EQ(transport_create_udp(sip, nullptr), base::kSuccess);
  TransportConfig rtp;
  rtp.port = rtp_ports.base();
  ASSERT_EQ(media_transports_create(rtp), base::kSuccess);
  ASSERT_EQ(start(), base::kSuccess);

  ASSERT_TRUE(wait_until([] { return !clock_running(); }, 15s)) << "the idle bridge pauses";
  const auto before = switches_by_thread();
  std::this_thread::sleep_for(1500ms);
  const auto after = switches_by_thread();
  const std::string self = std::to_string(::gettid());
  for (const auto& [thread, count] : after) {
    if (thread.rfind(self + " ", 0) == 0) continue;  // this test's own thread
    const auto earlier = before.find(thread);
    if (earlier == before.end()) continue;  // a thread of the sound library that came and went
    EXPECT_LE(count - earlier->second, 1) << thread << " woke up while idle";
  }

  // Still at work when asked: a connection starts the clock again.
  ASSERT_EQ(conf_connect(0, 0), base::kSuccess);
  EXPECT_TRUE(clock_running());
  ASSERT_EQ(conf_disconnect(0, 0), base::kSuccess);
  EXPECT_EQ(destroy(), base::kSuccess);
}

}  // namespace
}  // namespace tvx::ua
