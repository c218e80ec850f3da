#include "platform/win32/windows_system_services.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <system_error>

#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

namespace {

// Holds the guard's semaphore; closing the handle releases the name once no other handle to
// it is open.
class SemaphoreGuard final : public InstanceGuard {
 public:
  explicit SemaphoreGuard(HANDLE semaphore) : semaphore_(semaphore) {}
  ~SemaphoreGuard() override { CloseHandle(semaphore_); }
  SemaphoreGuard(const SemaphoreGuard&) = delete;
  SemaphoreGuard& operator=(const SemaphoreGuard&) = delete;

 private:
  HANDLE semaphore_;
};

[[noreturn]] void Fail(DWORD error, const std::string& what) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// The system folder, e.g. C:\Windows\System32, without a trailing backslash.
std::wstring SystemFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
      return folder;
    }
    folder.resize(length);  // the size needed, its final NUL included
  }
  return {};
}

using PasswordChange = DWORD(WINAPI*)(LPCSTR provider, HWND parent, UINT reserved1,
                                      UINT reserved2);

// The name the program file has, without its folder (for the start of a problem report).
std::wstring ProgramFileName() {
  try {
    return WindowsSystemServices().ProgramPath().filename().native();
  } catch (...) {
    return L"lanternslide";
  }
}

}  // namespace

std::filesystem::path WindowsSystemServices::ProgramPath() {
  // GetModuleFileNameW cuts the path to the buffer without saying how long it is: the buffer
  // grows until the path fits, up to the longest path the system has.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::wstring path(size, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) Fail(GetLastError(), "cannot find the program file");
    if (length < size) {
      path.resize(length);
      return std::filesystem::path(path);
    }
  }
  Fail(ERROR_INSUFFICIENT_BUFFER, "cannot find the program file");
}

std::unique_ptr<InstanceGuard> WindowsSystemServices::AcquireInstanceGuard(
    std::string_view name) {
  const std::wstring wide = Widen(name);
  SetLastError(ERROR_SUCCESS);
  const HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, wide.c_str());
  const DWORD error = GetLastError();
  if (semaphore == nullptr) Fail(error, "cannot create the instance guard");
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(semaphore);
    return nullptr;
  }
  return std::make_unique<SemaphoreGuard>(semaphore);
}

bool WindowsSystemServices::ChangePassword(std::int32_t parentWindow) {
  const std::wstring folder = SystemFolder();
  if (folder.empty()) return false;
  const std::wstring library = folder + L"\\MPR.DLL";
  const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, 0);
  if (module == nullptr) return false;
  bool called = false;
  if (const FARPROC found = GetProcAddress(module, "PwdChangePasswordA"); found != nullptr) {
    // Through void (*)(), which every function pointer may be cast to and from.
    const auto change = reinterpret_cast<PasswordChange>(reinterpret_cast<void (*)()>(found));
    const auto parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(parentWindow));
    change("SCRSAVE", parent, 0, 0);
    called = true;
  }
  FreeLibrary(module);
  return called;
}

void WindowsSystemServices::ReportProblem(std::string_view text) {
  const std::wstring line = ProgramFileName() + L": " + Widen(text);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(error, &mode)) {
      // A console shows UTF-16 as it is, whatever its code page.
      const std::wstring shown = line + L"\r\n";
      WriteConsoleW(error, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    } else {
      // A file or pipe (a log) gets UTF-8.
      const std::string bytes = Narrow(line) + "\r\n";
      WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
  }
  OutputDebugStringW((line + L"\n").c_str());
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> words(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!words) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(words.get()[i]));
  return arguments;
}

}  // namespace lanternslide::platform::win32
