#include "platform/x11/linux_system_services.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace lanternslide::platform::x11 {

namespace {

class SocketGuard final : public InstanceGuard {
 public:
  explicit SocketGuard(int fd) : fd_(fd) {}
  ~SocketGuard() override { ::close(fd_); }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;

 private:
  int fd_;
};

}  // namespace

std::filesystem::path LinuxSystemServices::ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::system_error(ec, "cannot find the program file");
  return path;
}

std::unique_ptr<InstanceGuard> LinuxSystemServices::AcquireInstanceGuard(std::string_view name) {
  // The abstract socket namespace is shared by all users of the machine, so the user id is part
  // of the bound name: two users may each run their own show.
  const std::string bound = "lanternslide/" + std::to_string(::getuid()) + "/" + std::string(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (bound.size() + 1 > sizeof(address.sun_path)) {
    throw std::system_error(std::make_error_code(std::errc::filename_too_long),
                            "instance guard name too long");
  }
  address.sun_path[0] = '\0';
  std::memcpy(address.sun_path + 1, bound.data(), bound.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bound.size());

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) return nullptr;
    throw std::system_error(error, std::generic_category(), "bind");
  }
  return std::make_unique<SocketGuard>(fd);
}

bool LinuxSystemServices::ChangePassword(std::int32_t) { return false; }

}  // namespace lanternslide::platform::x11
