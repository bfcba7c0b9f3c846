// The modem path's flow: the preparation, START's word to the handset and the path itself
// run on the link's thread; their reports come back here.
#include "ui/modem_path_flow.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "res/fixed_texts.h"
#include "modem/flash_packets.h"
#include "modem/modem_progress.h"
#include "platform/clock.h"
#include "res/messages.h"
#include "res/text_table.h"

namespace ui {

using res::TextId;

namespace {

// Ours: the link's thread has handed calls to the dialog's thread.
constexpr platform::UINT kModemCallsMessage = 0x466;

// Texts shown as they stand rather than loaded from the text table; the padded one follows
// kUpgradeReady in the status line at once.
constexpr char kBinaryOpenFail[] = "Binary file open Fail...!!!";
constexpr char kUpgradeReady[] = "Upgrade Ready...";
constexpr char kReadyToStartPadded[] = "Ready to Start       ";

// The longest the link's thread waits for the dialog to show a progress step: a dialog busy
// elsewhere does not hold the handset up for long.
constexpr std::chrono::milliseconds kProgressShownWait{1000};

// A warning box whose message and title both come from the text table, tagged with the text's own
// id.
MessageBox WarningBox(TextId text) {
  return {text, res::LoadText(text), res::LoadText(TextId::ProgramName), BoxIcon::Warning};
}

}  // namespace

// The link's and the path's reports, handed to the dialog's thread.
class ModemPathFlow::LinkEvents : public modem::ModemPathEvents {
 public:
  // Each report is wrapped in a call that ModemRunner later runs on the dialog's thread; the
  // reporting thread returns at once, save for Progress.
  explicit LinkEvents(ModemPathFlow& flow) : flow_(flow) {}
  void SearchPosition(int index) override {
    On([index](ModemPathFlow& f) { f.view_.SetProgressPos(index); });
  }
  // The bar moves before the link goes on, as a control set from another thread is set by
  // the time the call returns; so a fast loop of writes leaves the handset time to keep up.
  void Progress(modem::ModemPhase phase, unsigned done, unsigned total) override {
    Shown([=](ModemPathFlow& f) { f.ShowProgress(phase, done, total); });
  }
  void EnableStartOpen(bool enable) override {
    On([enable](ModemPathFlow& f) {
      f.view_.EnableControl(Control::Start, enable);
      f.view_.EnableControl(Control::Open, enable);
    });
  }
  // Once the path has chosen a boot erase, the host redraws its controls through UpdateControls.
  void BootEraseChosen() override {
    On([](ModemPathFlow& f) { f.host_.ModemControlsChanged(); });
  }
  // From here the host marks itself busy, so EXIT asks before closing.
  void FlashChangeBegins() override {
    On([](ModemPathFlow& f) { f.host_.ModemFlashChangeBegins(); });
  }
  void SetStatusText(const std::string& text) override {
    On([text](ModemPathFlow& f) { f.view_.SetStatusText(text); });
  }
  void SetProgressColour(std::uint32_t colour) override {
    On([colour](ModemPathFlow& f) { f.view_.SetProgressColour(colour); });
  }
  void ShowStart() override {
    On([](ModemPathFlow& f) { f.view_.ShowControl(Control::Start, true); });
  }

