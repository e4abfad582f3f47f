// How tarnwick_cli's runs fail: an input or output folder that is not there
// or cannot be made, a game without clips, a server error, and a cut stopped
// by an interrupt, each with its exit status and lines.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/http_server.h"  // first: on Windows it brings winsock2.h before windows.h
#ifndef _WIN32
#include "support/background_process.h"
#endif
#include "cli/cli_fixture.h"
#include "cli/cli_run.h"
#include "support/env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tarnwick/platform/path_text.h"
#ifdef _WIN32
#include "tarnwick/platform/wide_text.h"
#endif

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

TEST(Cli, MissingInputStillCreatesTheOutputFolder) {
  TempDir dir;
  auto result = run_cli({path_text(dir / "nope"), "-o", path_text(dir / "new" / "clips"), "--game-pk", "0"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "Error: \"Input path does not exist\"\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::is_directory(dir / "new" / "clips"));
}

TEST(Cli, UncreatableOutputFolderIsAnOsError) {
  TempDir dir;
  testing::write_file(dir / "file", "");
  auto result = run_cli({path_text(dir.path()), "-o", path_text(dir / "file" / "clips"), "--game-pk", "1"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_TRUE(result.err.starts_with("Error: cannot create output folder ")) << result.err;
  // The C library's own error (not the Windows API's error 20, "Bad unit").
  EXPECT_NE(result.err.find(": Not a directory (os error 20)"), std::string::npos) << result.err;
}

// The stand-in service is a Linux program (see cli_fixture.h).
#ifndef _WIN32

using testing::CliRun;

TEST_F(CliRun, GameWithoutClipsEndsWithNotFound) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  for (const char* pk : {"746", "999"}) {
    auto result = run_cli({path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", pk});
    EXPECT_EQ(result.status.code, 1);
    EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 8.000s\n");
    EXPECT_EQ(result.err, std::string("Error: NotFound(") + pk + ")\n");
  }
}

TEST_F(CliRun, ServerErrorPrintsTheServerLineThenTheRendering) {
  testing::LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get(R"(/api/(\d+)/clips)", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("oops", "text/plain");
    });
  });
  ScopedEnv api("TARNWICK_API_URL", server.url());
  auto result = run_cli({path_text(dir_ / "game" / "part1.mp4"), "-o", path_text(dir_ / "clips"), "--game-pk",
                         "745"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 4.000s\n");
  EXPECT_EQ(result.err,
            "server returned 500 Internal Server Error with body: oops\n"
            "Error: Server { status: 500, body: Some(\"oops\") }\n");
}

bool process_gone(pid_t pid) {
  for (int tries = 0; tries < 100; ++tries) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(CliRun, InterruptStopsTheCutAndLeavesOnlyWholeClips) {
  // Every cut succeeds but the spanning clip's, which writes part of its file
  // and then hangs until it is stopped.
  const fs::path tools = dir_ / "tools";
  testing::write_script(tools / "ffmpeg",
                        "for last; do :; done\n"
                        "printf '\\000\\000\\000\\010moov' > \"$last\"\n"
                        "case \"$last\" in *p3*) ;; *) exit 0;; esac\n"
                        "printf '\\000\\000\\000\\100mdat' >> \"$last\"\n"
                        "echo $$ > '" + path_text(dir_ / "hanging.pid.part") + "'\n"
                        "mv '" + path_text(dir_ / "hanging.pid.part") + "' '" + path_text(dir_ / "hanging.pid") + "'\n"
                        "exec sleep 60\n");
  fs::create_symlink(testing::run_tool("sh", {"-c", "command -v ffprobe | tr -d '\\n'"}), tools / "ffprobe");

  struct Case {
    int signal;
    int status;
    const char* jobs;
  };
  for (const Case c : {Case{SIGINT, 130, "1"}, Case{SIGTERM, 143, "1"}, Case{SIGINT, 130, "4"}}) {
    const std::string name = std::to_string(c.signal) + "-" + c.jobs;
    SCOPED_TRACE(name);
    fs::remove_all(dir_ / "clips");
    fs::remove(dir_ / "hanging.pid");
    const fs::path log = dir_ / ("run-" + name + ".log");
    const fs::path report = dir_ / ("report-" + name + ".json");
    testing::BackgroundProcess cli(TARNWICK_CLI_PATH,
                                   {path_text(dir_ / "game"), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                                    "--jobs", c.jobs, "--report", report.string()},
                                   {{"TARNWICK_API_URL", service_->url()}, {"FFMPEG_PATH", tools.string()}}, log);
    // The signal goes once p3's cut hangs and p1's clip is reported saved: with
    // four jobs the two run side by side and either may come first.
    const std::string saved =
        "Saved " + path_text(dir_ / "clips" / "inning_1" / "0_Ostavio1_Ball_p1.mp4");
    testing::wait_until(
        [&] { return fs::exists(dir_ / "hanging.pid") && testing::read_file(log).find(saved) != std::string::npos; });
    ASSERT_TRUE(fs::exists(dir_ / "hanging.pid")) << testing::read_file(log);
    ASSERT_NE(testing::read_file(log).find(saved), std::string::npos) << testing::read_file(log);
    const pid_t hanging = std::stoi(testing::read_file(dir_ / "hanging.pid"));

    cli.send_signal(c.signal);  // to tarnwick_cli alone, as `kill` does
    const auto ended = cli.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(ended) << testing::read_file(log);
    EXPECT_EQ(ended->code, c.status) << testing::read_file(log);
    const std::string output = testing::read_file(log);
    EXPECT_TRUE(output.ends_with("Interrupted: 1 clips saved in " + path_text(dir_ / "clips") + "\n")) << output;
    EXPECT_TRUE(process_gone(hanging));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "clips")) {
      if (entry.is_regular_file()) left.push_back(path_text(fs::relative(entry.path(), dir_ / "clips")));
    }
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{".tarnwick-run.json", ".tarnwick.lock", "inning_1/0_Ostavio1_Ball_p1.mp4"}));

    const nlohmann::json written = nlohmann::json::parse(testing::read_file(report));
    EXPECT_EQ(written["outcome"], "interrupted");
    std::vector<std::string> outcomes;
    for (const auto& pitch : written["pitches"]) outcomes.push_back(pitch["outcome"]);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"saved", "skipped", "not_reached"}));
  }
}

