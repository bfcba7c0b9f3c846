/*
 * Builds pretty-printed JSON text in out_, with one member or element per line. first_ is a stack
 * holding one flag per open object or array, true until its first item is written. item() uses
 * that flag to choose between a bare newline and a comma plus newline, indents two spaces per open
 * level, and writes the quoted key when one is given; an empty key writes none, as for array
 * elements. Each begin_ call pushes a flag and each end_ call pops one, so the calls must pair and
 * nest.
 */
#include "json_writer.h"

#include <cstdio>

namespace vzsim {

std::string JsonWriter::quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

void JsonWriter::item(const std::string& key) {
  if (!first_.empty()) {
    out_ += first_.back() ? "\n" : ",\n";
    first_.back() = false;
  }
  out_.append(first_.size() * 2, ' ');
  if (!key.empty()) out_ += quote(key) + ": ";
}

JsonWriter& JsonWriter::begin_object(const std::string& key) {
  item(key);
  out_ += "{";
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  bool empty = first_.back();
  first_.pop_back();
  // An object that got no item closes on its own line as {}; otherwise the brace goes on a new
  // line, indented to the parent's depth.
  if (!empty) out_ += "\n" + std::string(first_.size() * 2, ' ');
  out_ += "}";
  // Only the outermost object ends the text with a newline.
  if (first_.empty()) out_ += "\n";
  return *this;
}

JsonWriter& JsonWriter::begin_array(const std::string& key) {
  item(key);
  out_ += "[";
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  bool empty = first_.back();
  first_.pop_back();
  if (!empty) out_ += "\n" + std::string(first_.size() * 2, ' ');
  out_ += "]";
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& key, const std::string& text) {
  item(key);
  out_ += quote(text);
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& key, uint64_t number) {
  item(key);
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& key, bool flag) {
  item(key);
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null(const std::string& key) {
  item(key);
  out_ += "null";
  return *this;
}

}  // namespace vzsim
