#pragma once
// A private PulseAudio server with a null sink, for tests of real sound devices: PortAudio
// reaches it through ALSA's pulse plugin, and what is played into the sink comes back
// from the sink's monitor as the microphone. PULSE_SERVER points at it while it lives.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tvx::media::test {

class PulseAudioServer {
 public:
  PulseAudioServer() {
    dir_ = std::filesystem::temp_directory_path() / ("tvx_pulse_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    start();
  }

  ~PulseAudioServer() {
    ::unsetenv("PULSE_SERVER");
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::kill(pid_, SIGCONT);  // a halted server must run to end
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool ready() const { return ready_; }

  // Ends the server at once by its process id, as a crash would: its clients'
  // connections break.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ready_ = false;
  }

  // Holds the server's process up and lets it go on, as a busy machine may.
  void halt() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  void go_on() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }

  // A new server on the same socket, as when the user's sound server comes back.
  bool restart() {
    kill_now();
    std::error_code ignored;
    std::filesystem::remove(socket_path(), ignored);
    start();
    return ready_;
  }

 private:
  std::string socket_path() const { return (dir_ / "pulse.sock").string(); }

  void start() {
    const std::string socket = socket_path();
    const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    const std::string sink = "module-null-sink sink_name=tvxsink rate=48000 channels=2";
    const std::string home = "HOME=" + dir_.string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir_.string();
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--log-target=stderr", "--log-level=0",
                                     "-L", protocol, "-L", sink};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {home, runtime, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::filesystem::exists(socket)) {
      ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
      ready_ = true;
    }
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace tvx::media::test
