#pragma once
// The upgrade worker: a hidden message window on the upgrade thread that owns everything of
// one upgrade (the serial port, the candidate ports, the image and its versions, the
// transfer) and runs every step of it, one message at a time.
//
// The worker's log texts are the system's own, byte for byte, odd spellings and all
// ("InitalizationInitalization...", "AT reTranmit Counter overflow", "bianry ..."): traces and
// the tools that read them compare them as they stand. Our own additions read plainly.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/at_commands.h"
#include "engine/attempt_report.h"
#include "engine/at_state.h"
#include "engine/worker_services.h"
#include "engine/worker_snapshot.h"
#include "firmware/firmware_host.h"
#include "firmware/firmware_image.h"
#include "firmware/firmware_versions.h"
#include "firmware/handset_replies.h"
#include "firmware/upgrade_rules.h"
#include "link/ccom.h"
#include "link/port_discovery.h"
#include "platform/clock.h"
#include "platform/message_window.h"
#include "protocol/download_host.h"
#include "protocol/download_transfer.h"
#include "res/messages.h"

// The members of one upgrade that ResetUpgradeState sets back to their initial values, all at
// once. (The image's and the versions' own per-upgrade members are reset by their objects.)
struct UpgradeAttemptState {
  bool m_bStartRequested = false;
  int m_nSetupMode = 0;
  bool m_bLogVisible = false;
  bool m_bUserPort = false;
  int m_nMpuResetRetry = 0;
  bool m_bPortFixed = false;
  int m_nCurConnectRetry = 0;
  int m_nConnectRetry = 0;
  int m_nUpappRetry = 0;
  bool m_bBinaryMode = false;
  bool m_bSegmentDump = false;
  int m_nDeviceCheck = 0;
  bool m_bReopenAfterReset = false;  // the port is being reopened after the handset's reset
};