 private:
  // The call is queued, not run: it reaches the flow only when the dialog's window handles the
  // runner's message.
  void On(std::function<void(ModemPathFlow&)> call) {
    ModemPathFlow& f = flow_;
    f.runner_->ToDialog([&f, call = std::move(call)] { call(f); });
  }
  // As On, and waits until the dialog has made the call, the link is stopped, or
  // kProgressShownWait has passed.
  void Shown(std::function<void(ModemPathFlow&)> call) {
    struct Done {
      std::mutex lock;
      std::condition_variable wake;
      bool done = false;
    };
    // Shared by the waiter and the queued call, so a call that runs after the wait gave up still
    // finds its flag alive.
    auto done = std::make_shared<Done>();
    On([call = std::move(call), done](ModemPathFlow& f) {
      call(f);
      std::lock_guard guard(done->lock);
      done->done = true;
      done->wake.notify_all();
    });
    // Both the deadline and each check read platform::Clock, so its scaling governs how long the
    // dialog gets.
    const auto until = platform::Clock::Now() + platform::Clock::Scaled(kProgressShownWait);
    std::unique_lock guard(done->lock);
    // The link's stop does not wake this wait: it is looked at between short waits.
    while (!done->done && !flow_.link_->Stopped() && platform::Clock::Now() < until) {
      // Each wait ends at the earlier of the deadline and 20 ms from now, so a stop is seen within
      // about 20 ms.
      done->wake.wait_until(guard, std::min(until, platform::Clock::Now() + std::chrono::milliseconds(20)));
    }
  }
  ModemPathFlow& flow_;
};

// The link's log lines, handed to the dialog's thread in their order.
class ModemPathFlow::LinkLog : public platform::LogSink {
 public:
  explicit LinkLog(ModemPathFlow& flow) : flow_(flow) {}
  // Text and colour are copied into the call; lines share the events' queue, so they keep their
  // order with them.
  void Log(const std::string& text, platform::COLORREF colour, int) override {
    ModemPathFlow& f = flow_;
    f.runner_->ToDialog([&f, text, colour] { f.SendLogLine(text, colour); });
  }

