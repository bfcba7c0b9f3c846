#pragma once
// The per-user settings store: sections with named string and integer entries.
#include <map>
#include <mutex>
#include <string>

namespace platform {

class Profile {
 public:
  virtual ~Profile() = default;
  virtual std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) = 0;
  virtual int GetInt(const std::string& section, const std::string& entry, int fallback) = 0;
  virtual bool WriteString(const std::string& section, const std::string& entry, const std::string& value) = 0;
  virtual bool WriteInt(const std::string& section, const std::string& entry, int value) = 0;
};

// Keeps the entries in memory only (tests, and a fallback when no store can be opened).
class MemoryProfile : public Profile {
 public:
  std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) override;
  int GetInt(const std::string& section, const std::string& entry, int fallback) override;
  bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override;
  bool WriteInt(const std::string& section, const std::string& entry, int value) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> strings_;
  std::map<std::pair<std::string, std::string>, int> ints_;
};

}  // namespace platform