class CUpgradeWorker : public firmware::UpgradeRulesHost, public protocol::DownloadHost,
                       private UpgradeAttemptState {
 public:
  // Construction runs on the upgrade thread, bound to that thread's loop.
  CUpgradeWorker(platform::MessageLoop& loop, WorkerServices services);
  ~CUpgradeWorker() override;
  CUpgradeWorker(const CUpgradeWorker&) = delete;
  CUpgradeWorker& operator=(const CUpgradeWorker&) = delete;

  // Any thread: the worker's window, where every request to it goes (res/messages.h).
  platform::WindowHandle Handle() const { return m_window.Handle(); }

  // ---- called on the worker's thread only: by the firmware objects, the transfer and the
  // worker itself ----
  // Routes a line to the log window through the worker's own window: kind 1 (LOG_TX),
  // 2 (LOG_RX) or 3 (LOG_PLAIN); other kinds show nothing.
  void Log(const std::string& text, platform::COLORREF colour, int kind) override;
  // Ends the upgrade and gives the dialog its buttons back, without a box or with `text` in one.
  void Disconnect() override;
  void DisconnectShowing(res::TextId text) override;

 private:
  // Reads and sets the members for the worker's own tests, on the worker's thread.
  friend struct WorkerTestAccess;

  // How Disconnect tells the dialog.
  enum class ButtonsBack { No, Yes };
  void EndUpgrade(ButtonsBack buttons, res::TextId text);
  // The end of a device check that found no handset: the device count tells the dialog.
  void DisconnectLeavingButtons() { EndUpgrade(ButtonsBack::No, res::TextId::None); }

  void ResetUpgradeState();

  // ---- members of the upgrade ----
  platform::WindowHandle m_pOwnerDlg;
  std::string m_strFilePath;
  std::string m_strPortName;
  int m_nBaudRate = 0;
  int m_nDevMode = 0;
  int m_nAllowDowngrade = 0;
  int m_nForceStack = 0;
  int m_nForceBoot = 0;
  bool m_bStopAtDecision = false;  // ours: the start asked to stop at the rules' decision
  bool m_bHandsetFound = false;
  int m_comport_count = 0;
  AtState m_nAtState = AtState::WaitOpeningOk;
  bool m_bNvRebuild = false;
  bool m_bNvDiffer = false;
  char m_szTargetNvVer[5] = {};

  CCom m_com;
  devlink::CPortDiscovery m_discovery;
  firmware::CFirmwareVersions m_versions;
  firmware::CFirmwareImage m_firmware;
  firmware::CHandsetReplies m_replies;
  firmware::CUpgradeRules m_rules;
  protocol::CDownloadTransfer m_transfer;

  // Bounds on what the handset may repeat before the upgrade is given up.
  static constexpr int kMaxSysVerRejections = 10;    // unreadable answers to AT+SYSVer
  static constexpr int kMaxUpgradeErrorReplies = 10;  // "ERROR" answers to AT+UPGRADE
  static constexpr int kMaxNvRebuildPolls = 60;      // 2 s apart: two minutes for the reboot

  enum class SearchVariant { DeviceCheck, Start };

  // What is known of the attempt under way: it is told to the dialog once it has ended.
  struct Attempt {
    bool running = false;
    std::uint32_t number = 0;
    std::optional<msg::AttemptEnd> end;  // decided by the step that ended it
    bool disconnected = false;           // Disconnect ran without an end being decided
    res::TextId disconnectText = res::TextId::None;
    // The first text a check showed as its reason since it was cleared: a refusal, or a
    // package that could not be read.
    res::TextId reason = res::TextId::None;
  };

  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  platform::LRESULT Dispatch(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  // Requests from the dialog
  void OnStartUpgrade(platform::LPARAM options);
  void OnRescan();
  void OnPortSetup();
  void OnDevToggle(platform::LPARAM which);
  void OnDevMode(platform::LPARAM which);
  void OnClose();
  void OnCheckFile(const msg::CheckFile& request);
  WorkerSnapshot Snapshot() const;
  platform::LRESULT OnLogLine(const std::string& text, platform::COLORREF colour, int kind);

  // The end of an attempt, told to the dialog with WM_USER_ATTEMPT_END.
  void BeginAttempt();
  void EndAttempt(msg::AttemptOutcome outcome, res::TextId text = res::TextId::None);
  // Posts the end once the message that ended the attempt has been handled in full.
  void TellAttemptEnd();
  // The attempt's report: the versions before the rules run, the rules' decision, the counts
  // and durations once the end is known.
  void RecordVersions();
  void RecordDecision(bool allowed);
  // Keeps `text` as the attempt's reason unless it has one.
  void NoteReason(res::TextId text);
  void RecordAttemptEnd();
  // The decision when the start asked to stop there: the port closes, the handset stays in
  // its normal mode.
  void StopAtDecision();
  // Logs why (red, our own line) and ends the upgrade with the text.
  void Fail(res::TextId text, const char* why = nullptr);

  // A pause of the dialogue: port events are held (in order) until it ends, everything else
  // is handled meanwhile; then `next` runs and the held events follow.
  void PauseThen(std::uint32_t periodMs, std::function<void()> next);
  void OnPauseEnd();
  void CancelPause();

  // Timers and port events
  void OnTimer(platform::UINT id);
  void OnPortNotify(platform::WPARAM code, platform::LPARAM value);
  void PumpReceivedData();

  // The AT dialogue
  void OnPortOpenResult(platform::LPARAM code);
  void OnAtLine(const std::string& line);
  void OnNvVersion(const std::string& line);
  void OnSystemVersion(const std::string& line);
  void RunRulesThenSwitch();
  void StartDownloadSwitch();
  void OnDownloadModeAccepted();
  void OnUpappReply();
  void OnUpgradeRefused();
  void OnBootLoaderTimer();
  void OnHandsetReset();
  void SendCommand(const AtCommand& command);
  void WriteUnlogged(const AtCommand& command);

  // The port search
  void com_port_test(SearchVariant variant);
  void OnProbeAnswered();
  void OnPortSearchTimer();
  void EndProbeAttempt();
  void EndPortSearch(SearchVariant variant);

  // Connection, completion, the NV rebuild
  void ConnectHandset();
  void OnConnectResponseTimer();
  void OnCableRemoved();
  void ReportCompletion();
  void ReopenPortForNvRebuild();
  void OnNvRebuildTimer();
  void FinishNvRebuild();
  void StopNvRebuild();
  bool NvRebuildUnderWay() const { return m_bNvRebuild || m_bNvRebootWait; }

  // The start request's steps
  void ResetPort();
  int DiscoverPorts();

  // Timers by name, each arming and killing logged.
  void SetTimerLogged(platform::UINT id, std::uint32_t periodMs);
  void KillTimerLogged(platform::UINT id);

  // ---- firmware::FirmwareHost ----
  const std::string& FilePath() const override { return m_strFilePath; }
  void ClearFilePath() override { m_strFilePath.clear(); }
  bool HandsetFound() const override { return m_bHandsetFound; }
  int DevMode() const override { return m_nDevMode; }
  int AllowDowngrade() const override { return m_nAllowDowngrade; }
  int ForceBoot() const override { return m_nForceBoot; }
  std::intptr_t SendWire(const msg::Wire& message) override;
  void Refused(res::TextId text, bool buttonsBack) override;
  void MarkCandidatePort() override;
  // ---- firmware::UpgradeRulesHost ----
  int ForceStack() const override { return m_nForceStack; }
  void SetSetupMode(int mode) override { m_nSetupMode = mode; }

  // ---- protocol::DownloadHost ----
  void PostWire(const msg::Wire& message) override;
  void Completed(res::TextId text) override;
  void WritePort(const std::uint8_t* data, std::size_t length) override;
  void SwitchPortToLineMode() override;
  void StartNvRebuild(std::function<void()> waiting) override;
  platform::Clock::Duration WaitAfterFinish() const override;
  void SetTimer(std::uint32_t id, std::uint32_t periodMs) override { SetTimerLogged(id, periodMs); }
  void KillTimer(std::uint32_t id) override { KillTimerLogged(id); }
  void RemoveCloseFromSystemMenu() override {}
  void RestoreSystemMenu() override {}
  int BaudRate() const override { return m_nBaudRate; }
  int SetupMode() const override { return m_nSetupMode; }
  std::uint32_t TotalSegments() const override { return m_firmware.m_nTotalSegments; }
  bool SegmentDump() const override { return m_bSegmentDump; }
  bool NvDiffer() const override { return m_bNvDiffer; }
  bool HandsetBspValid() const override;
  protocol::SendWindow GetSendWindow() const override;
  std::string ImageStackVersion() const override;

  // Messages to the dialog: a posted one owns its data, a sent one may point at the sender's.
  template <class M>
    requires(!M::kSent)
  void PostToDialog(const M& message) {
    PostWire(message.Encode());
  }
  template <class M>
    requires(M::kSent)
  std::intptr_t SendToDialog(const M& message) {
    return SendWire(message.Encode());
  }

  platform::MessageLoop& m_loop;
  WorkerServices m_services;
  Attempt m_attempt;
  std::uint32_t m_attemptsBegun = 0;
  AttemptReport m_report;
  // When the phases of the attempt under way began.
  struct PhaseTimes {
    platform::Clock::TimePoint start;
    std::optional<platform::Clock::TimePoint> dialogue, decision, transfer;
  } m_phaseTimes;
  int m_nDispatchDepth = 0;
  // A file check that the dialog asked for while one of the worker's steps waits in a send to
  // it (the device count of a search): that step's state is left alone.
  bool m_bCheckInsideStep = false;
  std::function<void()> m_afterPause;
  std::deque<std::pair<platform::WPARAM, platform::LPARAM>> m_heldPortEvents;
  bool m_bNvRebootWait = false;  // between the finish reply and the reopened port
  int m_nSysVerRejections = 0;
  int m_nUpgradeErrorReplies = 0;
  int m_nNvRebuildPolls = 0;
  SearchVariant m_searchVariant = SearchVariant::Start;
  // Destination of ReadLine and ReadFrame, sized for the worst case and left unfilled: only
  // the pages the lines and frames actually cover become resident.
  std::unique_ptr<std::array<std::uint8_t, CCom::kExtractBufferSize>> m_rxBuffer;
  platform::MessageWindow m_window;
};

