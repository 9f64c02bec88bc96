/*
 * Runs a program as a child with stdin, stdout and stderr on pipes, and gives tests its output as
 * lines. start forks and execs, then launches a reader thread. read_output splits both streams
 * into lines under mutex_ and signals changed_, which wait_for_line and describe wait on. reap
 * stores the exit status in exit_code_, and read_output checks it to know when the output is
 * complete. stop closes stdin, sends SIGTERM, and after the grace time kills the child's whole
 * process group; the destructor calls it before joining the reader.
 */
#include "tests/peers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace tvx::peers {
namespace {

// Setting fd to -1 makes a second call a no-op.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Copies the parent's environment minus any variable that extra sets, then appends extra, so extra
// overrides. For example, A=1 in environ with extra {A: 2} yields only A=2.
std::vector<std::string> build_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (!extra.contains(name)) env.push_back(text);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// The pointers point into texts, which must outlive the result and must not be resized. The
// trailing null ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

// stop comes first, so the child ends and the reader thread can finish its last read and return
// before the join.
ChildProcess::~ChildProcess() {
  stop();
  if (reader_.joinable()) reader_.join();
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const ChildOptions& options) {
  // A second start while a child is known is refused, as is an empty argv.
  if (pid_ > 0 || argv.empty()) return false;
  argv_ = argv;
  std::array<int, 2> in{-1, -1}, out{-1, -1}, err{-1, -1};
  if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 ||
      ::pipe2(err.data(), O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) ::close(fd);
    }
    return false;
  }
  // Everything the child needs is prepared before fork: after it, only exec-safe calls.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers(args);
  std::vector<std::string> env = build_environment(options.env);
  std::vector<char*> env_pointers = pointers(env);
  // Lets the child tell whether the parent died before PR_SET_PDEATHSIG took effect.
  pid_t parent = ::getpid();

  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal only covers parent exits from now on. A parent that is already gone leaves
    // the child reparented, so getppid differs and the child quits.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    // The new process group set above lets stop kill descendants with -pid. Clearing the mask
    // gives the program no blocked signals inherited from the forking thread.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // A failed chdir exits with 127, the same code as a failed exec.
    if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(127);
    ::execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's pipe ends are already closed. On a failed fork the parent's ends go too, leaving
  // no descriptors behind.
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  // The reader starts only after the descriptors are stored, since it reads them through this.
  reader_ = std::thread([this] { read_output(); });
  return true;
}

void ChildProcess::read_output() {
  std::array<pollfd, 2> fds{pollfd{stdout_fd_, POLLIN, 0}, pollfd{stderr_fd_, POLLIN, 0}};
  std::array<std::string, 2> partial;
  // Counts the streams that have not yet hit end of file or a read error.
  int open_count = 2;
  while (open_count > 0) {
    // Descendants may keep the pipes open after the child itself has gone. The child's end
    // is read before the poll: once it has gone, all it wrote is in the pipes already, so a
    // poll that finds nothing means its output is complete.
    bool ended = false;
    {
      std::lock_guard lock(mutex_);
      ended = exit_code_.has_value();
    }
    // A 100 ms poll lets the loop recheck exit_code_ often.
    int ready = ::poll(fds.data(), fds.size(), 100);
    // An interrupted poll just loops again; any other error stops reading.
    if (ready < 0 && errno != EINTR) break;
    if (ended && ready == 0) break;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::array<char, 4096> chunk{};
      ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
      // End of file or a read error retires that stream. poll ignores a negative fd.
      if (got <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      partial[i].append(chunk.data(), static_cast<size_t>(got));
      std::lock_guard lock(mutex_);
      // Only complete lines are stored. For example, partial "ab\r\ncd" yields the line "ab" and
      // keeps "cd" until its newline arrives or reading ends.
      for (size_t eol; (eol = partial[i].find('\n')) != std::string::npos;) {
        std::string line = partial[i].substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        (i == 0 ? out_lines_ : err_lines_).push_back(line);
        partial[i].erase(0, eol + 1);
      }
      changed_.notify_all();
    }
  }
  // A last line without a newline is still kept once reading stops.
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < partial.size(); ++i) {
    if (!partial[i].empty()) (i == 0 ? out_lines_ : err_lines_).push_back(partial[i]);
  }
  // Tells waiters that no more lines will come.
  output_closed_ = true;
  changed_.notify_all();
}

