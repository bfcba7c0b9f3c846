#pragma once
// The modem link's waits and retry bounds, in milliseconds of the handset's time (the clock
// scales them). The handset answers nothing that says it is ready: each wait is the time it
// needs for the step named, and each bound how often a missing answer is asked for again.
#include <cstdint>

namespace modem {

// An AT command's answer, or a read block's, is complete this long after the command.
inline constexpr std::uint32_t kAnswerWaitMs = 300;
// The loader answers the read of its boot text at once.
inline constexpr std::uint32_t kLoaderAnswerWaitMs = 5;
// After a failed write the port's error state is cleared before the next one.
inline constexpr std::uint32_t kFailedWriteRestMs = 500;
// A freshly configured port settles before the probe's first command.
inline constexpr std::uint32_t kProbeSettleMs = 1000;
// Between the probe's command, its answer and its next command.
inline constexpr std::uint32_t kProbeStepMs = 100;
// The loader's port is closed this long before it is opened again.
inline constexpr std::uint32_t kLoaderReopenMs = 300;
// After the loader probe the handset is left alone before the next step.
inline constexpr std::uint32_t kAfterLoaderProbeMs = 6000;
// Before and after the port is opened for a command that changes the handset's mode.
inline constexpr std::uint32_t kModeCommandSettleMs = 3000;
// The handset takes USB_DOWNLOAD before its port is closed.
inline constexpr std::uint32_t kUsbDownloadTakesMs = 4000;
// The handset restarts into its loader.
inline constexpr std::uint32_t kLoaderRestartMs = 12000;
// Between the erase and the first write of the image.
inline constexpr std::uint32_t kEraseToProgramMs = 3000;
// The handset takes AT+SYSReset before its port is closed.
inline constexpr std::uint32_t kResetTakesMs = 1000;
// Between the AT+CEXT=1 that opens the version question and AT+SYSVer.
inline constexpr std::uint32_t kVersionQuestionStepMs = 300;

// The probe's attempts (each: AT+CEXT=1, then AT+GGMM).
inline constexpr int kProbeAttempts = 3;
// The normal-mode check, the NV check and the loader's boot text read.
inline constexpr int kModeCheckAttempts = 5;
// The directory erase after programming; the port is reopened between attempts.
inline constexpr int kDirectoryEraseAttempts = 20;
// After a failed directory erase the port is closed and opened again this far apart.
inline constexpr std::uint32_t kDirectoryEraseReopenMs = 500;

}  // namespace modem
