#include "tests/desktop/x_desktop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

namespace tvx::desktop {
namespace {

using tvx::peers::ChildOptions;
using tvx::peers::ChildProcess;

std::string executable_or_empty(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  return ::access(path, X_OK) == 0 ? std::string(path) : std::string();
}

}  // namespace

std::string xvfb_path() { return executable_or_empty(TVX_XVFB); }
std::string openbox_path() { return executable_or_empty(TVX_OPENBOX); }
std::string xdotool_path() { return executable_or_empty(TVX_XDOTOOL); }
std::string trayer_path() { return executable_or_empty(TVX_TRAYER); }

std::string missing_desktop_programs() {
  if (xvfb_path().empty()) return "Xvfb is not available on this machine";
  if (openbox_path().empty()) return "openbox is not available on this machine";
  if (xdotool_path().empty()) return "xdotool is not available on this machine";
  return {};
}

XDesktop::~XDesktop() {
  openbox_.stop();
  xvfb_.stop();
}

bool XDesktop::start_server() {
  // Xvfb picks a free display number itself and writes it to the descriptor -displayfd
  // names: its stdout, read here line by line. Without -noreset the server resets when its
  // last client leaves and drops the clients still connecting: the first xdotool of
  // start() may come and go before openbox has connected, which then fails to open the
  // display.
  if (!xvfb_.start({xvfb_path(), "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"})) {
    return false;
  }
  const auto number = xvfb_.wait_for_line("^[0-9]+$", 20s);
  if (!number) return false;
  display_ = ":" + *number;
  return true;
}

bool XDesktop::start() {
  if (!start_server()) return false;
  ChildOptions options;
  options.env["DISPLAY"] = display_;
  if (!openbox_.start({openbox_path(), "--sm-disable"}, options)) return false;
  // xdotool answers the number of desktops only once a window manager has published it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto lines = xdotool({"get_num_desktops"}, 5s); lines && !lines->empty()) {
      // The pointer rests in a corner, away from where windows open.
      return xdotool({"mousemove", "0", "0"}).has_value() && settle_keyboard();
    }
    if (!openbox_.running()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool XDesktop::settle_keyboard() {
  // The first key xdotool types makes its device the server's keyboard, and openbox, told
  // that the keymap changed, takes its key bindings away and puts them back: a key typed
  // meanwhile misses them (alt+F4 as a test's first key closed nothing). One key typed
  // here makes that happen now. Openbox handles its events in order, so once it has acted
  // on a request sent after that key, its bindings are back.
  if (!xdotool({"key", "shift"})) return false;
  for (const char* desktop : {"1", "0"}) {
    if (!xdotool({"set_desktop", desktop})) return false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      if (auto lines = xdotool({"get_desktop"}); lines && !lines->empty() && lines->front() == desktop) break;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }
  return true;
}

std::string XDesktop::describe() {
  return "display " + display_ + "\n-- Xvfb: " + xvfb_.describe() + "\n-- openbox: " + openbox_.describe();
}

std::optional<std::vector<std::string>> XDesktop::xdotool(const std::vector<std::string>& args, Millis timeout) {
  std::vector<std::string> argv{xdotool_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.env["DISPLAY"] = display_;
  ChildProcess process;
  if (!process.start(argv, options)) return std::nullopt;
  const auto code = process.wait_exit(timeout);
  if (code != 0) return std::nullopt;
  // The reader may still be collecting the last lines: wait for the output to end.
  process.wait_for_line("x^", 2s);  // matches nothing: returns when the output ends
  return process.stdout_lines();
}

std::vector<Window> XDesktop::windows_of(pid_t pid) {
  std::vector<Window> found;
  const auto ids = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
  if (!ids) return found;
  for (const std::string& id : *ids) {
    if (id.empty()) continue;
    Window window;
    window.id = id;
    if (auto name = xdotool({"getwindowname", id}); name && !name->empty()) window.title = name->front();
    if (auto geometry = xdotool({"getwindowgeometry", id})) {
      std::string text;
      for (const std::string& line : *geometry) text += line + "\n";
      std::smatch match;
      if (std::regex_search(text, match, std::regex(R"(Position:\s*(-?[0-9]+),(-?[0-9]+))"))) {
        window.x = std::stoi(match[1].str());
        window.y = std::stoi(match[2].str());
      }
      if (std::regex_search(text, match, std::regex(R"(Geometry:\s*([0-9]+)x([0-9]+))"))) {
        window.width = std::stoi(match[1].str());
        window.height = std::stoi(match[2].str());
      }
    }
    found.push_back(window);
  }
  return found;
}

std::optional<Window> XDesktop::wait_for_new_window(pid_t pid, const std::vector<Window>& known, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const Window& window : windows_of(pid)) {
      const bool is_known = std::any_of(known.begin(), known.end(), [&](const Window& k) { return k.id == window.id; });
      if (!is_known) return window;
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool XDesktop::wait_until_gone(pid_t pid, const std::string& id, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    const auto windows = windows_of(pid);
    if (std::none_of(windows.begin(), windows.end(), [&](const Window& w) { return w.id == id; })) return true;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool XDesktop::type_keys(const std::string& window_id, const std::vector<std::string>& keys) {
  if (!xdotool({"windowactivate", "--sync", window_id})) return false;
  return press_keys(keys);
}

bool XDesktop::press_keys(const std::vector<std::string>& keys) {
  // One key at a time, with a pause between: the program sees each press and release
  // before the next, as from a person's hands.
  std::vector<std::string> args{"key", "--clearmodifiers", "--delay", "80"};
  args.insert(args.end(), keys.begin(), keys.end());
  return xdotool(args, 30s).has_value();
}

bool XDesktop::right_click(const std::string& window_id, int x, int y) {
  if (!xdotool({"windowactivate", "--sync", window_id})) return false;
  return xdotool({"mousemove", "--window", window_id, "--sync", std::to_string(x), std::to_string(y)}) &&
         xdotool({"click", "3"});
}

bool XDesktop::click_unmanaged(const std::string& window_id, int x, int y, int button) {
  // No --sync: it would wait for a movement that never comes when the pointer is there already.
  return xdotool({"mousemove", "--window", window_id, std::to_string(x), std::to_string(y), "click",
                  std::to_string(button)})
      .has_value();
}

bool XDesktop::click(const std::string& window_id, int x, int y) {
  return xdotool({"mousemove", "--window", window_id, "--sync", std::to_string(x), std::to_string(y)}) &&
         xdotool({"click", "1"});
}

std::optional<XDesktop::Picture> XDesktop::picture_of(const Window& window) {
  const std::string area = std::to_string(window.width) + "x" + std::to_string(window.height) + "+" +
                           std::to_string(window.x) + "+" + std::to_string(window.y);
  const std::string command = "xwd -display " + display_ + " -root 2>/dev/null | convert xwd:- -crop " + area +
                              " +repage -format '%k %[fx:mean]' info: 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Picture picture;
  const int read = std::fscanf(pipe, "%d %lf", &picture.colours, &picture.brightness);
  ::pclose(pipe);
  if (read != 2) return std::nullopt;
  return picture;
}

void XDesktop::save_screen(const std::string& png_path) {
  const std::string command = "xwd -display " + display_ + " -root 2>/dev/null | convert xwd:- png:" + png_path +
                              " 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screen picture saved to %s\n", png_path.c_str());
}

bool TrayHost::start(XDesktop& desktop) {
  ChildOptions options;
  options.env["DISPLAY"] = desktop.display();
  if (!process_.start({trayer_path(), "--edge", "bottom", "--align", "right"}, options)) return false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    if (!desktop.windows_of(process_.pid()).empty()) return true;
    if (!process_.running()) return false;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

TrayHost::~TrayHost() {
  resume();  // a held process would let the stop wait out its grace time
  process_.stop();
}

void TrayHost::pause() {
  if (process_.pid() > 0 && process_.running()) ::kill(process_.pid(), SIGSTOP);
}

void TrayHost::resume() {
  if (process_.pid() > 0 && process_.running()) ::kill(process_.pid(), SIGCONT);
}

}  // namespace tvx::desktop
