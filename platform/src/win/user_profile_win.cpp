// The settings store on Windows: the user's registry profile,
// HKEY_CURRENT_USER\Software\QOVA\<application title>, one subkey per section, entries as
// string (REG_SZ) and integer (REG_DWORD) values, as wxRegConfig keeps them.
#include <windows.h>

#include <mutex>

#include "platform/user_profile.h"
#include "shared_profiles.h"
#include "win32_error.h"

namespace platform {
namespace {

// Reads and writes values by their full key path under HKEY_CURRENT_USER, one registry call per
// read and one create-and-set per write, so no key handle outlives a call. The mutex serialises
// all calls on one instance.
class RegistryProfile : public Profile {
 public:
  explicit RegistryProfile(std::wstring root) : root_(std::move(root)) {}

  // A missing value, or a value that is not REG_SZ, gives `fallback`. The first call only asks for
  // the size in bytes, and the second fills a buffer of that size.
  std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) override {
    std::lock_guard lock(mutex_);
    DWORD type = 0;
    DWORD size = 0;
    const std::wstring key = Key(section);
    const std::wstring name = win::Widen(entry);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return fallback;
    }
    // One extra wchar_t leaves room for a terminator; for example, 12 bytes give 7 characters.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, &type, text.data(), &size) !=
        ERROR_SUCCESS) {
      return fallback;
    }
    // The size counts the terminating null, so the text is cut at the first null.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return win::Narrow(text);
  }

  int GetInt(const std::string& section, const std::string& entry, int fallback) override {
    std::lock_guard lock(mutex_);
    DWORD value = 0;
    DWORD size = sizeof value;
    // Only REG_DWORD values are accepted; any other type, or a missing value, gives `fallback`.
    if (::RegGetValueW(HKEY_CURRENT_USER, Key(section).c_str(), win::Widen(entry).c_str(), RRF_RT_REG_DWORD, nullptr,
                       &value, &size) != ERROR_SUCCESS) {
      return fallback;
    }
    return static_cast<int>(value);
  }

  bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override {
    std::lock_guard lock(mutex_);
    const std::wstring text = win::Widen(value);
    // The byte count includes the terminating null; for example, "ab" is stored as 6 bytes.
    return Write(section, entry, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  bool WriteInt(const std::string& section, const std::string& entry, int value) override {
    std::lock_guard lock(mutex_);
    // A negative int is stored as its DWORD bit pattern, so -1 becomes 0xFFFFFFFF, and GetInt
    // casts it back.
    const DWORD data = static_cast<DWORD>(value);
    return Write(section, entry, REG_DWORD, &data, sizeof data);
  }

 private:
  std::wstring Key(const std::string& section) const { return root_ + L"\\" + win::Widen(section); }

  // Creates the section's subkey when it is absent, opened for setting values only. Returns false
  // when either the create or the set fails, and closes the key in both cases.
  bool Write(const std::string& section, const std::string& entry, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, Key(section).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const bool ok = ::RegSetValueExW(key, win::Widen(entry).c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
                    ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
  }

  std::mutex mutex_;
  std::wstring root_;
};

}  // namespace

// SharedProfile is given the title and a factory that runs inside it. The factory creates or opens
// the root key once, to probe it. On failure it writes an error text when `error` is not null and
// returns a MemoryProfile instead.
std::shared_ptr<Profile> OpenUserProfile(const std::string& applicationTitle, std::string* error) {
  return SharedProfile(applicationTitle, [&]() -> std::shared_ptr<Profile> {
    const std::wstring root = L"Software\\QOVA\\" + win::Widen(applicationTitle);
    HKEY key = nullptr;
    const LSTATUS status =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
      if (error != nullptr) *error = "cannot open HKEY_CURRENT_USER\\" + win::Narrow(root) + ": error " + std::to_string(status);
      return std::make_shared<MemoryProfile>();
    }
    ::RegCloseKey(key);
    return std::make_shared<RegistryProfile>(root);
  });
}

}  // namespace platform