 private:
  ModemPathFlow& flow_;
};

ModemPathFlow::ModemPathFlow(platform::MessageLoop& loop, DialogView& view, WorkerAccess& worker, ModemPathHost& host,
                             std::shared_ptr<platform::RegistryProvider> registry)
    : view_(view),
      worker_(worker),
      host_(host),
      window_(loop, [this](platform::UINT message, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
        if (message == kModemCallsMessage) runner_->RunDialogCalls();
        return 0;
      }),
      log_(std::make_unique<LinkLog>(*this)),
      events_(std::make_unique<LinkEvents>(*this)),
      link_(std::make_unique<modem::ModemLink>(std::move(registry), *log_)),
      runner_(std::make_unique<ModemRunner>(window_.Handle(), kModemCallsMessage)) {}

// Stopping the link first lets work on the runner's thread that checks Stopped(), such as Shown's
// wait and the version read, end early.
ModemPathFlow::~ModemPathFlow() { link_->Stop(); }

void ModemPathFlow::Stop() { link_->Stop(); }

// Lines are dropped when the worker has no window.
void ModemPathFlow::SendLogLine(const std::string& text, platform::COLORREF colour) {
  const platform::WindowHandle worker = worker_.Window();
  if (worker) worker.Send(msg::LogText{text, colour});
}

// The box and the error-coloured log line come from here, then the host gets a Failed end.
void ModemPathFlow::EndOnRefusedSettings() {
  view_.ShowBox({TextId::None, res::text::kCheckConnectionText, res::LoadText(TextId::ProgramName), BoxIcon::Warning});
  const modem::ModemPathEnd end{modem::ModemPathOutcome::Failed, TextId::None, false, "the modem port's settings were refused"};
  SendLogLine("modem upgrade failed: " + end.why + "\n", platform::kColourError);
  host_.ModemPathEnded(end);
}

// barPos_ mirrors the bar so ShowModemProgress can work from the position last set.
void ModemPathFlow::SetBarPos(int position) {
  barPos_ = position;
  view_.SetProgressPos(position);
}

// phase_ is kept for Prepare's redraw; either part of the update may be absent and is then left as
// it is.
void ModemPathFlow::ShowProgress(modem::ModemPhase phase, unsigned done, unsigned total) {
  phase_ = phase;
  const modem::ModemProgressUpdate update = modem::ShowModemProgress(done, total, phase, barPos_);
  if (update.position) SetBarPos(*update.position);
  if (update.status) view_.SetStatusText(*update.status);
}

// Counting runs on the link's thread; the count and refused flag are carried back, and a refusal
// wins over the count.
void ModemPathFlow::CountModems() {
  modem::ModemLink& link = *link_;
  modem::ModemLinkEvents& events = *events_;
  runner_->Run([this, &link, &events] {
    link.CountModems(events);
    const int count = link.ModemCount();
    const bool refused = link.TakeSettingsRefused();
    runner_->ToDialog([this, count, refused] { refused ? EndOnRefusedSettings() : host_.ModemsCounted(count); });
  });
}

// Status, bar and loaded flag are reset first, so a missing or bad file leaves no image and no
// refusal.
void ModemPathFlow::Prepare(const std::string& oldBinaryPath, bool showStart) {
  imagePath_ = oldBinaryPath;
  view_.SetStatusText(res::text::kReadyToStart);
  SetBarPos(0);
  imageLoaded_ = false;
  std::ifstream file(imagePath_, std::ios::binary);
  if (!file) {
    view_.ShowBox(WarningBox(TextId::FileMissing));
    return host_.ModemPathPrepared(TextId::None);
  }
  // The whole file is read into memory; ParseOldBinary then decides whether its header is usable.
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  imageInfo_ = modem::ParseOldBinary(image);
  if (!imageInfo_.headerOk) {
    view_.ShowBox({TextId::None, kBinaryOpenFail, res::LoadText(TextId::ProgramName), BoxIcon::Warning});
    return host_.ModemPathPrepared(TextId::None);
  }
  ShowProgress(phase_, 0, 1);
  imageLoaded_ = true;
  plan_.lastSector = modem::SectorOfOffset(static_cast<std::uint32_t>(image.size()));
  // Without the marker the image is incompatible: no NV text in the plan, no START shown, and the
  // version rules are skipped.
  incompatible_ = !imageInfo_.markerFound;
  if (!incompatible_) {
    plan_.nvText = imageInfo_.nvText;
    view_.SetStatusText(kUpgradeReady);
    if (showStart) {
      view_.ShowControl(Control::Start, true);
      view_.EnableControl(Control::Start, true);
    }
    view_.SetStatusText(kReadyToStartPadded);
  }

  modem::ModemLink& link = *link_;
  // The version is read on the link's thread even for an incompatible image, so a refused port
  // still ends the path.
  runner_->Run([this, &link] {
    const modem::VersionAnswer answer = modem::ReadVersionAnswer(link);
    const bool refused = link.TakeSettingsRefused();
    if (link.Stopped()) return;  // the program is closing: nothing follows
    runner_->ToDialog([this, answer, refused] {
      if (refused) return EndOnRefusedSettings();
      host_.ModemPathPrepared(incompatible_ ? TextId::None : ApplyVersionRules(answer));
    });
  });
}

// A warning refuses START only when the verdict also disables START; otherwise its box is shown
// and preparation goes on.
TextId ModemPathFlow::ApplyVersionRules(const modem::VersionAnswer& answer) {
  const modem::VersionVerdict verdict = modem::ApplyVersionRules(modem::ParseVersionAnswer(answer), imageInfo_);
  if (verdict.bootDiffers) plan_.eraseBoot = true;
  if (verdict.disableStart) view_.EnableControl(Control::Start, false);
  if (verdict.warning != TextId::None) view_.ShowBox(WarningBox(verdict.warning));
  return verdict.disableStart ? verdict.warning : TextId::None;
}

void ModemPathFlow::AnnounceStart() {
  SetBarPos(0);
  modem::ModemLink& link = *link_;
  // The word to the handset goes on the link's thread; a refusal ends the path, otherwise the host
  // asks for confirmation.
  runner_->Run([this, &link] {
    modem::AnnounceStart(link);
    const bool refused = link.TakeSettingsRefused();
    runner_->ToDialog([this, refused] { refused ? EndOnRefusedSettings() : host_.ModemStartAnnounced(); });
  });
}

void ModemPathFlow::Run() {
  modem::ModemLink& link = *link_;
  modem::ModemPathEvents& events = *events_;
  // imagePath_ and plan_ are copied at this call, so changes made on the dialog's thread during
  // the path do not reach it.
  runner_->Run([this, &link, &events, imagePath = imagePath_, plan = plan_] {
    const modem::ModemPathEnd end = modem::RunModemPath(link, imagePath, plan, events);
    const bool refused = link.TakeSettingsRefused();
    runner_->ToDialog([this, end, refused] {
      // A refused port ends through EndOnRefusedSettings, which logs and reports itself; other
      // failures are logged here before the host hears of the end.
      if (end.outcome == modem::ModemPathOutcome::Failed && refused) return EndOnRefusedSettings();
      if (end.outcome == modem::ModemPathOutcome::Failed) {
        SendLogLine("modem upgrade failed: " + end.why + "\n", platform::kColourError);
      }
      host_.ModemPathEnded(end);
    });
  });
}

}  // namespace ui
