#pragma once
// A worker on a thread of the test's own, with a second window on the same loop so that the
// test can run code on the worker's thread in order with the messages posted to the worker.
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "engine/upgrade_worker.h"
#include "platform/profile.h"
#include "recording_dialog.h"

namespace test {

class WorkerHarness {
 public:
  explicit WorkerHarness(std::shared_ptr<platform::RegistryProvider> registry,
                         std::shared_ptr<platform::Profile> profile = std::make_shared<platform::MemoryProfile>())
      : logWindow(std::make_shared<MemoryLogWindow>()), profile(std::move(profile)) {
    std::promise<void> ready;
    thread_ = std::thread([this, registry, &ready] {
      platform::MessageLoop loop;
      CUpgradeWorker worker(loop, WorkerServices{dialog.Handle(), logWindow, this->profile, registry, nullptr, {}});
      platform::MessageWindow runner(loop, [](platform::UINT, platform::WPARAM w, platform::LPARAM) {
        (*reinterpret_cast<std::function<void()>*>(w))();
        return platform::LRESULT{1};
      });
      loop_ = &loop;
      worker_ = &worker;
      runner_ = runner.Handle();
      ready.set_value();
      loop.Run();
    });
    ready.get_future().wait();
  }

  ~WorkerHarness() {
    if (!thread_.joinable()) return;
    OnWorker([this] { loop_->Quit(); });
    thread_.join();
  }

  // Closes the worker as the dialog does (kWmClose) and waits for its thread's end.
  void Close() {
    worker_->Handle().Post(platform::kWmClose);
    thread_.join();
  }

  void Post(platform::UINT message, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0) {
    worker_->Handle().Post(message, wParam, lParam);
  }

  // Runs `fn` on the worker's thread after everything posted so far, and waits for it.
  void OnWorker(const std::function<void()>& fn) {
    std::promise<void> done;
    std::function<void()> job = [&] {
      fn();
      done.set_value();
    };
    runner_.Post(platform::kWmUser, reinterpret_cast<platform::WPARAM>(&job), 0);
    done.get_future().wait();
  }

  // Waits until everything posted so far has been handled.
  void Sync() {
    OnWorker([] {});
  }

  // The worker's state, read on its own thread after everything posted so far.
  WorkerSnapshot Snapshot() {
    Sync();  // a send overtakes what is posted
    WorkerSnapshot snapshot;
    worker_->Handle().Send(ReadWorkerSnapshot{&snapshot});
    return snapshot;
  }

  // Picks a file as the dialog does: the worker stores and checks it.
  msg::FileCheckResult CheckFile(const std::string& path) {
    msg::FileCheckResult result;
    worker_->Handle().Send(msg::CheckFile{path, &result});
    return result;
  }

  // The worker itself: its Handle() from any thread, everything else only inside OnWorker.
  CUpgradeWorker& Worker() { return *worker_; }

  RecordingDialog dialog;
  std::shared_ptr<MemoryLogWindow> logWindow;
  std::shared_ptr<platform::Profile> profile;

 private:
  std::thread thread_;
  platform::MessageLoop* loop_ = nullptr;
  CUpgradeWorker* worker_ = nullptr;
  platform::WindowHandle runner_;
};

}  // namespace test