bool ChildProcess::send_line(const std::string& line) {
  if (stdin_fd_ < 0) return false;
  std::string text = line + "\n";
  return ::write(stdin_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Searches stdout lines only. taken_ makes each line returnable once, so repeated waits for one
// pattern get successive matches, oldest first.
std::optional<std::string> ChildProcess::wait_for_line(const std::string& pattern, Millis timeout) {
  std::regex re(pattern);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  auto take_first_match = [&]() -> std::optional<std::string> {
    taken_.resize(out_lines_.size(), false);
    for (size_t i = 0; i < out_lines_.size(); ++i) {
      if (!taken_[i] && std::regex_search(out_lines_[i], re)) {
        taken_[i] = true;
        return out_lines_[i];
      }
    }
    return std::nullopt;
  };
  for (;;) {
    if (auto line = take_first_match()) return line;
    // Once output is closed and nothing matches, no line can come, so it returns at once.
    if (output_closed_) return std::nullopt;
    // On timeout, one last scan catches a line stored just before it.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return take_first_match();
  }
}

std::vector<std::string> ChildProcess::stdout_lines() {
  std::lock_guard lock(mutex_);
  return out_lines_;
}

std::vector<std::string> ChildProcess::stderr_lines() {
  std::lock_guard lock(mutex_);
  return err_lines_;
}

// The non-blocking reap first brings exit_code_ up to date.
std::string ChildProcess::describe() {
  reap(false);
  std::ostringstream text;
  text << "command:";
  for (const auto& arg : argv_) text << ' ' << arg;
  std::unique_lock lock(mutex_);
  // A child that has ended may have its last lines still in the pipes.
  if (exit_code_) changed_.wait_for(lock, 2s, [this] { return output_closed_; });
  // The last lines of each stream are enough to see what went wrong.
  auto tail = [&](const char* name, const std::vector<std::string>& lines) {
    // With 250 lines, first is 50 and the last 200 are shown.
    size_t first = lines.size() > 200 ? lines.size() - 200 : 0;
    text << "\n-- " << name << " (" << lines.size() << " lines, the last " << lines.size() - first << ")\n";
    for (size_t i = first; i < lines.size(); ++i) text << lines[i] << '\n';
  };
  tail("stdout", out_lines_);
  tail("stderr", err_lines_);
  // Whether it still ran tells a crash or a kill from a refusal.
  if (exit_code_) {
    text << "-- ended with " << *exit_code_ << (*exit_code_ > 128 ? " (128 + the signal)" : "") << '\n';
  } else {
    text << "-- not ended\n";
  }
  return text.str();
}

// Returns true once the exit is known, with block waiting for it. Holding mutex_ across waitpid
// keeps two callers from reaping the same child. A signal death is stored as 128 + its number, so
// SIGKILL gives 137.
bool ChildProcess::reap(bool block) {
  if (pid_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (exit_code_) return true;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done != pid_) return false;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::running() { return pid_ > 0 && !reap(false); }

// Polls every 20 ms; the result is empty if the child still runs at the deadline.
std::optional<int> ChildProcess::wait_exit(Millis timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// stopped_ makes this run once. Closing stdin first lets a child that reads commands end on end of
// file before SIGTERM.
void ChildProcess::stop(Millis grace) {
  if (pid_ <= 0 || stopped_) return;
  stopped_ = true;
  close_fd(stdin_fd_);
  if (!reap(false)) {
    ::kill(pid_, SIGTERM);
    // After the grace time, the group and the child are both killed, then reaped with a blocking
    // wait.
    if (!wait_exit(grace)) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      reap(true);
    }
  }
  // Whatever the child left behind in its own process group goes with it.
  ::kill(-pid_, SIGKILL);
}

}  // namespace tvx::peers
