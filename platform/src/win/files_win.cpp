// Files and folders on Windows, by wide names. A link here is any reparse point (symbolic
// link, junction, mount point): it is never followed, only removed as itself.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/files.h"
#include "win32_error.h"

namespace platform {
namespace {

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
  return path;
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Deletes the folder's entries, descending only into real folders.
void DeleteEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!IsLink(attributes)) DeleteEntries(path);
      ::RemoveDirectoryW(path.c_str());  // a folder link goes as the link
    } else if (!::DeleteFileW(path.c_str())) {
      break;  // a file that cannot be deleted ends the walk of this folder
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The current user's security identifier as text ("S-1-5-21-...").
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
  std::wstring text;
  if (::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    wchar_t* sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
      text = sid;
      ::LocalFree(sid);
    }
  }
  ::CloseHandle(token);
  return text;
}

// The folder is owned by the user with the security identifier `sid`.
bool OwnedBy(const std::wstring& folder, const std::wstring& sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool mine = false;
  wchar_t* text = nullptr;
  if (::ConvertSidToStringSidW(owner, &text)) {
    mine = sid == text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return mine;
}

// The open file's owner is this user, or the administrators' group that owns what an elevated
// administrator makes.
bool HandleOwnedByThisUser(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool mine = false;
  wchar_t* text = nullptr;
  if (::ConvertSidToStringSidW(owner, &text)) {
    mine = CurrentUserSid() == text || std::wstring(text) == L"S-1-5-32-544";
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return mine;
}

// What the open file is, and whose.
AppendRefusal KindRefusal(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return AppendRefusal::Fifo;
    case FILE_TYPE_CHAR: return AppendRefusal::Device;
    default: return AppendRefusal::OtherKind;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return AppendRefusal::System;
  if (IsLink(info.dwFileAttributes)) return AppendRefusal::Link;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return AppendRefusal::Folder;
  return HandleOwnedByThisUser(handle) ? AppendRefusal::None : AppendRefusal::OthersFile;
}

std::string SystemReason(DWORD error) { return std::strerror(win::ErrnoFromWin32(error)); }

}  // namespace

std::FILE* OpenOwnFileToAppend(const std::string& path, AppendRefusal& refusal, std::string& reason) {
  refusal = AppendRefusal::None;
  reason.clear();
  const std::wstring name = win::Widen(path);
  const DWORD attributes = Attributes(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && IsLink(attributes)) refusal = AppendRefusal::Link;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = AppendRefusal::Folder;
  }
  if (refusal != AppendRefusal::None) return nullptr;
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end. A reparse point
  // is opened as itself, and refused, never followed. The folder's access list is the
  // system's to keep: it has no sticky bit to check. Reading is asked for the lock by which
  // appenders of a shared record take turns (AppendFile); the file is shared for reading,
  // appending and deleting, so that two programs can keep one log and a reader follow it.
  HANDLE handle = ::CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    refusal = AppendRefusal::System;
    reason = SystemReason(::GetLastError());
    return nullptr;
  }
  refusal = KindRefusal(handle);
  if (refusal == AppendRefusal::System) reason = SystemReason(::GetLastError());
  if (refusal != AppendRefusal::None) {
    ::CloseHandle(handle);
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    refusal = AppendRefusal::System;
    reason = "no descriptor for the file";
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "ab");
  if (file == nullptr) {
    ::_close(fd);
    refusal = AppendRefusal::System;
    reason = "no stream for the file";
  }
  return file;
}

std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& size) {
  size = 0;
  HANDLE handle = ::CreateFileW(win::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER length{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(handle, &length)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) {
    ::_close(fd);
    return nullptr;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return file;
}

struct NewFile::Native {
  HANDLE handle = nullptr;
};

NewFile::NewFile() : native_(std::make_unique<Native>()) {}

NewFile::~NewFile() { Close(); }

bool NewFile::Create(const std::string& path, bool replaceOwn) {
  Close();
  const std::wstring name = win::Widen(path);
  // CREATE_NEW never opens what is there, a link included.
  native_->handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (native_->handle == INVALID_HANDLE_VALUE) {
    native_->handle = nullptr;
    if (::GetLastError() != ERROR_FILE_EXISTS || !replaceOwn) return false;
    const DWORD attributes = Attributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !OwnedBy(name, CurrentUserSid()) || !::DeleteFileW(name.c_str())) {
      return false;
    }
    native_->handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native_->handle == INVALID_HANDLE_VALUE) native_->handle = nullptr;
  }
  return native_->handle != nullptr;
}

bool NewFile::Write(const void* data, std::size_t size) {
  if (native_->handle == nullptr) return false;
  const auto* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(native_->handle, bytes, ask, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool NewFile::Close() {
  if (native_->handle == nullptr) return false;
  const bool ok = ::CloseHandle(native_->handle) != 0;
  native_->handle = nullptr;
  return ok;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(win::Widen(path).c_str()) != 0; }

bool DeleteFolderTree(const std::string& folder) {
  const std::wstring path = WithoutTrailingSeparators(win::Widen(folder));
  if (path.empty() || path == L"\\" || path == L"/" || (path.size() <= 3 && path[1] == L':')) return false;
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  if (!IsLink(attributes)) DeleteEntries(path);
  return ::RemoveDirectoryW(path.c_str()) != 0;
}

bool MakePrivateFolder(const std::string& folder) {
  return ::CreateDirectoryW(WithoutTrailingSeparators(win::Widen(folder)).c_str(), nullptr) != 0;
}

bool IsRealFolder(const std::string& folder) {
  const DWORD attributes = Attributes(WithoutTrailingSeparators(win::Widen(folder)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(attributes);
}

std::string PrivateTempFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return {};
  const std::wstring sid = CurrentUserSid();
  if (sid.empty()) return {};
  const std::wstring mine = WithoutTrailingSeparators(base) + L"\\vzmini-upgrader";
  // Only this user (and the system) may enter it; nothing is inherited from the folder above.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)";
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &security.lpSecurityDescriptor, nullptr)) {
    return {};
  }
  const bool made = ::CreateDirectoryW(mine.c_str(), &security) != 0;
  const DWORD error = ::GetLastError();
  ::LocalFree(security.lpSecurityDescriptor);
  if (!made && error != ERROR_ALREADY_EXISTS) return {};
  if (!IsRealFolder(win::Narrow(mine)) || !OwnedBy(mine, sid)) return {};
  return win::Narrow(mine);
}

}  // namespace platform
