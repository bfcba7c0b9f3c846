/*
 * Puts the calling thread and the threads of other processes that have a path open on one
 * processor. Each thread's policy, parameters and affinity are saved first so release can put them
 * back. take_in_openers does nothing until claim has succeeded. Writers are found through /proc by
 * comparing each process's descriptor links with the path.
 */
#include "shared_cpu.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vzsim {
namespace {

// Calls `each` with every entry of `dir` whose name is a number (a pid or a descriptor).
void for_each_number(const std::string& dir, const std::function<void(const std::string&)>& each) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      each(name);
    }
  }
  closedir(d);
}

// Compares each /proc/<pid>/fd link target with path exactly; a target cut at 256 bytes cannot
// match, and an unreadable fd directory gives false.
bool has_open(const std::string& pid, const std::string& path) {
  bool found = false;
  const std::string fds = "/proc/" + pid + "/fd";
  for_each_number(fds, [&](const std::string& fd) {
    char target[256];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
    found |= n > 0 && std::string(target, static_cast<size_t>(n)) == path;
  });
  return found;
}

}  // namespace

void SharedCpu::claim() {
  if (claimed_) return;
  const int cpu = sched_getcpu();
  // This thread's settings are saved before any change; on any failure here claimed_ stays false,
  // and take_in_openers and release leave it alone.
  if (cpu < 0 || !save(0, self_)) return;
  CPU_ZERO(&cpu_);
  CPU_SET(cpu, &cpu_);
  if (sched_setaffinity(0, sizeof cpu_, &cpu_) != 0) return;
  claimed_ = true;
  const sched_param fifo{1};
  // SCHED_RESET_ON_FORK makes children forked by this thread start at the normal policy; above_
  // records whether FIFO was granted.
  above_ = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &fifo) == 0;
}

void SharedCpu::take_in_openers(const std::string& path) {
  if (!claimed_) return;
  const std::string self = std::to_string(getpid());
  for_each_number("/proc", [&](const std::string& pid) {
    if (pid == self || !has_open(pid, path)) return;
    for_each_number("/proc/" + pid + "/task", [&](const std::string& tid) { take_in(std::atoi(tid.c_str())); });
  });
}

void SharedCpu::take_in(pid_t tid) {
  // A thread already taken in is skipped, so its saved settings stay the ones from before it was
  // first taken in.
  if (std::any_of(writers_.begin(), writers_.end(), [&](const Saved& s) { return s.tid == tid; })) return;
  Saved saved;
  if (!save(tid, saved) || sched_setaffinity(tid, sizeof cpu_, &cpu_) != 0) return;
  writers_.push_back(saved);
  // When this thread got FIFO the writer keeps its policy; only otherwise is it lowered to
  // SCHED_IDLE.
  if (above_) return;
  const sched_param idle{0};
  sched_setscheduler(tid, SCHED_IDLE, &idle);
}

void SharedCpu::release() {
  for (const Saved& writer : writers_) restore(writer);  // threads that have ended refuse: nothing to give back
  writers_.clear();
  // self_ is restored only when claim completed, since only then was it saved and changed.
  if (claimed_) restore(self_);
  claimed_ = above_ = false;
}

bool SharedCpu::save(pid_t tid, Saved& saved) {
  saved.tid = tid;
  saved.policy = sched_getscheduler(tid);
  return saved.policy >= 0 && sched_getparam(tid, &saved.param) == 0 &&
         sched_getaffinity(tid, sizeof saved.cpus, &saved.cpus) == 0;
}

void SharedCpu::restore(const Saved& saved) {
  sched_setscheduler(saved.tid, saved.policy, &saved.param);
  sched_setaffinity(saved.tid, sizeof saved.cpus, &saved.cpus);
}

}  // namespace vzsim
