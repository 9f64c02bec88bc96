// Life cycle of the user agent: create, init, transports, start, destroy; the worker thread
// that polls the SIP socket and timers; error logging and pools.
#include <chrono>
#include <stop_token>

#include "stack/base/log.h"
#include "stack/sip/hooks.h"
#include "stack/ua/ua_state.h"

namespace tvx::ua {
namespace detail {
namespace {

constexpr const char* kWorkerName = "pjsua";
// The worker sleeps until a datagram, its earliest timer, or a wake-up: a timer that
// becomes the earliest wakes it (TimerQueue::set_wakeup), so an idle agent polls nothing.
constexpr int kMaxPollMs = 3600 * 1000;
// How long destroy() keeps handling the network so BYEs, CANCELs and unregistrations end.
constexpr auto kShutdownGrace = std::chrono::milliseconds(1000);

// The process-wide user agent; created by create(), gone after destroy().
std::unique_ptr<Core>& core_holder() {
  static std::unique_ptr<Core> instance;
  return instance;
}

void worker_loop(std::stop_token token, sip::Endpoint* sip, Core* owner) {
  const std::stop_callback wake_on_stop(token, [sip] { sip->wake(); });
  while (!token.stop_requested()) {
    int timeout = 0;
    int fd = -1;
    {
      std::lock_guard lock(api_mutex());
      timeout = sip->timers().ms_until_next(kMaxPollMs);
      fd = sip->transport_fd();
    }
    sip->wait_for_events(fd, timeout);
    if (token.stop_requested()) break;
    std::lock_guard lock(api_mutex());
    sip->process_events();
    owner->retired.clear();
  }
}

}  // namespace

std::recursive_mutex& api_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

Core* core() { return core_holder().get(); }

media::Endpoint* media_endpoint() {
  Core* c = core();
  return c ? c->media.get() : nullptr;
}

}  // namespace detail

using detail::api_mutex;
using detail::Core;

ApiLock::ApiLock() { api_mutex().lock(); }
ApiLock::~ApiLock() { api_mutex().unlock(); }

status_t create() {
  std::lock_guard lock(api_mutex());
  auto& holder = detail::core_holder();
  if (holder) return base::kErrInvalidOp;
  auto created = std::make_unique<Core>();
  created->pool = std::make_unique<base::Pool>("pjsua", 1000, 1000);
  // Start-up logging is verbose until init() applies the logging configuration.
  base::log::set_level(base::log::kDefaultLevel);
  sip::hooks::run_create_hook();
  created->sip = std::make_unique<sip::Endpoint>();
  holder = std::move(created);
  return base::kSuccess;
}

status_t init(const Config& cfg, const LoggingConfig& log_cfg, const MediaConfig& media_cfg) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr) return base::kSipErrNotInitialized;
  if (c->initialized) return base::kErrInvalidOp;
  if (cfg.max_calls == 0 || cfg.max_calls > kMaxCalls) return base::kErrInvalidArg;
  base::log::set_level(log_cfg.level);
  base::log::set_console_level(log_cfg.console_level);
  if (!log_cfg.log_filename.empty()) {
    const status_t status = base::log::set_file(log_cfg.log_filename);
    if (status != base::kSuccess) return status;
  }
  media::EndpointConfig media_config;
  media_config.clock_rate = media_cfg.clock_rate;
  media_config.channel_count = media_cfg.channel_count;
  media_config.ptime_ms = media_cfg.ptime_ms;
  media_config.quality = media_cfg.quality;
  media_config.no_vad = media_cfg.no_vad;
  media_config.ec_enabled = media_cfg.ec_enabled;
  const status_t status = media::Endpoint::create(media_config, &c->media);
  if (status != base::kSuccess) return status;
  c->config = cfg;
  detail::attach_call_handlers(*c);
  c->worker.start(detail::kWorkerName, [sip = c->sip.get(), c](std::stop_token token) {
    detail::worker_loop(token, sip, c);
  });
  c->initialized = true;
  return base::kSuccess;
}

status_t transport_create_udp(const TransportConfig& cfg, int* transport_id) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr || !c->initialized) return base::kSipErrNotInitialized;
  if (c->sip->has_transport()) return base::kErrTooMany;
  const status_t status = c->sip->open_transport(cfg.port);
  if (status != base::kSuccess) return status;
  c->sip->wake();  // the worker starts polling the new socket
  if (transport_id) *transport_id = 0;
  return base::kSuccess;
}

status_t media_transports_create(const TransportConfig& cfg) {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr || !c->initialized || !c->media) return base::kSipErrNotInitialized;
  return c->media->create_transports(cfg.port, c->config.max_calls);
}

status_t start() {
  std::lock_guard lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr || !c->initialized) return base::kSipErrNotInitialized;
  c->started = true;
  return base::kSuccess;
}

bool is_created() {
  std::lock_guard lock(api_mutex());
  return detail::core() != nullptr;
}

status_t destroy() {
  std::unique_lock lock(api_mutex());
  Core* c = detail::core();
  if (c == nullptr) return base::kSuccess;
  if (c->worker.is_current()) return base::kErrInvalidOp;  // the worker cannot join itself
  c->shutting_down = true;
  // Join the worker without the lock: it may be waiting for it.
  lock.unlock();
  c->sip->wake();
  c->worker.stop();
  lock.lock();

  // End calls and registrations, then keep handling the network on this thread until they
  // are done or the grace time is over.
  detail::hangup_all_calls(*c);
  detail::delete_all_accounts(*c);
  const auto deadline = std::chrono::steady_clock::now() + detail::kShutdownGrace;
  while ((c->sip->active_client_transaction_count() > 0 || detail::live_call_count(*c) > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    c->sip->wait_for_events(c->sip->transport_fd(), std::max(0, std::min(c->sip->timers().ms_until_next(20), left)));
    c->sip->process_events();
    c->retired.clear();
  }
  detail::terminate_all_calls(*c);
  detail::release_media_players();
  // Calls refer to the SIP and media endpoints: they go first.
  c->calls = {};
  c->accounts = {};
  c->retired.clear();
  c->media.reset();
  c->sip.reset();
  detail::core_holder().reset();
  base::log::set_file({});
  return base::kSuccess;
}

void perror(const char* sender, const char* title, status_t status) { base::log::perror(sender, title, status); }

std::unique_ptr<base::Pool> pool_create(const char* name, size_t initial_size, size_t increment) {
  return std::make_unique<base::Pool>(name ? name : "", initial_size, increment);
}

}  // namespace tvx::ua
