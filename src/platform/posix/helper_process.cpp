#include "platform/posix/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/flash_protocol.h"

namespace lanternslide::platform::posix {

namespace {

constexpr auto kEndWait = std::chrono::seconds(4);
constexpr auto kKillWait = std::chrono::seconds(2);

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Waits up to `limit` for the child to end; true when it has (and is reaped).
bool WaitFor(int pid, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

struct HelperProcess::Thread {
  std::thread thread;
};

HelperProcess::HelperProcess(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments, int reportDescriptor,
                             OnLine onLine)
    : onLine_(std::move(onLine)) {
  int input[2];
  int reports[2];
  if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (pipe2(reports, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    throw std::runtime_error("cannot make a pipe");
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    for (int fd : {input[0], input[1], reports[0], reports[1]}) close(fd);
    throw std::runtime_error("cannot make a pipe");
  }
  // Everything the child needs is made before the fork: between fork and exec it may only make
  // system calls (the player has threads of its own).
  const std::string path = program.string();
  std::vector<std::string> texts{path};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    // The child: its input on 0, its reports on `reportDescriptor`, its output on the error
    // stream, nothing else open.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int in = fcntl(input[0], F_DUPFD, 10);
    const int out = fcntl(reports[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0 ||
        dup2(out, reportDescriptor) < 0) {
      _exit(127);
    }
    close_range(static_cast<unsigned>(reportDescriptor) + 1, ~0u, 0);
    for (int fd = 3; fd < reportDescriptor; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(input[0]);
  close(reports[1]);
  input_ = input[1];
  reports_ = reports[0];
  if (pid_ < 0) {
    CloseIfOpen(input_);
    CloseIfOpen(reports_);
    CloseIfOpen(wake_[0]);
    CloseIfOpen(wake_[1]);
    throw std::runtime_error("cannot start " + path);
  }
  try {
    thread_ = std::make_unique<Thread>();
    thread_->thread = std::thread([this] { Read(); });
  } catch (...) {
    // Nobody would hear the helper: it is ended and reaped, and nothing of it stays open.
    CloseIfOpen(input_);
    kill(pid_, SIGKILL);
    WaitFor(pid_, std::chrono::hours(1));
    CloseIfOpen(reports_);
    CloseIfOpen(wake_[0]);
    CloseIfOpen(wake_[1]);
    throw std::runtime_error("cannot start a reader for " + path);
  }
}

HelperProcess::~HelperProcess() {
  CloseIfOpen(input_);
  if (!WaitFor(pid_, kEndWait)) {
    kill(pid_, SIGTERM);
    if (!WaitFor(pid_, kKillWait)) {
      kill(pid_, SIGKILL);
      WaitFor(pid_, std::chrono::hours(1));
    }
  }
  // The helper's own helpers may still hold the report pipe: the reader is told to stop.
  const char stop = 0;
  [[maybe_unused]] const ssize_t written = write(wake_[1], &stop, 1);
  thread_->thread.join();
  CloseIfOpen(reports_);
  CloseIfOpen(wake_[0]);
  CloseIfOpen(wake_[1]);
}

bool HelperProcess::Send(std::string_view line) {
  if (input_ < 0) return false;
  std::string text(line);
  text.push_back('\n');
  // A helper that has gone makes the write fail with EPIPE and raise SIGPIPE, which would end
  // the player: the signal is held back for the write and taken away if it came.
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool sent = true;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sent = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!sent) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    CloseIfOpen(input_);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return sent;
}

void HelperProcess::Read() {
  flash::LineSplitter lines;
  char buffer[4096];
  while (true) {
    pollfd fds[2] = {{reports_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // What the helper wrote before it ended is read before a stop is taken.
    if (fds[0].revents == 0) break;
    const ssize_t n = read(reports_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
               [this](std::string_view line) {
                 const std::string text(line);
                 onLine_(&text);
               });
  }
  onLine_(nullptr);
}

}  // namespace lanternslide::platform::posix
