// The child in a job object of its own, created suspended and put in the job before it runs;
// it inherits only its three standard handles. One thread reads its output and then waits
// for its end, a second reads its errors meanwhile (anonymous pipes have no waiting on two).
#include "platform/child_process.h"

#include <windows.h>

#include <thread>

#include "child_output.h"
#include "win32_error.h"

namespace platform {
namespace {

// The exit code of a child this program has ended (STATUS_CONTROL_C_EXIT).
constexpr UINT kEndedByUs = 0xC000013A;
// Exit codes from here up are exceptions (NTSTATUS errors), not codes the program chose.
constexpr DWORD kFirstException = 0xC0000000;

void Close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// One argument as the C runtime's parser reads it back: quoted when it has to be, with the
// backslashes before a quote doubled.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads `pipe` to its end, handing each piece to `take`.
template <class Take>
void ReadToEnd(HANDLE pipe, Take take) {
  char buffer[8192];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) take(std::string_view(buffer, n));
}

long long Milliseconds(const FILETIME& t) {
  return static_cast<long long>(((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000);
}

}  // namespace

struct ChildProcess::Native {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
  DWORD id = 0;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  std::thread reader;

  void Read(detail::ChildOutput& output) {
    std::thread errors([this, &output] { ReadToEnd(err, [&output](std::string_view b) { output.Errors(b); }); });
    ReadToEnd(out, [&output](std::string_view b) { output.Output(b); });
    errors.join();
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ChildEnd end{code < kFirstException, static_cast<int>(code), 0};
    FILETIME created, exited, kernel, user;
    if (::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
      end.cpuMs = Milliseconds(kernel) + Milliseconds(user);
    }
    output.Ended(end);
  }
};

ChildProcess::ChildProcess(WindowHandle target, UINT message, WPARAM tag)
    : output_(std::make_shared<detail::ChildOutput>(std::move(target), message, tag)),
      native_(std::make_unique<Native>()) {}

ChildProcess::~ChildProcess() {
  // The job's end closes the child's pipe ends (no other process holds them): the reads end.
  if (native_->job != nullptr) ::TerminateJobObject(native_->job, kEndedByUs);
  if (native_->reader.joinable()) native_->reader.join();
  for (HANDLE* h : {&native_->out, &native_->err, &native_->process, &native_->job}) Close(*h);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  HANDLE outWrite = nullptr;
  HANDLE errWrite = nullptr;
  HANDLE null = INVALID_HANDLE_VALUE;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
  std::vector<char> attributeStore;
  const auto fail = [&](DWORD code) {
    error = win::SystemMessage(code);
    if (attributes != nullptr) ::DeleteProcThreadAttributeList(attributes);
    for (HANDLE* h : {&outWrite, &errWrite, &null, &native_->out, &native_->err, &native_->job}) Close(*h);
    return false;
  };

  // The child's ends are inheritable, ours are not.
  SECURITY_ATTRIBUTES inheritable{static_cast<DWORD>(sizeof(SECURITY_ATTRIBUTES)), nullptr, TRUE};
  if (!::CreatePipe(&native_->out, &outWrite, &inheritable, 0) ||
      !::CreatePipe(&native_->err, &errWrite, &inheritable, 0) ||
      !::SetHandleInformation(native_->out, HANDLE_FLAG_INHERIT, 0) ||
      !::SetHandleInformation(native_->err, HANDLE_FLAG_INHERIT, 0)) {
    return fail(::GetLastError());
  }
  null = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                       nullptr);
  if (null == INVALID_HANDLE_VALUE) return fail(::GetLastError());

  native_->job = ::CreateJobObjectW(nullptr, nullptr);
  if (native_->job == nullptr) return fail(::GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(native_->job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return fail(::GetLastError());
  }

  // Only these three are inherited, so that one child never holds another's pipe open.
  HANDLE inherited[] = {null, outWrite, errWrite};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributeStore.resize(size);
  attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStore.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    attributes = nullptr;
    return fail(::GetLastError());
  }
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
    return fail(::GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null;
  startup.StartupInfo.hStdOutput = outWrite;
  startup.StartupInfo.hStdError = errWrite;
  startup.lpAttributeList = attributes;

  const std::wstring path = win::Widen(program);
  std::wstring commandLine;
  AppendArgument(commandLine, path);
  for (const std::string& a : args) AppendArgument(commandLine, win::Widen(a));

  PROCESS_INFORMATION started{};
  // A process group of its own: the console's Ctrl+C reaches only this program, and Stop's
  // Ctrl+Break only the child.
  const DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                      EXTENDED_STARTUPINFO_PRESENT;
  if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
    return fail(::GetLastError());
  }
  if (!::AssignProcessToJobObject(native_->job, started.hProcess)) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(started.hProcess, kEndedByUs);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return fail(code);
  }
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  native_->process = started.hProcess;
  native_->id = started.dwProcessId;
  ::DeleteProcThreadAttributeList(attributes);
  for (HANDLE* h : {&outWrite, &errWrite, &null}) Close(*h);
  native_->reader = std::thread([native = native_.get(), output = output_] { native->Read(*output); });
  return true;
}

void ChildProcess::Stop() {
  if (native_->process == nullptr) return;
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, native_->id)) ::TerminateJobObject(native_->job, kEndedByUs);
}

int ShellStatus(const ChildEnd& end) { return end.code; }

std::string OwnProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return win::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
