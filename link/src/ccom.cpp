/*
 * Runs CCom's threads around one shared PortCore holding the device, the current PortSession and
 * the receive ring. Open replaces the session under the core lock and starts an event thread for
 * it. Write hands a copy of the bytes to a writer thread through a WriteJob. Close runs the device
 * close on a thread of its own and waits a bounded time. Threads hold the core and their session
 * by shared pointer, so one left running past its bound keeps what it uses.
 */
#include "link/ccom.h"

#include <chrono>
#include <system_error>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/serial_device.h"
#include "port_core.h"
#include "port_log.h"
#include "res/messages.h"

using devlink::detail::PortCore;
using devlink::detail::PortSession;
using devlink::detail::WriteJob;
using namespace std::chrono_literals;

namespace {

// Scaled through Clock::Scaled; the destructor also uses it as its wait for each event thread.
constexpr std::chrono::milliseconds kCloseBound{2000};
constexpr std::chrono::milliseconds kSpeedRetryPause{500};

// Set by a close thread when it has closed the device.
struct CloseCompletion {
  std::mutex lock;
  std::condition_variable done;
  // Checked as the wait predicate, so a notify that comes before the wait begins is not lost.
  bool closed = false;
};

}  // namespace

CCom::CCom() : m_core(std::make_shared<PortCore>()) {}

CCom::~CCom() {
  // The pending write ends first, then deliveries stop, then Close resets the state; the event
  // threads are waited for only after that.
  AbortWrite();
  StopEvents();
  Close();
  // An event thread ends at once when stopped, unless it is stuck sending a log line to
  // the worker that is destroying this port: that one is left to finish on its own.
  for (auto& eventThread : m_eventThreads) {
    if (eventThread.session->WaitFinished(platform::Clock::Scaled(kCloseBound)))
      eventThread.thread.join();
    else
      eventThread.thread.detach();
  }
}

void CCom::Log(const std::string& text) const { devlink::detail::SendLogLine(m_owner, text); }

void CCom::JoinFinishedEventThreads() {
  std::erase_if(m_eventThreads, [](EventThread& eventThread) {
    // A zero wait only polls: unfinished threads stay listed for a later call or the destructor.
    if (!eventThread.session->WaitFinished(platform::Clock::Duration::zero())) return false;
    eventThread.thread.join();
    return true;
  });
}

bool CCom::Open(const std::string& portName, std::uint32_t speed, int byteSize, const std::string& parity,
                int stopBits) {
  m_strPortName = portName;
  m_dwBaudRate = speed;
  m_nByteSize = byteSize;
  m_strParity = parity;
  m_nStopBits = stopBits;
  // Reaps event threads of earlier sessions that have ended, so the list does not grow with every
  // Open.
  JoinFinishedEventThreads();

  auto session = std::make_shared<PortSession>(portName, platform::LineSettings{speed, byteSize, parity, stopBits},
                                               m_owner, m_warning);
  const platform::SerialStatus pipes = session->CreatePipes();
  if (!pipes.Ok()) {
    // Without its wake pipes the event thread could not be stopped: the open fails.
    devlink::detail::PostErrorBox(m_warning, devlink::detail::kEventCreateFailText);
    m_owner.Post(msg::WM_PORT_NOTIFY, msg::WM_PORT_OPEN_CONTROL, pipes.code);
    Log(devlink::detail::ErrnoLine(platform::SerialLogName(portName), pipes));
    return false;
  }

  {
    std::lock_guard lock(m_core->lock);
    // The previous session is stopped before being replaced. The device is cleared, so IsOpen is
    // false and Write refuses until core->device is set again.
    if (m_core->session) m_core->session->Stop(PortSession::State::kClosed);
    m_core->session = session;
    m_core->device.reset();
  }
  try {
    m_eventThreads.push_back({std::thread(devlink::detail::RunEventThread, m_core, session), session});
  } catch (const std::system_error& error) {
    {
      std::lock_guard lock(m_core->lock);
      // Cleared only if no other Open has installed a newer session meanwhile.
      if (m_core->session == session) m_core->session.reset();
    }
    // std::thread throws system_error when no thread can start; that failure is reported with the
    // not-enough-memory code.
    m_owner.Post(msg::WM_PORT_NOTIFY, msg::WM_PORT_OPEN_CONTROL, platform::syserr::kNotEnoughMemory);
    Log(platform::StrFormat("[CCom] %s: the event thread could not start: %s\n",
                            platform::SerialLogName(portName).c_str(), error.what()));
    return false;
  }
  return true;
}

