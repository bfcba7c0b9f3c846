/*
 * Keeps the .reg text file in step with the simulated handsets by reading it into a list of
 * sections, editing that list and writing it back. update opens and locks the file and checks that
 * the locked file is still the one at the path. It then parses the text into Section records and
 * hands them to a change callback. Depending on what the callback returns, it either renders the
 * sections to a temporary file renamed over the path, or deletes the file. Each public entry point
 * pairs an add or remove step with lists_handset, which decides whether the file still has
 * anything to keep.
 */
#include "registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace vzsim {
namespace {

const std::string kRoot = "HKEY_LOCAL_MACHINE\\";
const std::string kSerialComm = kRoot + "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const std::string kService = kRoot + "SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI";
const std::string kServiceEnum = kService + "\\Enum";
const std::string kEnum = kRoot + "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kModemClass = kRoot + "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\";
// Modem keys carry a four-digit index, and add_modem tries 0 to 99 in order.
constexpr int kModemKeys = 100;  // ...\0000 to ...\0099

// One bracketed key of the file with its values in file order; data is kept exactly as written (a
// quoted string or dword:...), so values this code does not interpret survive a parse and render
// round trip.
struct Section {
  std::string key;
  std::vector<std::pair<std::string, std::string>> values;  // name (unescaped), raw data as written
};

// Puts a backslash before each backslash and double quote, as .reg strings need; for example
// C:\a"b becomes C:\\a\"b.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Drops each backslash and keeps the character after it, so it undoes escape; a backslash that is
// the last character is kept as it is.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

std::string quoted(const std::string& s) { return "\"" + escape(s) + "\""; }

// Eight lower-case hex digits after "dword:", for example 3 gives dword:00000003.
std::string dword(unsigned v) {
  char text[32];
  std::snprintf(text, sizeof text, "dword:%08x", v);
  return text;
}

// The enum instance path the handset's device is filed under; usb_serial keeps the instances of
// different handsets apart.
std::string instance_path(const RegistryEntry& e) {
  return "FTDIBUS\\VID_0403+PID_6015+" + e.usb_serial + "\\0000";
}

// Reads only key lines "[...]" and value lines that start with a quote; the header, blank lines
// and value lines before the first key are dropped. A trailing \r from CRLF text is removed first.
std::vector<Section> parse(const std::string& text) {
  std::vector<Section> sections;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (!sections.empty() && line.size() > 2 && line.front() == '"') {
      // "name"=data; the name's closing quote is the first one not escaped.
      size_t i = 1;
      while (i < line.size() && line[i] != '"') i += (line[i] == '\\') ? 2 : 1;
      // i stops on the closing quote, or past the end when there is none; a name not followed at
      // once by "=" is skipped, and the data is everything after the "=".
      if (i + 1 < line.size() && line[i + 1] == '=')
        sections.back().values.emplace_back(unescape(line.substr(1, i - 1)), line.substr(i + 2));
    }
  }
  return sections;
}

// Writes the header and a blank line before each key, so rendering a parsed file keeps every
// section and value that parse accepted.
std::string render(const std::vector<Section>& sections) {
  std::string out = "Windows Registry Editor Version 5.00\n";
  for (const Section& s : sections) {
    out += "\n[" + s.key + "]\n";
    for (const auto& [name, data] : s.values) out += quoted(name) + "=" + data + "\n";
  }
  return out;
}

// Returns the first section with that key, or appends an empty one at the end; the returned
// reference stays valid only until another section is appended.
Section& section(std::vector<Section>& sections, const std::string& key) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.key == key; });
  if (it != sections.end()) return *it;
  sections.push_back({key, {}});
  return sections.back();
}

// Removes every section with that key, duplicates included.
void erase_section(std::vector<Section>& sections, const std::string& key) {
  sections.erase(std::remove_if(sections.begin(), sections.end(), [&](const Section& s) { return s.key == key; }),
                 sections.end());
}

// Count and NextInstance, compared without regard to case, are the only values of the service's
// Enum key that are not instance paths.
bool is_bookkeeping(const std::string& name) {
  return strcasecmp(name.c_str(), "Count") == 0 || strcasecmp(name.c_str(), "NextInstance") == 0;
}

