// test_child: a child process for the tests that behaves as its steps say, on
// every platform alike (Windows has no shell to write stand-ins in).
//
//   test_child STEP... [-- ARG...]
//
// Copied to a tool's name (ffprobe.exe) it reads its steps from the file of
// that name with ".steps" in place of its extension, one per line, and every
// argument is the tool's. Steps, in order:
//   out:TEXT, err:TEXT   write TEXT to standard output or standard error
//   cat:FILE             copy FILE to standard output ("$N" in FILE is argument N)
//   args                 write every argument followed by "|"
//   touch:FILE           create FILE, empty ("$N" as for cat), so a test sees the tool has begun
//   stdin                exit 1 when anything can be read from standard input
//   flood:N              N MiB of zero bytes on each stream, one MiB at a time in turn
//   sleep:SECONDS        wait
//   ignore-stop          ignore requests to end (SIGTERM; Ctrl-C and Ctrl-Break)
//   hold-desktop         own a hidden window (Windows only): under wine the
//                        desktop process then stays up while this one runs
//   kill                 end by SIGKILL (POSIX only)
//   exit:N               end with exit code N
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

void write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// "$7" becomes argument 7 (counted from 1).
std::string expand(std::string text, const std::vector<std::string>& args) {
  if (auto at = text.find('$'); at != std::string::npos) {
    const std::size_t n = std::stoul(text.substr(at + 1));
    std::size_t digits = std::to_string(n).size();
    text.replace(at, digits + 1, n >= 1 && n <= args.size() ? args[n - 1] : "");
  }
  return text;
}

int run_step(const std::string& step, const std::vector<std::string>& args) {
  const auto colon = step.find(':');
  const std::string name = step.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
  if (name == "out") write(stdout, value);
  if (name == "err") write(stderr, value);
  if (name == "cat") write(stdout, read_file(utf8_path(expand(value, args))));
  if (name == "touch") std::ofstream(utf8_path(expand(value, args)), std::ios::binary).flush();
  if (name == "args") {
    for (const std::string& arg : args) write(stdout, arg + "|");
  }
  if (name == "stdin") {
    char c;
    if (std::fread(&c, 1, 1, stdin) == 1) return 1;
  }
  if (name == "flood") {
    const std::string mebibyte(1 << 20, '\0');
    for (int i = 0; i < std::stoi(value); ++i) {
      write(stdout, mebibyte);
      write(stderr, mebibyte);
    }
  }
  if (name == "sleep") std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(value)));
  if (name == "ignore-stop") {
#ifdef _WIN32
    ::SetConsoleCtrlHandler(nullptr, TRUE);
#else
    std::signal(SIGTERM, SIG_IGN);
#endif
  }
#ifdef _WIN32
  if (name == "hold-desktop") ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
#else
  if (name == "kill") std::raise(SIGKILL);
#endif
  if (name == "exit") return std::stoi(value);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes out exactly as given, and arguments in UTF-8 rather than the ANSI code page.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  int wide_count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
  std::vector<std::string> words;
  for (int i = 1; i < wide_count; ++i) {
    const std::u8string text = fs::path(wide[i]).u8string();
    words.emplace_back(reinterpret_cast<const char*>(text.data()), text.size());
  }
  ::LocalFree(wide);
  wchar_t own[MAX_PATH * 4];
  const fs::path self(std::wstring(own, ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4)));
#else
  std::vector<std::string> words(argv + 1, argv + argc);
  const fs::path self = fs::read_symlink("/proc/self/exe");
#endif
  (void)argc;
  (void)argv;

  std::vector<std::string> steps;
  std::vector<std::string> args;
  fs::path steps_file = self;
  steps_file.replace_extension(".steps");
  if (fs::exists(steps_file)) {
    std::istringstream lines(read_file(steps_file));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) steps.push_back(line);
    }
    args = words;
  } else {
    std::size_t i = 0;
    for (; i < words.size() && words[i] != "--"; ++i) steps.push_back(words[i]);
    if (i < words.size()) args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  }
  for (const std::string& step : steps) {
    if (const int code = run_step(step, args); code >= 0) return code;
  }
  return 0;
}
