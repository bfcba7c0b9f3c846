#pragma once
// The older handset that shows up as a USB modem, on the dialog's side. The flow owns the
// modem link and the thread the link works on: every step that talks to the handset runs
// there, with its inputs copied in, and what it finds comes back to the dialog's thread as
// a value. The flow shows the path's progress itself and reports everything the dialog
// decides on to its ModemPathHost. Every call into the flow and every report from it is on
// the dialog's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "modem/handset_questions.h"
#include "modem/modem_link.h"
#include "modem/modem_path.h"
#include "modem/old_binary.h"
#include "platform/message_window.h"
#include "platform/registry_provider.h"
#include "res/text_id.h"
#include "ui/dialog_view.h"
#include "ui/modem_runner.h"
#include "ui/worker_access.h"

namespace ui {

// What the flow reports to the dialog's controller.
class ModemPathHost {
 public:
  virtual ~ModemPathHost() = default;
  // The counting search has found `count` modem-mode handsets.
  virtual void ModemsCounted(int count) = 0;
  // The preparation has ended. `refusal`: the version rule's text that disabled START, or
  // None.
  virtual void ModemPathPrepared(res::TextId refusal) = 0;
  // START has told the handset: the question before the erase comes next.
  virtual void ModemStartAnnounced() = 0;
  // The first erase packet is about to go.
  virtual void ModemFlashChangeBegins() = 0;
  // The path has ended, or a step before it could not reach the handset (the port's
  // settings were refused: the flow has shown "Please check your connection.").
  virtual void ModemPathEnded(const modem::ModemPathEnd& end) = 0;
  // The dialog copies its members into its controls (the boot check chose to erase the
  // boot sectors).
  virtual void ModemControlsChanged() = 0;
};

class ModemPathFlow {
 public:
  ModemPathFlow(platform::MessageLoop& loop, DialogView& view, WorkerAccess& worker, ModemPathHost& host,
                std::shared_ptr<platform::RegistryProvider> registry);
  // Stops the link and waits for its thread.
  ~ModemPathFlow();
  ModemPathFlow(const ModemPathFlow&) = delete;
  ModemPathFlow& operator=(const ModemPathFlow&) = delete;

  // The counting search, moving the progress bar; ModemsCounted follows.
  void CountModems();
  // Reads and checks the old binary at `oldBinaryPath`, then asks the handset for its
  // versions and applies the version rules; ModemPathPrepared follows. `showStart`: START is
  // shown and enabled for an image that can be written.
  void Prepare(const std::string& oldBinaryPath, bool showStart);
  // The last preparation loaded an image; it has no version marker.
  bool ImageLoaded() const { return imageLoaded_; }
  // A preparation that stopped before Prepare (the file was refused, or it holds no old
  // binary) leaves no image of an earlier phone behind.
  void DropImage() { imageLoaded_ = false; }
  bool Incompatible() const { return incompatible_; }
  // START's word to the handset, with the bar at 0; ModemStartAnnounced follows.
  void AnnounceStart();
  // The path with the prepared image; ModemPathEnded follows.
  void Run();
  // Ends every wait of the link at once (the program is closing).
  void Stop();

 private:
  class LinkEvents;
  class LinkLog;

  // Tells the user and the host that a step's port settings were refused.
  void EndOnRefusedSettings();
  void ShowProgress(modem::ModemPhase phase, unsigned done, unsigned total);
  void SetBarPos(int position);
  // The version rule's text that disabled START, or None.
  res::TextId ApplyVersionRules(const modem::VersionAnswer& answer);
  // The link's log lines join the worker's log (window, file) in their order.
  void SendLogLine(const std::string& text, platform::COLORREF colour);

  DialogView& view_;
  WorkerAccess& worker_;
  ModemPathHost& host_;
  platform::MessageWindow window_;

  // The prepared image
  std::string imagePath_;
  bool imageLoaded_ = false;
  bool incompatible_ = false;
  modem::OldBinaryInfo imageInfo_;
  // Its eraseBoot is never cleared: a boot text that once differed has the boot sectors
  // erased for every later phone as well.
  modem::ModemPlan plan_;

  modem::ModemPhase phase_ = modem::ModemPhase::None;
  int barPos_ = 0;

  // Declared last: the runner's thread ends before anything it reaches goes.
  std::unique_ptr<LinkLog> log_;
  std::unique_ptr<LinkEvents> events_;
  std::unique_ptr<modem::ModemLink> link_;
  std::unique_ptr<ModemRunner> runner_;
};

}  // namespace ui
