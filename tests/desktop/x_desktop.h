#pragma once
// A real X desktop for tests: Xvfb on a display number it picks itself, openbox as the
// window manager, and xdotool to find windows and to type and click as a person does.
// Both servers are stopped by their PIDs when the object goes.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/child_process.h"

namespace tvx::desktop {

using Millis = std::chrono::milliseconds;
using namespace std::chrono_literals;

// Paths found when the build was configured; empty when the program is missing.
std::string xvfb_path();
std::string openbox_path();
std::string xdotool_path();
// A reason to skip when one of the three is missing, else empty.
std::string missing_desktop_programs();
// The system tray program (trayer), or empty.
std::string trayer_path();

struct Window {
  std::string id;
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XDesktop;

// A system tray on the desktop's bottom edge (trayer, an XEmbed tray host) that takes the
// programs' tray icons in; stopped by its PID when the object goes.
class TrayHost {
 public:
  TrayHost() = default;
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Starts the tray and waits until its panel is on screen.
  bool start(XDesktop& desktop);
  // Holds and lets go the tray's process, as a busy tray host that answers late.
  void pause();
  void resume();
  std::string describe() { return process_.describe(); }

 private:
  tvx::peers::ChildProcess process_;
};

class XDesktop {
 public:
  XDesktop() = default;
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // Starts Xvfb and then openbox, and waits until the window manager runs. False (with
  // the reason in describe()) when either does not come up.
  bool start();
  // Starts Xvfb alone, with no window manager (the first step of start()).
  bool start_server();
  const std::string& display() const { return display_; }  // ":N"
  std::string describe();

  // Runs xdotool on this display; its stdout lines, or nullopt when it failed or hung.
  std::optional<std::vector<std::string>> xdotool(const std::vector<std::string>& args, Millis timeout = 10s);

  // The visible top-level windows of a process, with their titles and frames.
  std::vector<Window> windows_of(pid_t pid);
  // Waits until the process shows a visible window that `known` does not list.
  std::optional<Window> wait_for_new_window(pid_t pid, const std::vector<Window>& known, Millis timeout);
  // Waits until the window is no longer visible.
  bool wait_until_gone(pid_t pid, const std::string& id, Millis timeout);

  // Gives the window the focus through the window manager, then types the keys (xdotool
  // key names such as "3", "shift+3", "KP_5", "Return") as real key presses.
  bool type_keys(const std::string& window_id, const std::vector<std::string>& keys);
  // Types the keys to whatever holds the keyboard (an open popup menu grabs it; the window
  // manager cannot activate a popup).
  bool press_keys(const std::vector<std::string>& keys);
  // Presses the right mouse button at a point of the window (its own coordinates).
  bool right_click(const std::string& window_id, int x, int y);
  // Clicks a mouse button (1 left, 3 right) at a point of a window that the window manager
  // does not manage, such as an icon in the system tray: the pointer goes there, nothing
  // is activated first.
  bool click_unmanaged(const std::string& window_id, int x, int y, int button);
  // Clicks the left mouse button at a point of the window (its own coordinates), as a
  // person does: the pointer moves there and the button goes down and up.
  bool click(const std::string& window_id, int x, int y);
  // What the screen shows where the window lies (what a person sees, not the window's own
  // picture, which can hold what never reached the screen): a window drawn as a black
  // rectangle has one colour; a box with its text and buttons has many, and is mostly light.
  struct Picture {
    int colours = 0;
    double brightness = 0.0;  // mean of all pixels, 0 black .. 1 white
  };
  std::optional<Picture> picture_of(const Window& window);
  // Saves a picture of the whole screen, for failure reports.
  void save_screen(const std::string& png_path);

 private:
  // Types a first key and waits until the window manager has its key bindings back.
  bool settle_keyboard();

  tvx::peers::ChildProcess xvfb_;
  tvx::peers::ChildProcess openbox_;
  std::string display_;
};

}  // namespace tvx::desktop
