#pragma once
// A read-only view of a device registry: keys with subkeys and named values, as the
// Windows registry holds them. Key and value names compare without regard to letter case,
// as on Windows. Enumeration is by index in the order the keys and values were added, which
// is the order a registry export lists them.
//
// Views are filled by a provider (registry_provider.h): a `.reg` export or the running
// system's devices. Readers only use the const interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

inline constexpr std::string_view kHkeyLocalMachine = "HKEY_LOCAL_MACHINE";

// Letter-case-blind comparison of key and value names (ASCII letters fold).
bool RegistryNamesEqual(std::string_view a, std::string_view b);

struct RegistryValue {
  enum class Type { kString, kDword, kOther };

  std::string name;  // empty for the key's default value ("@" in an export)
  Type type = Type::kString;
  std::string text;         // kString: the data (UTF-8)
  std::uint32_t dword = 0;  // kDword: the data
};

class RegistryKey {
 public:
  explicit RegistryKey(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  std::size_t SubkeyCount() const { return subkeys_.size(); }
  const RegistryKey& Subkey(std::size_t index) const { return *subkeys_[index]; }
  const RegistryKey* FindSubkey(std::string_view name) const;

  std::size_t ValueCount() const { return values_.size(); }
  const RegistryValue& Value(std::size_t index) const { return values_[index]; }
  const RegistryValue* FindValue(std::string_view name) const;

  // Building (providers only). The subkey of that name in any letter case, made when missing.
  RegistryKey& AddSubkey(std::string_view name);
  // Replaces a value of the same name in any letter case, keeping its place; else appends.
  void SetValue(RegistryValue value);
  void SetString(std::string_view name, std::string_view text);
  void SetDword(std::string_view name, std::uint32_t data);

 private:
  std::string name_;
  std::vector<std::unique_ptr<RegistryKey>> subkeys_;
  std::vector<RegistryValue> values_;
  // Index in subkeys_ and values_ by the name with its letters folded to upper case.
  std::unordered_map<std::string, std::size_t> subkeyIndex_;
  std::unordered_map<std::string, std::size_t> valueIndex_;
};

class RegistryView {
 public:
  RegistryView() : root_("") {}

  // The key at a backslash-separated path that starts with the root key's name, e.g.
  // "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"; nullptr when there is none.
  // Empty path components (a doubled or trailing backslash) name no key.
  const RegistryKey* OpenKey(std::string_view path) const;

  // The key at `path`, made with its missing parents; nullptr for a path with an empty
  // component (nothing is made then). Providers only.
  RegistryKey* CreateKey(std::string_view path);

  bool Empty() const { return root_.SubkeyCount() == 0; }

 private:
  RegistryKey root_;
};

}  // namespace platform