// Rewrites the driver's instance list as "0".."n-1" plus its bookkeeping values.
void set_instances(Section& s, const std::vector<std::string>& paths) {
  // Instances are renumbered from 0 so a removal leaves no gap; two paths give "0" and "1", then
  // Count and NextInstance both dword:00000002.
  s.values.clear();
  for (size_t i = 0; i < paths.size(); ++i) s.values.emplace_back(std::to_string(i), quoted(paths[i]));
  s.values.emplace_back("Count", dword(static_cast<unsigned>(paths.size())));
  s.values.emplace_back("NextInstance", dword(static_cast<unsigned>(paths.size())));
}

// Every other value with at least two characters of data counts as a path, with its outer quotes
// stripped and unescaped.
std::vector<std::string> instances(const Section& s) {
  std::vector<std::string> paths;
  for (const auto& [name, data] : s.values)
    if (!is_bookkeeping(name) && data.size() >= 2) paths.push_back(unescape(data.substr(1, data.size() - 2)));
  return paths;
}

std::string device_value_name(const RegistryEntry& e) { return "\\Device\\VZSIM_" + e.usb_serial; }

// Adding the same entry twice leaves one map value and one instance: the old map value is dropped
// and the path is appended only when absent. The service key is only ensured to exist.
void add(std::vector<Section>& sections, const RegistryEntry& e) {
  Section& map = section(sections, kSerialComm);
  std::erase_if(map.values, [&](const auto& v) { return v.first == device_value_name(e); });
  map.values.emplace_back(device_value_name(e), quoted(e.port_name));
  section(sections, kService);
  Section& list = section(sections, kServiceEnum);
  auto paths = instances(list);
  if (std::find(paths.begin(), paths.end(), instance_path(e)) == paths.end()) paths.push_back(instance_path(e));
  set_instances(list, paths);
  // The device key and its Device Parameters are overwritten with fixed values, whatever they held
  // before.
  Section& device = section(sections, kEnum + instance_path(e));
  device.values = {{"Service", quoted("FTSER2K_QV_VZ_MINI")}, {"FriendlyName", quoted("VZ-MINI (simulated)")}};
  section(sections, kEnum + instance_path(e) + "\\Device Parameters").values = {{"PortName", quoted(e.port_name)}};
}

// For example index 7 gives the class key ending in \0007.
std::string modem_key(int index) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", index);
  return kModemClass + digits;
}

bool has_section(const std::vector<Section>& sections, const std::string& key) {
  return std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.key == key; });
}

// Whether the file still lists a handset of either kind.
bool lists_handset(const std::vector<Section>& sections) {
  // A serial map with at least one value counts, and so does any key under the modem class, even
  // one with no values; an empty serial map does not.
  for (const Section& s : sections) {
    if (s.key == kSerialComm && !s.values.empty()) return true;
    if (s.key.rfind(kModemClass, 0) == 0) return true;
  }
  return false;
}

void remove(std::vector<Section>& sections, const RegistryEntry& e) {
  // section creates the map when it is absent, so a file without one gives last = true and the
  // driver keys are cleared below.
  Section& map = section(sections, kSerialComm);
  std::erase_if(map.values, [&](const auto& v) { return v.first == device_value_name(e); });
  // Taken right after this handset's map value goes: true means no serial handset is left in the
  // file.
  const bool last = map.values.empty();
  Section& list = section(sections, kServiceEnum);
  auto paths = instances(list);
  std::erase(paths, instance_path(e));
  set_instances(list, paths);
  erase_section(sections, kEnum + instance_path(e) + "\\Device Parameters");
  erase_section(sections, kEnum + instance_path(e));
  if (last) {  // modem keys may keep the file: leave no empty driver behind
    erase_section(sections, kSerialComm);
    erase_section(sections, kServiceEnum);
    erase_section(sections, kService);
  }
}

