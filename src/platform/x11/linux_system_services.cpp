#include "platform/x11/linux_system_services.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

namespace lanternslide::platform::x11 {

namespace {

// Holds an exclusive flock on the guard's lock file. Closing the descriptor releases it; so does
// the kernel when the process ends in any way.
class LockGuard final : public InstanceGuard {
 public:
  explicit LockGuard(int fd) : fd_(fd) {}
  ~LockGuard() override { ::close(fd_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Whether `folder` is a real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache (made when missing).
std::string CacheFolder() {
  if (auto cache = Environment("XDG_CACHE_HOME")) return *cache;
  std::optional<std::string> home = Environment("HOME");
  if (!home) {
    const passwd* user = ::getpwuid(::getuid());
    if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') {
      errno = ENOENT;
      Fail("no home folder for the instance guard");
    }
    home = user->pw_dir;
  }
  const std::string cache = *home + "/.cache";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + cache);
  return cache;
}

// The folder that holds this user's guard files: "lanternslide" in $XDG_RUNTIME_DIR when that
// is the user's private folder it should be, else in the user's cache folder. It is made with
// mode 0700 and used only when it is a real folder of this user that nobody else may enter, so
// no other user can create, hold or replace a lock file in it.
std::string GuardFolder() {
  std::optional<std::string> base = Environment("XDG_RUNTIME_DIR");
  if (!base || !IsPrivateFolder(*base)) base = CacheFolder();
  const std::string folder = *base + "/lanternslide";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + folder);
  if (!IsPrivateFolder(folder)) {
    errno = EPERM;
    Fail(folder + " is not a private folder of this user");
  }
  return folder;
}

// The guard's name as a file name: "/" and "%" are written as %2F and %25, so that every name
// has a file of its own and names stay compared exactly, letter case included.
std::string LockFileName(std::string_view name) {
  std::string file;
  for (const char c : name) {
    if (c == '/') {
      file += "%2F";
    } else if (c == '%') {
      file += "%25";
    } else {
      file += c;
    }
  }
  if (file.empty() || file == "." || file == "..") file = "%" + file;
  return file + ".lock";
}

}  // namespace

LinuxSystemServices::LinuxSystemServices() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself: the lower ones are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != -1 && opened != fd) ::close(opened);
  }
}

std::filesystem::path LinuxSystemServices::ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::system_error(ec, "cannot find the program file");
  return path;
}

std::unique_ptr<InstanceGuard> LinuxSystemServices::AcquireInstanceGuard(std::string_view name) {
  // An exclusive flock on a file in the user's private folder: only this user can reach the
  // file, so no one else can take the guard first, and the kernel releases the lock when the
  // process dies however it ends.
  const std::string path = GuardFolder() + "/" + LockFileName(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot open " + path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    errno = error;
    Fail("cannot lock " + path);
  }
  return std::make_unique<LockGuard>(fd);
}

bool LinuxSystemServices::ChangePassword(std::int32_t) { return false; }

void LinuxSystemServices::ReportProblem(std::string_view text) {
  const std::string line = ProgramPath().filename().string() + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace lanternslide::platform::x11
