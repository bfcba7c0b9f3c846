// The registry view of the running Windows system: the places the upgrader reads, copied from
// the real registry at each snapshot (the serial device map, the handset driver's service
// and the device instances it lists, the modem class keys). Keys that cannot be opened are
// left out, as a reader of the registry would find them missing.
#include <windows.h>

#include <string>
#include <vector>

#include "registry_windows.h"
#include "win32_error.h"

namespace platform {
namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const wchar_t* kDriverService = L"SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI";
constexpr const wchar_t* kEnum = L"SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const wchar_t* kModemClass =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}";
// Deeper than any of the copied places goes.
constexpr int kMaxDepth = 6;

RegistryValue ConvertValue(std::wstring name, DWORD type, const std::vector<BYTE>& data, DWORD size) {
  RegistryValue value;
  value.name = win::Narrow(name);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    value.type = RegistryValue::Type::kString;
    value.text = win::Narrow(text);
  } else if (type == REG_DWORD && size == sizeof(DWORD)) {
    value.type = RegistryValue::Type::kDword;
    value.dword = *reinterpret_cast<const DWORD*>(data.data());
  } else {
    value.type = RegistryValue::Type::kOther;
  }
  return value;
}

void CopyKey(HKEY source, RegistryKey& target, int depth) {
  DWORD subkeys = 0, maxSubkeyName = 0, values = 0, maxValueName = 0, maxData = 0;
  if (::RegQueryInfoKeyW(source, nullptr, nullptr, nullptr, &subkeys, &maxSubkeyName, nullptr, &values, &maxValueName,
                         &maxData, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::vector<wchar_t> name(std::max(maxSubkeyName, maxValueName) + 2);
  std::vector<BYTE> data(maxData + sizeof(wchar_t));
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    if (::RegEnumValueW(source, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      continue;
    }
    target.SetValue(ConvertValue(std::wstring(name.data(), nameLength), type, data, size));
  }
  if (depth >= kMaxDepth) return;
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (::RegEnumKeyExW(source, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      continue;
    }
    const std::wstring child(name.data(), nameLength);
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(source, child.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) continue;
    CopyKey(handle, target.AddSubkey(win::Narrow(child)), depth + 1);
    ::RegCloseKey(handle);
  }
}

// Copies HKEY_LOCAL_MACHINE\<path> into the view; false when the key cannot be opened.
bool CopyMachineKey(RegistryView& view, const std::wstring& path) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegistryKey* key = view.CreateKey(std::string(kHkeyLocalMachine) + "\\" + win::Narrow(path));
  if (key != nullptr) CopyKey(handle, *key, 0);
  ::RegCloseKey(handle);
  return true;
}

}  // namespace

RegistryView SystemRegistryProvider::Snapshot(LogSink&) const {
  RegistryView view;
  CopyMachineKey(view, kSerialComm);
  CopyMachineKey(view, kModemClass);
  if (!CopyMachineKey(view, kDriverService)) return view;
  // The device instances the driver's service lists, each by its instance path.
  const RegistryKey* instances =
      view.OpenKey(std::string(kHkeyLocalMachine) + "\\" + win::Narrow(kDriverService) + "\\Enum");
  if (instances == nullptr) return view;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < instances->ValueCount(); ++i) {
    const RegistryValue& value = instances->Value(i);
    if (value.type == RegistryValue::Type::kString && !value.name.empty() &&
        value.name.find_first_not_of("0123456789") == std::string::npos) {
      paths.push_back(value.text);
    }
  }
  for (const std::string& path : paths) CopyMachineKey(view, kEnum + win::Widen(path));
  return view;
}

std::unique_ptr<RegistryProvider> MakeSystemRegistryProvider(std::vector<UsbId>, std::vector<UsbModemName>) {
  // The driver's own keys already name the handset's devices: the ids narrow nothing here.
  return std::make_unique<SystemRegistryProvider>();
}

}  // namespace platform
