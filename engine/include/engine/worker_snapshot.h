#pragma once
// A copy of the worker's state that other threads may read: the worker fills it on its own
// thread when it is sent ReadWorkerSnapshot. For tests and diagnostics; nothing decides on it.
#include <cstdint>
#include <string>

#include "res/messages.h"

struct WorkerSnapshot {
  std::string filePath;
  std::string portName;
  int baudRate = 0;
  bool userPort = false;
  bool portFixed = false;
  bool portOpen = false;
  bool startRequested = false;
  bool allowDowngrade = false;
  bool forceStack = false;
  bool forceBoot = false;
  int devMode = 0;
  bool logVisible = false;
  bool segmentDump = false;
  bool nvRebuild = false;
  bool nvDiffer = false;
};

inline constexpr std::uint32_t WM_USER_READ_SNAPSHOT = msg::kWmUser + 2108;  // any thread -> worker, send

struct ReadWorkerSnapshot {
  static constexpr std::uint32_t kMessage = WM_USER_READ_SNAPSHOT;
  static constexpr bool kSent = true;
  WorkerSnapshot* snapshot = nullptr;
  msg::Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(snapshot), 0}; }
  static ReadWorkerSnapshot Decode(std::uintptr_t w, std::intptr_t) { return {reinterpret_cast<WorkerSnapshot*>(w)}; }
};
