/*
 * Runs each cable probe on a thread of its own and posts its answer to the owner's loop; Take,
 * called on that post, joins the finished thread, and the destructor joins any still held.
 */
#include "station/cable_probes.h"

namespace station {

CableProbes::~CableProbes() {
  for (auto& [job, thread] : jobs_) thread.join();
}

void CableProbes::Start(const std::string& port, std::size_t tag) {
  const std::uint32_t job = nextJob_++;
  // lParam: the job's number above the answer's byte.
  jobs_.emplace(job, std::thread([target = target_, message = message_, port, tag, job] {
                  const ProbeAnswer answer = ProbeHandset(port);
                  target.Post(message, tag, (static_cast<platform::LPARAM>(job) << 8) | static_cast<int>(answer));
                }));
}

CableProbes::Answer CableProbes::Take(platform::WPARAM wParam, platform::LPARAM lParam) {
  // The job's number sits above the answer's low byte; a number no longer held is skipped, and the
  // tag and answer are still returned.
  if (const auto done = jobs_.find(static_cast<std::uint32_t>(lParam >> 8)); done != jobs_.end()) {
    done->second.join();  // its post was its last step
    jobs_.erase(done);
  }
  return {static_cast<std::size_t>(wParam), static_cast<ProbeAnswer>(lParam & 0xFF)};
}

}  // namespace station
