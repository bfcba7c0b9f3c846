/*
 * Holds an in-memory registry tree: keys keep subkeys and values in insertion order, plus maps
 * from upper-cased names to their positions, so lookups ignore ASCII case. Paths are
 * backslash-separated. OpenKey walks existing keys only, and CreateKey adds whatever is missing.
 */
#include "platform/registry_view.h"

#include <algorithm>

namespace platform {

namespace {

// Only ASCII a–z fold; other bytes, including UTF-8 sequences, must match exactly.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// Calls `visit` with each backslash-separated component of `path`; stops and returns false
// when a component is empty or `visit` returns false.
template <typename Visit>
bool ForEachComponent(std::string_view path, Visit visit) {
  // An empty path, a doubled backslash or a trailing one yields an empty component and returns
  // false.
  while (true) {
    const std::size_t cut = path.find('\\');
    const std::string_view part = path.substr(0, cut);
    if (part.empty() || !visit(part)) return false;
    if (cut == std::string_view::npos) return true;
    path.remove_prefix(cut + 1);
  }
}

}  // namespace

bool RegistryNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  const auto found = subkeyIndex_.find(Folded(name));
  // The index stores positions in subkeys_, which is only appended to here, so the positions stay
  // valid.
  return found == subkeyIndex_.end() ? nullptr : subkeys_[found->second].get();
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  const auto found = valueIndex_.find(Folded(name));
  return found == valueIndex_.end() ? nullptr : &values_[found->second];
}

RegistryKey& RegistryKey::AddSubkey(std::string_view name) {
  // Adding "ENUM" after "Enum" returns the existing key, which keeps its first spelling.
  const auto [place, added] = subkeyIndex_.try_emplace(Folded(name), subkeys_.size());
  if (added) subkeys_.push_back(std::make_unique<RegistryKey>(std::string(name)));
  return *subkeys_[place->second];
}

void RegistryKey::SetValue(RegistryValue value) {
  const auto [place, added] = valueIndex_.try_emplace(Folded(value.name), values_.size());
  if (added) {
    values_.push_back(std::move(value));
  } else {
    // A replacement keeps the value's position but takes the new value's name spelling.
    values_[place->second] = std::move(value);
  }
}

void RegistryKey::SetString(std::string_view name, std::string_view text) {
  SetValue({std::string(name), RegistryValue::Type::kString, std::string(text), 0});
}

void RegistryKey::SetDword(std::string_view name, std::uint32_t data) {
  SetValue({std::string(name), RegistryValue::Type::kDword, {}, data});
}

const RegistryKey* RegistryView::OpenKey(std::string_view path) const {
  const RegistryKey* key = &root_;
  const bool whole = ForEachComponent(path, [&key](std::string_view part) {
    key = key->FindSubkey(part);
    return key != nullptr;
  });
  return whole ? key : nullptr;
}

RegistryKey* RegistryView::CreateKey(std::string_view path) {
  // The path is checked whole first so that "A\\B" with an empty middle creates nothing; otherwise
  // "A" would be added before the walk stopped.
  if (!ForEachComponent(path, [](std::string_view) { return true; })) return nullptr;
  RegistryKey* key = &root_;
  ForEachComponent(path, [&key](std::string_view part) {
    key = &key->AddSubkey(part);
    return true;
  });
  return key;
}

}  // namespace platform
