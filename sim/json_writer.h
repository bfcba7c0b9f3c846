// A small JSON writer: one value per line, two-space indents, keys in the order written.
// Text is taken as bytes; each byte above 0x7F is written as the character of that code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vzsim {

class JsonWriter {
 public:
  JsonWriter& begin_object(const std::string& key = {});
  JsonWriter& end_object();
  JsonWriter& begin_array(const std::string& key = {});
  JsonWriter& end_array();
  JsonWriter& value(const std::string& key, const std::string& text);
  JsonWriter& value(const std::string& key, const char* text) { return value(key, std::string(text)); }
  JsonWriter& value(const std::string& key, uint64_t number);
  JsonWriter& value(const std::string& key, int number) { return value(key, static_cast<uint64_t>(number)); }
  JsonWriter& value(const std::string& key, unsigned number) { return value(key, static_cast<uint64_t>(number)); }
  JsonWriter& value(const std::string& key, bool flag);
  JsonWriter& null(const std::string& key);

  // The document; all objects and arrays must be closed.
  const std::string& text() const { return out_; }

 private:
  void item(const std::string& key);
  static std::string quote(const std::string& text);

  std::string out_;
  std::vector<bool> first_;  // per open container: no item written yet
};

}  // namespace vzsim
