#pragma once
// --events: every change a user of the dialog would see, as one JSON object a line on
// standard output, written as it happens, so that a program (the station among them) can
// follow a run without reading its human output. The run's --json object comes last, as the
// event "result".
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

class EventStream {
 public:
  explicit EventStream(std::FILE* out) : out_(out) {}

  // {"event":"status","text":...}
  void Status(const std::string& text);
  // {"event":"progress","position":p,"range":r,"percent":n}: p of r steps (during the
  // transfer a step is one segment acknowledged).
  void Progress(int position, int lower, int upper);
  // {"event":"box","text":...,"number":n,"failure":bool[,"answer":"yes"|"no"]}
  void Box(std::uint32_t number, const std::string& text, bool failure, const char* answer = nullptr);
  // {"event":"check","text":...,"passed":bool}: --verify's check after a completion
  void Check(const std::string& text, bool passed);
  // {"event":"result", ...the run's object}
  void Result(const nlohmann::ordered_json& run);

 private:
  void Write(const nlohmann::ordered_json& event);

  std::FILE* out_;
};

}  // namespace cli
