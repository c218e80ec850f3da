#include "platform/win32/win32_new_file.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/win32/win32_strings.h"

namespace lanternslide::platform::win32 {

namespace {

// The system's text for an error, without its closing line break.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(error);
  return Narrow(message);
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& path) : handle_(INVALID_HANDLE_VALUE) {
  // FILE_FLAG_OPEN_REPARSE_POINT: were a link made under the name between the system's check
  // and the creation, the call still fails rather than following it (CREATE_NEW never opens
  // what exists).
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    outcome_ = (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? Outcome::kExists
                                                                             : Outcome::kFailed;
    problem_ = SystemMessage(error);
    return;
  }
  handle_ = file;
  outcome_ = Outcome::kCreated;
}

NewFile::~NewFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool NewFile::Write(const void* bytes, std::size_t size) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    // WriteFile takes at most a DWORD at a time.
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    if (!WriteFile(handle_, at, chunk, &written, nullptr) || written == 0) {
      problem_ = SystemMessage(GetLastError());
      return false;
    }
    at += written;
    size -= written;
  }
  return true;
}

bool NewFile::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  const bool closed = CloseHandle(handle_) != 0;
  if (!closed) problem_ = SystemMessage(GetLastError());
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}

std::string RemoveFileOrLink(const std::filesystem::path& path) {
  // DeleteFileW removes a link itself, and refuses a folder.
  if (DeleteFileW(path.c_str())) return {};
  return SystemMessage(GetLastError());
}

bool NameExists(const std::filesystem::path& path) {
  // The attributes of a link are its own: it is not followed.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace lanternslide::platform::win32
