/*
 * Writes each event as one line of compact JSON and flushes it at once, so a program reading the
 * pipe sees it as it happens. The public methods only build the object for their event and hand it
 * to Write.
 */
#include "event_stream.h"

#include <algorithm>

namespace cli {

void EventStream::Write(const nlohmann::ordered_json& event) {
  // An indent of -1 gives a single line; ensure_ascii false keeps UTF-8 as it is, and the replace
  // handler substitutes invalid UTF-8 instead of throwing.
  const std::string line = event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void EventStream::Status(const std::string& text) { Write({{"event", "status"}, {"text", text}}); }

void EventStream::Progress(int position, int lower, int upper) {
  const long long range = std::max(0, upper - lower);
  // Example: position 7 with bounds 2 and 12 gives range 10, done 5 and percent 50. A position
  // outside the bounds is clamped, and an empty or inverted range reports 0 percent without
  // dividing.
  const long long done = std::clamp<long long>(static_cast<long long>(position) - lower, 0, range);
  Write({{"event", "progress"},
         {"position", done},
         {"range", range},
         {"percent", range == 0 ? 0 : done * 100 / range}});
}

void EventStream::Box(std::uint32_t number, const std::string& text, bool failure, const char* answer) {
  nlohmann::ordered_json event{{"event", "box"}, {"text", text}, {"number", number}, {"failure", failure}};
  if (answer != nullptr) event["answer"] = answer;
  Write(event);
}

void EventStream::Check(const std::string& text, bool passed) {
  Write({{"event", "check"}, {"text", text}, {"passed", passed}});
}

void EventStream::Result(const nlohmann::ordered_json& run) {
  nlohmann::ordered_json event{{"event", "result"}};
  // The run's keys follow "event" in order; a key the run shares with it is overwritten by the
  // run's value.
  event.update(run);
  Write(event);
}

}  // namespace cli
