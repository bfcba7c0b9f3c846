#pragma once
// --watch: the probes of the cables whose upgrade has ended, each on a thread of its own, so
// that the station's loop never waits for a quiet line (a probe takes up to 300 ms) however
// many cables it watches. A probe's answer is posted to the station's window.
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "station/cable_watch.h"
#include "platform/message_window.h"

namespace station {

class CableProbes {
 public:
  // What a probe posts, as `message`.
  struct Answer {
    std::size_t tag = 0;  // as given to Start
    ProbeAnswer answer = ProbeAnswer::Unknown;
  };

  CableProbes(platform::WindowHandle target, platform::UINT message) : target_(std::move(target)), message_(message) {}
  ~CableProbes();  // waits for the probes under way
  CableProbes(const CableProbes&) = delete;
  CableProbes& operator=(const CableProbes&) = delete;

  // Probes `port` (ProbeHandset) on a thread of its own.
  void Start(const std::string& port, std::size_t tag);
  // On `message`: the answer it carries. The probe's thread is done with.
  Answer Take(platform::WPARAM wParam, platform::LPARAM lParam);

 private:
  platform::WindowHandle target_;
  platform::UINT message_;
  std::uint32_t nextJob_ = 0;
  std::map<std::uint32_t, std::thread> jobs_;
};

}  // namespace station
