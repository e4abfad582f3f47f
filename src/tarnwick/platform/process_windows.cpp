// Windows child processes: CreateProcessW with a command line quoted by the
// rules the C runtime's argument parser undoes, exactly the child's three
// standard handles inherited (never handles another thread is about to give
// its own child), and both pipes read at once so neither can fill up and stall
// the child while we wait on the other.
#include <windows.h>

#include <array>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/platform/wide_text.h"
#include "tarnwick/platform/windows_error.h"

namespace tarnwick {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

/// One argument as the C runtime reads it back: quoted when it holds blanks or
/// quotes (or is empty), a quote escaped with a backslash, and backslashes
/// doubled only where they come before a quote.
void append_quoted(std::wstring& line, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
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

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // The program name is read without escapes: quoted whole, it may hold blanks
  // (a file name cannot hold a quote).
  std::wstring line = L"\"" + program.native() + L"\"";
  for (const std::string& arg : args) {
    line += L' ';
    append_quoted(line, widen(arg));
  }
  return line;
}

/// A copy of `handle` that a child may inherit; the original stays ours alone.
Handle inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return Handle();
  }
  return Handle(copy);
}

Handle open_null_device() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                              0, nullptr));
}

struct Pipe {
  Handle read;
  Handle write;  // inheritable: the child's end
};

Result<Pipe> make_pipe(const std::filesystem::path& program) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) {
    return std::unexpected(windows_error(fmt::format("failed to start {}", path_text(program))));
  }
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  return Pipe{Handle(read), Handle(write)};
}

/// Starts the child with exactly these three handles inherited (a missing one
/// is left out of the list and the child gets none for it).
Result<Handle> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::array<HANDLE, 3> standard, DWORD flags) {
  std::array<HANDLE, 3> inherited{};
  std::size_t count = 0;
  for (HANDLE handle : standard) {
    if (handle != nullptr) inherited[count++] = handle;
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
    return std::unexpected(windows_error(fmt::format("failed to start {}", path_text(program))));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard[0];
  startup.StartupInfo.hStdOutput = standard[1];
  startup.StartupInfo.hStdError = standard[2];
  startup.lpAttributeList = attributes;

  // A path with a folder is started as it is; a bare name goes through the
  // system's search (our folder, the system folders, PATH), which adds ".exe".
  const bool bare = !program.has_parent_path();
  std::wstring line = command_line(program, args);
  PROCESS_INFORMATION process{};
  BOOL started = FALSE;
  DWORD error = 0;
  // ERROR_INTERNAL_ERROR means the new process died while it was being set up,
  // before it ran any of its own code; wine does that now and then on a busy
  // machine, sometimes several times in a row. Nothing has happened yet, so
  // starting it again is safe; the waits grow to about 6 s in all.
  constexpr int attempts = 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) ::Sleep(static_cast<DWORD>(200 * attempt));
    // A process group of its own keeps Ctrl-C in the console from the child: it
    // reaches only us, and a stop request ends the child. Otherwise ffmpeg could
    // take the key first, end with a short clip and exit 0 before we know of it.
    started = ::CreateProcessW(
        bare ? nullptr : program.c_str(), line.data(), nullptr, nullptr, count > 0 ? TRUE : FALSE,
        flags | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
        nullptr, &startup.StartupInfo, &process);
    error = ::GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
  }
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) return std::unexpected(windows_error(fmt::format("failed to start {}", path_text(program)), error));
  ::CloseHandle(process.hThread);
  return Handle(process.hProcess);
}

Result<ExitStatus> exit_status(const Handle& process, const std::filesystem::path& program) {
  DWORD code = 0;
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &code)) {
    return std::unexpected(windows_error(fmt::format("failed to wait for {}", path_text(program))));
  }
  return ExitStatus{static_cast<int>(code)};
}

/// Waits for the child or for a stop request, whichever comes first; on a
/// request the child is ended. True when it was ended that way.
///
/// Windows has no polite request to end that reaches one console program
/// alone (the child is in a process group of its own, so Ctrl-C in the console
/// reached only us): what is left is to end it. Like a child killed by a
/// signal, it then has no exit code.
bool end_on_stop(const Handle& process, const StopSignal* stop) {
  if (stop == nullptr || stop->wait_handle() == 0) return false;
  const std::array<HANDLE, 2> waited{process.get(), reinterpret_cast<HANDLE>(stop->wait_handle())};
  if (::WaitForMultipleObjects(2, waited.data(), FALSE, INFINITE) == WAIT_OBJECT_0) return false;
  if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return false;
  ::TerminateProcess(process.get(), 1);
  ::WaitForSingleObject(process.get(), INFINITE);
  return true;
}

void read_all(HANDLE pipe, std::string& sink) {
  std::array<char, 65536> buffer;
  DWORD n = 0;
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0) {
    sink.append(buffer.data(), n);
  }
}

}  // namespace

Result<CapturedOutput> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    const StopSignal* stop) {
  auto out_pipe = make_pipe(program);
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe(program);
  if (!err_pipe) return std::unexpected(err_pipe.error());
  const Handle input = open_null_device();

  // The child shares our console: both programs are console programs, so no
  // window appears, and a console of its own would only cost time.
  auto process = spawn(program, args, {input.get(), out_pipe->write.get(), err_pipe->write.get()}, 0);
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!process) return std::unexpected(process.error());

  CapturedOutput captured;
  bool ended = false;
  {
    // Ending the child closes its pipes, which ends the readers.
    std::jthread out_reader([&] { read_all(out_pipe->read.get(), captured.out); });
    std::jthread err_reader([&] { read_all(err_pipe->read.get(), captured.err); });
    ended = end_on_stop(*process, stop);
  }
  if (ended) {
    captured.status = ExitStatus{std::nullopt};
    return captured;
  }
  auto status = exit_status(*process, program);
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

// A manual-reset event: once set it stays set, as a request stays made.
StopSignal::StopSignal()
    : wait_handle_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

StopSignal::~StopSignal() {
  if (wait_handle_ != 0) ::CloseHandle(reinterpret_cast<HANDLE>(wait_handle_));
}

// SetEvent may be called from a console control handler, which runs on a
// thread of its own.
void StopSignal::request() noexcept {
  requested_.store(true);
  if (wait_handle_ != 0) ::SetEvent(reinterpret_cast<HANDLE>(wait_handle_));
}

Result<ExitStatus> run_inherited(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const StopSignal* stop) {
  // A child that reads the console would take keys meant for us, or a script's input.
  const Handle input = open_null_device();
  const Handle output = inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
  const Handle error = inheritable(::GetStdHandle(STD_ERROR_HANDLE));
  auto process = spawn(program, args, {input.get(), output.get(), error.get()}, 0);
  if (!process) return std::unexpected(process.error());
  if (end_on_stop(*process, stop)) return ExitStatus{std::nullopt};
  return exit_status(*process, program);
}

bool fits_command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // CreateProcessW takes at most 32,767 characters, its closing null among them.
  return command_line(program, args).size() < 32767;
}

Result<std::filesystem::path> current_executable() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(windows_error("cannot get current exe path"));
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string executable_name(std::string_view stem) { return std::string(stem) + ".exe"; }

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = widen(name);
  std::wstring value(256, L'\0');
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow(value);
    }
    value.resize(length);
  }
}

}  // namespace tarnwick
