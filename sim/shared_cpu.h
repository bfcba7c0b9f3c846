// The loader and the product's writer on one processor, the loader above it. The loader lets
// one write through at a time: it wakes on the write (inotify, raised inside the writer's
// write) and, being above the writer on the writer's processor, runs before the writer can
// write again, however busy the machine is. The loader takes SCHED_FIFO 1 where it may; where
// it may not, the writer is put at SCHED_IDLE instead. Everything is given back on release.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vzsim {

class SharedCpu {
 public:
  SharedCpu() = default;
  SharedCpu(const SharedCpu&) = delete;
  SharedCpu& operator=(const SharedCpu&) = delete;
  ~SharedCpu() { release(); }

  // Pins this thread to the processor it runs on and raises it above ordinary programs where
  // it may. The loop blocks between the writes it lets through, so the processor is not kept.
  void claim();
  // Puts every thread of every other process that has `path` open on that processor, below
  // this thread. Threads taken in before are left as they are.
  void take_in_openers(const std::string& path);
  // Gives this thread and the writers taken in their processors and priorities back. Threads
  // a writer's process started after it was taken in keep the one processor.
  void release();

 private:
  struct Saved {
    pid_t tid = 0;
    cpu_set_t cpus{};
    int policy = SCHED_OTHER;
    sched_param param{};
  };

  void take_in(pid_t tid);
  static bool save(pid_t tid, Saved& saved);
  static void restore(const Saved& saved);

  bool claimed_ = false;
  bool above_ = false;  // this thread runs at SCHED_FIFO
  cpu_set_t cpu_{};     // the one processor
  Saved self_;
  std::vector<Saved> writers_;
};

}  // namespace vzsim