#endif  // _WIN32

#ifdef _WIN32
BOOL WINAPI shrug_off(DWORD) { return TRUE; }

TEST(Cli, CtrlCStopsTheCutAndLeavesNoPartialClip) {
  // A cut that would take a minute, stopped by Ctrl-C in the console.
  TempDir dir;
  testing::write_file(dir / "game.mp4", "");
  fs::create_directories(dir / "tools");
  testing::write_stand_in(dir / "tools" / "ffprobe", {R"(out:{"format": {"duration": "10.0", "tags": )"
                                                      R"({"creation_time": "2024-04-07T17:10:03Z"}}})"});
  testing::write_stand_in(dir / "tools" / "ffmpeg", {"touch:" + path_text(dir / "ffmpeg-up"), "sleep:60"});
  testing::LoopbackHttpServer server([](httplib::Server& routes) {
    routes.Get("/api/745/clips", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"clips": [{"play_id": "p1", "batter_name": "Ann Lee", "inning": 1, )"
                           R"("start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"}]})",
                           "application/json");
    });
  });
  ScopedEnv api("TARNWICK_API_URL", server.url());
  ScopedEnv tools("FFMPEG_PATH", path_text(dir / "tools"));

  // Ctrl-C reaches every program on the console: the program gets a console
  // of ours, shared with nothing else, and this test shrugs its own copy off.
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  ::SetConsoleCtrlHandler(shrug_off, TRUE);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = ::CreateFileW((dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = out;
  std::wstring command = widen(fmt::format(R"("{}" "{}" -o "{}" --game-pk 745)", TARNWICK_CLI_PATH,
                                           path_text(dir / "game.mp4"), path_text(dir / "clips")));
  PROCESS_INFORMATION cli{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &cli));
  ::CloseHandle(out);
  ::CloseHandle(cli.hThread);

  // Ctrl-C comes once the clip's ffmpeg is cutting.
  const bool cutting = testing::wait_until([&] { return fs::exists(dir / "ffmpeg-up"); });
  if (cutting) {
    EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  }
  const DWORD waited = ::WaitForSingleObject(cli.hProcess, 30'000);
  DWORD code = 0;
  ::GetExitCodeProcess(cli.hProcess, &code);
  if (waited != WAIT_OBJECT_0) ::TerminateProcess(cli.hProcess, 1);
  ::CloseHandle(cli.hProcess);
  ::SetConsoleCtrlHandler(shrug_off, FALSE);
  ::FreeConsole();

  ASSERT_TRUE(cutting) << "the clip's ffmpeg never started: " << testing::read_file(dir / "out.txt");
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "still cutting after Ctrl-C";
  const std::string printed = testing::read_file(dir / "out.txt");
  EXPECT_EQ(code, 130u) << printed;  // as for SIGINT on Linux
  EXPECT_TRUE(printed.ends_with("Interrupted: 0 clips saved in " + path_text(dir / "clips") + "\r\n")) << printed;
  EXPECT_TRUE(fs::is_empty(dir / "clips" / "inning_1")) << "a partial clip was left";
}
#endif

}  // namespace
}  // namespace tarnwick