// Claims the lowest free index. e.index is set only on success; when all 100 are taken, error is
// set and sections are left unchanged.
bool add_modem(std::vector<Section>& sections, ModemRegistryEntry& e, std::string& error) {
  for (int index = 0; index < kModemKeys; ++index) {
    if (has_section(sections, modem_key(index))) continue;
    section(sections, modem_key(index)).values = {{"DriverDesc", quoted(e.description)},
                                                  {"AttachedTo", quoted(e.port_name)}};
    e.index = index;
    return true;
  }
  error = "all " + std::to_string(kModemKeys) + " modem keys are taken";
  return false;
}

// Erases the key only while its AttachedTo still names this entry's port, so a key that another
// handset has since taken at the same index is left alone.
void remove_modem(std::vector<Section>& sections, const ModemRegistryEntry& e) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.key == modem_key(e.index); });
  if (it == sections.end()) return;
  const bool ours = std::any_of(it->values.begin(), it->values.end(), [&](const auto& v) {
    return strcasecmp(v.first.c_str(), "AttachedTo") == 0 && v.second == quoted(e.port_name);
  });
  if (ours) sections.erase(it);
}

// Runs `change` on the file's sections under an exclusive lock and publishes the result.
template <typename Change>
bool update(const std::string& path, std::string& error, Change change) {
  // Opening again when the file at path changes between open and lock; after 100 attempts the
  // update gives up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    flock(fd, LOCK_EX);
    struct stat held {}, current {};
    // A process that renamed a new file over path, or deleted it, while this one waited leaves the
    // lock on an inode no longer at path; comparing inode numbers catches this and the loop opens
    // the path again.
    if (fstat(fd, &held) != 0 || stat(path.c_str(), &current) != 0 || held.st_ino != current.st_ino) {
      close(fd);  // replaced or removed while we waited for the lock
      continue;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    std::vector<Section> sections = parse(text);
    bool keep = change(sections);
    bool ok = true;
    if (keep) {
      // The pid suffix keeps the temporary names of processes sharing one file apart; rename
      // replaces the file in one step, so a reader sees either the old text or the new.
      const std::string temp = path + ".new." + std::to_string(getpid());
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << render(sections);
      out.close();
      if (!out || rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        ok = false;
      }
    } else {
      // The callback reported nothing left to list, so the file is deleted while the lock is still
      // held.
      unlink(path.c_str());
    }
    // Closing drops the lock only once the new file is in place or the old one is deleted.
    close(fd);
    return ok;
  }
  error = path + ": kept changing under the lock";
  return false;
}

}  // namespace

bool registry_add(const std::string& path, const RegistryEntry& entry, bool replace, std::string& error) {
  return update(path, error, [&](std::vector<Section>& sections) {
    if (replace) sections.clear();
    add(sections, entry);
    return true;
  });
}

bool registry_remove(const std::string& path, const RegistryEntry& entry, std::string& error) {
  struct stat st {};
  // A missing file counts as success and is not created, which update would otherwise do.
  if (stat(path.c_str(), &st) != 0) return true;  // nothing to remove
  return update(path, error, [&](std::vector<Section>& sections) {
    remove(sections, entry);
    return lists_handset(sections);
  });
}

bool registry_add_modem(const std::string& path, ModemRegistryEntry& entry, bool replace, std::string& error) {
  std::string full;
  bool added = false;
  // full receives add_modem's message, so error is left to update's own open and write failures.
  bool written = update(path, error, [&](std::vector<Section>& sections) {
    if (replace) sections.clear();
    added = add_modem(sections, entry, full);
    // When no key is free, the file is still rewritten if it lists a handset, or deleted
    // otherwise, and the call then reports the full message.
    return added || lists_handset(sections);
  });
  if (written && !added) error = path + ": " + full;
  return written && added;
}

bool registry_remove_modem(const std::string& path, const ModemRegistryEntry& entry, std::string& error) {
  struct stat st {};
  // An entry never added (index -1) or a missing file leaves nothing to remove.
  if (entry.index < 0 || stat(path.c_str(), &st) != 0) return true;  // nothing to remove
  return update(path, error, [&](std::vector<Section>& sections) {
    remove_modem(sections, entry);
    return lists_handset(sections);
  });
}

}  // namespace vzsim