bool CCom::Close() {
  auto completion = std::make_shared<CloseCompletion>();
  std::thread closer;
  try {
    closer = std::thread([core = m_core, completion] {
      std::shared_ptr<platform::SerialDevice> device;
      {
        std::lock_guard lock(core->lock);
        // The device is taken under the lock but closed outside it, so a slow close does not hold
        // the core lock; stopping the session and signalling writeAbort end the event thread's
        // deliveries and any pending write.
        device = core->device;
        if (core->session) {
          core->session->Stop(PortSession::State::kClosed);
          core->session->writeAbort.Signal();
        }
      }
      if (device) device->Close();
      std::lock_guard lock(completion->lock);
      completion->closed = true;
      completion->done.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }

  bool closedInTime;
  {
    std::unique_lock lock(completion->lock);
    closedInTime = completion->done.wait_for(lock, platform::Clock::Scaled(kCloseBound), [&] { return completion->closed; });
  }
  // A close that overran its bound finishes on its own; it holds what it needs.
  if (closedInTime)
    closer.join();
  else
    closer.detach();
  // Runs whether or not the close finished within its bound.
  ResetState();
  return true;
}

bool CCom::PortModifyBaudrate(std::uint32_t speed) {
  // The device is read afresh on each attempt; with none, both attempts fail with an
  // invalid-handle status and the port is closed.
  auto apply = [this, speed] {
    std::shared_ptr<platform::SerialDevice> device;
    {
      std::lock_guard lock(m_core->lock);
      device = m_core->device;
    }
    if (!device) return platform::SerialStatus{platform::syserr::kInvalidHandle, EBADF};
    return device->SetSpeed(speed);
  };

  platform::SerialStatus status = apply();
  if (!status.Ok()) {
    platform::Clock::Sleep(kSpeedRetryPause);
    status = apply();
  }
  if (!status.Ok()) {
    Close();
    Log(platform::StrFormat("[%d] PortModifyBaudrate fail - SetCommState fail GetLastError[%d] ", static_cast<int>(speed),
                            status.code));
    Log(devlink::detail::ErrnoLine(platform::SerialLogName(m_strPortName), status));
    return false;
  }
  // Updated only on success, so BaudRate keeps the last speed that took effect.
  m_dwBaudRate = speed;
  return true;
}

bool CCom::Write(const void* data, std::size_t length) {
  // One write at a time. A write that follows another at once (two AT commands in a row)
  // goes out after it; one that the peer has not taken within the bound is ended, so that
  // a peer that stopped reading cannot hold the worker.
  EndPendingWrite();

  auto job = std::make_shared<WriteJob>();
  {
    std::lock_guard lock(m_core->lock);
    job->device = m_core->device;
    job->session = m_core->session;
  }
  if (!job->device || !job->session) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // A copy, so the caller may reuse its buffer once Write returns.
  job->data.assign(bytes, bytes + length);

  // EndPendingWrite above signalled the abort flag; clearing it keeps that signal from ending this
  // new write.
  job->session->writeAbort.Clear();
  try {
    m_writerThread = std::thread([job] {
      const platform::SerialStatus status =
          job->device->WriteAll(job->data.data(), job->data.size(), job->session->writeAbort, job->written);
      job->succeeded = status.Ok();
      // `succeeded` is read only after the thread is joined, so it is visible to WaitForWrite.
      job->ended.store(true);
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_writeJob = std::move(job);
  return true;
}

void CCom::AbortWrite() {
  // m_writeJob is kept after the join so WaitForWrite can still read its result.
  if (m_writeJob) m_writeJob->session->writeAbort.Signal();
  if (m_writerThread.joinable()) m_writerThread.join();
}

void CCom::EndPendingWrite() {
  if (!m_writerThread.joinable()) return;
  const auto deadline = platform::Clock::Now() + platform::Clock::Scaled(kWriteBound);
  // Polls every millisecond: a write ending after 30 ms returns after about 30 ms; one held by
  // flow control is aborted once the scaled bound passes.
  while (!m_writeJob->ended.load() && platform::Clock::Now() < deadline) {
    platform::Clock::Sleep(std::chrono::milliseconds(1));
  }
  AbortWrite();
}

bool CCom::WaitForWrite() {
  EndPendingWrite();
  // False when no write was ever started.
  return m_writeJob && m_writeJob->succeeded;
}

int CCom::ReadLine(std::uint8_t* dest) {
  // A lock separate from the core lock, so extraction never waits on device or session changes.
  std::lock_guard lock(m_core->ringLock);
  return m_core->ring.ReadLine(dest);
}

int CCom::ReadFrame(std::uint8_t* dest) {
  std::lock_guard lock(m_core->ringLock);
  return m_core->ring.ReadFrame(dest);
}

void CCom::ResetState() {
  {
    std::lock_guard lock(m_core->lock);
    // The device is forgotten; its event thread ends, and the last holder closes it.
    if (m_core->session) m_core->session->Stop(PortSession::State::kClosed);
    m_core->session.reset();
    m_core->device.reset();
  }
  {
    std::lock_guard lock(m_core->ringLock);
    m_core->ring.Reset();
  }
  m_nReceiveMode = kLineMode;
}

void CCom::ShowCableLostWarning() { m_warning.Post(msg::WM_USER_CABLE_LOST_WARNING, 0, 0); }

void CCom::StopEvents() {
  std::lock_guard lock(m_core->lock);
  // kSilenced rather than kClosed: the device stays open and IsOpen stays true until Close.
  if (m_core->session) m_core->session->Stop(PortSession::State::kSilenced);
}

bool CCom::IsOpen() const {
  std::lock_guard lock(m_core->lock);
  return m_core->device != nullptr;
}
