#pragma once
// What the worker is given from outside: the window it reports to, the log window, the
// settings store, the devices, where the attempts' reports go, and how segments are encoded.
#include <memory>

#include "engine/attempt_report.h"
#include "engine/log_window.h"
#include "platform/message_window.h"
#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "protocol/download_transfer.h"

struct WorkerServices {
  // Receives every message to the dialog, and the requests for windows on the GUI thread.
  platform::WindowHandle ownerDialog;
  std::shared_ptr<LogWindow> logWindow;                   // never null
  std::shared_ptr<platform::Profile> profile;             // never null
  std::shared_ptr<platform::RegistryProvider> registry;  // never null: where the ports are listed
  std::shared_ptr<AttemptReportBox> reports;              // may be null: nobody reads the reports
  protocol::TransferOptions transfer;                     // the encoder of the segments
};
