#pragma once
// What package loading and version parsing need from the upgrade worker. The worker
// implements it; the firmware objects call it on the worker's thread.
#include <cstdint>
#include <string>

#include "platform/log_sink.h"
#include "res/messages.h"

namespace firmware {

class FirmwareHost : public platform::LogSink {
 public:
  // The worker's state that loading and parsing read.
  virtual const std::string& FilePath() const = 0;  // m_strFilePath
  virtual void ClearFilePath() = 0;                 // the wrong-image refusal empties m_strFilePath
  virtual bool HandsetFound() const = 0;            // m_bHandsetFound
  virtual int DevMode() const = 0;                  // m_nDevMode
  virtual int AllowDowngrade() const = 0;           // m_nAllowDowngrade
  virtual int ForceBoot() const = 0;                // m_nForceBoot

  // Messages sent to the dialog, waiting for the answer (res/messages.h): the same-version
  // question, the information box.
  template <class M>
    requires(M::kSent)
  std::intptr_t SendToDialog(const M& message) {
    return SendWire(message.Encode());
  }
  virtual std::intptr_t SendWire(const msg::Wire& message) = 0;

  // A check refused the file, the image or the handset: the worker shows `text` in a box
  // without waiting and gives the dialog its buttons back (`buttonsBack` false keeps them
  // disabled). The attempt under way ends with the first refusal's text.
  virtual void Refused(res::TextId text, bool buttonsBack) = 0;

  // Ends the upgrade attempt and gives the dialog its buttons back; DisconnectShowing also
  // shows `text` in a box. Both release the image, so the firmware objects touch nothing of
  // the image after calling them.
  virtual void Disconnect() = 0;
  virtual void DisconnectShowing(res::TextId text) = 0;

  // The handset's hardware-version reply has passed its first two characters ("S9", or "S8"
  // with forced boot). While the port search runs (m_bPortFixed = 0) the worker marks candidate
  // m_nCurConnectRetry mod m_comport_count as found at m_nBaudRate; otherwise it does nothing.
  virtual void MarkCandidatePort() = 0;
};

}  // namespace firmware
