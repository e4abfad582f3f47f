// The clip-data client against real HTTP servers on loopback: one in this
// process for every kind of answer, and the tarnwick_service program.
#include "tarnwick/service/clip.h"

#ifdef _WIN32
#include <winsock2.h>  // started by httplib.h's own WSAStartup
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/env.h"
#include "support/http_server.h"
#ifndef _WIN32
#include "support/loopback_service.h"
#endif
#include "support/temp_dir.h"
#include "tarnwick/service/base_url.h"

namespace tarnwick {

// Failure messages show errors and clips the way people read them.
void PrintTo(const ClipFetchError& error, std::ostream* out) { *out << error.diagnostic(); }
// GoogleTest finds PrintTo by argument-dependent lookup, which does not search unnamed namespaces,
// so it has to stay outside the one below. describe() reaches it through PrintToString. An absent
// pitch number or result is printed as "none".
void PrintTo(const ApiClip& clip, std::ostream* out) {
  *out << fmt::format("{} {} inning {} pitch {} result {} {} to {}", clip.play_id, clip.batter_name, clip.inning,
                      clip.pitch_number ? std::to_string(*clip.pitch_number) : "none",
                      clip.pitch_result.value_or("none"), format_rfc3339(clip.start_time),
                      format_rfc3339(clip.end_time));
}

namespace {

using namespace std::chrono_literals;
using FetchResult = std::expected<std::vector<ApiClip>, ClipFetchError>;

constexpr auto kShortTimeout = 300ms;
/// For a fetch whose answer or refusal must arrive before the time runs out:
/// under wine on a busy machine a loopback answer has taken over 3 s.
constexpr auto kAnswerTimeout = 30s;
/// For a fetch whose body stalls after its head: the fetch waits all of it
/// out, so it is shorter than kAnswerTimeout but still leaves the head time.
constexpr auto kBodyStallTimeout = 10s;

/// The loopback server with a way for handlers to stall: hold() returns once
/// the test is over.
class LoopbackServer {
 public:
  // Handlers may keep the LoopbackServer reference they are given, because the object never moves:
  // its mutex rules out copies and moves, and the factory functions below return it constructed in
  // place. The mutex, condition variable and flag are declared before server_, so they exist
  // before a handler can run.
  explicit LoopbackServer(const std::function<void(httplib::Server&, LoopbackServer&)>& routes)
      : server_([&](httplib::Server& server) { routes(server, *this); }) {}
  ~LoopbackServer() {
    // Stalled handlers go first, or stopping the server would wait for them.
    {
      // The flag changes under the mutex so that a handler between checking it and going to sleep
      // cannot miss the wake-up. The inner scope ends before notify_all, so woken handlers can
      // take the mutex at once.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_changed_.notify_all();
  }

  std::string url() const { return server_.url(); }
  int port() const { return server_.port(); }
  int requests() const { return server_.requests(); }

  /// Blocks a handler until the server shuts down (a minute at most).
  void hold() {
    std::unique_lock lock(mutex_);
    // The predicate lets a handler that arrives after the release return immediately and ignores
    // spurious wake-ups. The limit must stay above the longest client timeout tested here, ten
    // seconds, or a stalled handler would answer before the client gives up.
    released_changed_.wait_for(lock, 60s, [this] { return released_; });
  }

 private:
  // Guards released_.
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  testing::LoopbackHttpServer server_;  // declared last: stopped before the rest goes
};

struct Reply {
  // The defaults keep table rows short: {200, body} is a JSON answer without a Location header.
  Reply(int status, std::string body, std::string content_type = "application/json", std::string location = "")
      : status(status), body(std::move(body)), content_type(std::move(content_type)), location(std::move(location)) {}

  int status;
  std::string body;
  std::string content_type;
  std::string location;  // a Location header when not empty
};

/// Serves replies[game_pk] on /api/{game_pk}/clips.
LoopbackServer serving(std::map<std::string, Reply> replies) {
  // The map is moved into the outer lambda and copied into the handler, so the handler owns its
  // replies and needs nothing from the caller's scope.
  return LoopbackServer([replies = std::move(replies)](httplib::Server& server, LoopbackServer&) {
    server.Get(R"(/api/(\d+)/clips)", [replies](const httplib::Request& request, httplib::Response& response) {
      // Keys are compared as text, so the entry for Game PK 745 must be spelled "745", without
      // leading zeros.
      const auto found = replies.find(request.matches[1].str());
      if (found == replies.end()) {
        // A forgotten reply answers 500 rather than 404, because the client turns 404 into
        // not_found and a mistake in the test could then pass as an expected result.
        response.status = 500;
        response.set_content("the test has no reply for this Game PK", "text/plain");
        return;
      }
      response.status = found->second.status;
      if (!found->second.location.empty()) response.set_header("Location", found->second.location);
      response.set_content(found->second.body, found->second.content_type);
    });
  });
}

UtcInstant utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// Renders either outcome for failure messages: the diagnostic of an error, or a count followed by
// one line for each clip.
std::string describe(const FetchResult& result) {
  if (!result) return result.error().diagnostic();
  std::string text = fmt::format("{} clips:", result->size());
  for (const ApiClip& clip : *result) text += "\n  " + ::testing::PrintToString(clip);
  return text;
}

// One pitch as the service writes it, and the record it must become.
const std::string kPitch = R"({"play_id": "a1", "batter_name": "Ada Park", "inning": 1, "pitch_number": 2,
  "pitch_result": "Ball", "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
const ApiClip kPitchClip{"a1", "Ada Park", 1, 2, "Ball", utc(2024, 4, 7, 17, 5, 12), utc(2024, 4, 7, 17, 5, 20), std::nullopt};

// Wraps the text of one clip in the service's envelope without checking it, so it also serves to
// build answers with a malformed clip.
std::string answer_with(const std::string& clip) { return R"({"clips": [)" + clip + "]}"; }

// One answer and what must come of it. The game_pk is both what the client asks for and the key
// the reply is served under, so no two cases may share one.
struct Case {
  std::string name;
  std::uint32_t game_pk;
  Reply reply;
  FetchResult expected;
  std::string printed;  // standard error
};

TEST(FetchClips, TurnsEachAnswerIntoClipsOrOneError) {
  const std::string two_unordered = R"({"venue": "Elm Park", "clips": [
    {"play_id": "late", "batter_name": "Bo Lind", "inning": 9, "pitch_number": 4294967295,
     "pitch_result": "Strike", "start_time": "2024-04-07T20:00:00Z", "end_time": "2024-04-07T20:00:07Z",
     "venue": "Elm Park"},
    {"play_id": "early", "batter_name": "Cy Moss", "inning": 0, "pitch_number": 0, "pitch_result": null,
     "start_time": "2024-04-07T17:00:00Z", "end_time": "2024-04-07T17:00:05Z"}]})";
  const std::string three_spellings = R"({"clips": [
    {"play_id": "z", "batter_name": "A", "inning": 1,
     "start_time": "2024-04-07T17:05:12.345Z", "end_time": "2024-04-07T13:05:20-04:00"},
    {"play_id": "space", "batter_name": "A", "inning": 1,
     "start_time": "2024-04-07 17:05:12.345+00:00", "end_time": "2024-04-07T17:05:20Z"},
    {"play_id": "utc", "batter_name": "A", "inning": 1,
     "start_time": "2024-04-07 17:05:12.345 UTC", "end_time": "2024-04-07t17:05:20z"}]})";
  const UtcInstant start = utc(2024, 4, 7, 17, 5, 12, 345);
  const UtcInstant end = utc(2024, 4, 7, 17, 5, 20);
  const std::string pitch_null_no_result = R"({"play_id": "p", "batter_name": "Di Ros", "inning": 3,
    "pitch_number": null, "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string without_inning = R"({"play_id": "p", "batter_name": "B",
    "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string numeric_start = R"({"play_id": "p", "batter_name": "B", "inning": 1,
    "start_time": 1712509512, "end_time": "2024-04-07T17:05:20Z"})";
  const std::string twice_inning = R"({"play_id": "p", "batter_name": "B", "inning": 1, "inning": 2,
    "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string float_inning = R"({"play_id": "p", "batter_name": "B", "inning": 1.0,
    "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string huge_inning = R"({"play_id": "p", "batter_name": "B", "inning": 4294967296,
    "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string negative_pitch = R"({"play_id": "p", "batter_name": "B", "inning": 1, "pitch_number": -1,
    "start_time": "2024-04-07T17:05:12Z", "end_time": "2024-04-07T17:05:20Z"})";
  const std::string latin1_batter = "{\"clips\": [{\"play_id\": \"p\", \"batter_name\": \"Jos\xE9 Ram\xEDrez\", "
                                    "\"inning\": 1, \"start_time\": \"2024-04-07T17:05:12Z\", "
                                    "\"end_time\": \"2024-04-07T17:05:20Z\"}]}";
  const std::string awkward_body = "say \"hi\" \\ now\nnext line\n";

  const std::vector<Case> cases = {
      {"one pitch", 745, {200, answer_with(kPitch)}, std::vector{kPitchClip}, ""},
      {"clips in the service's order, unknown keys ignored, u32 bounds",
       746,
       {200, two_unordered},
       std::vector<ApiClip>{
           {"late", "Bo Lind", 9, 4294967295u, "Strike", utc(2024, 4, 7, 20, 0, 0), utc(2024, 4, 7, 20, 0, 7), std::nullopt},
           {"early", "Cy Moss", 0, 0u, std::nullopt, utc(2024, 4, 7, 17, 0, 0), utc(2024, 4, 7, 17, 0, 5), std::nullopt}},
       ""},
      {"one instant spelled several ways",
       747,
       {200, three_spellings},
       std::vector<ApiClip>{{"z", "A", 1, std::nullopt, std::nullopt, start, end, std::nullopt},
                            {"space", "A", 1, std::nullopt, std::nullopt, start, end, std::nullopt},
                            {"utc", "A", 1, std::nullopt, std::nullopt, start, end, std::nullopt}},
       ""},
      {"null pitch_number and absent pitch_result",
       748,
       {200, answer_with(pitch_null_no_result)},
       std::vector<ApiClip>{{"p", "Di Ros", 3, std::nullopt, std::nullopt, utc(2024, 4, 7, 17, 5, 12), end, std::nullopt}},
       ""},
      {"Game PK 0 asks for /api/0/clips", 0, {200, answer_with(kPitch)}, std::vector{kPitchClip}, ""},
      {"a 2xx other than 200 is read the same", 749, {203, answer_with(kPitch)}, std::vector{kPitchClip}, ""},
      {"ISO-8859-1 body",
       750,
       {200, latin1_batter, "application/json; charset=ISO-8859-1"},
       std::vector<ApiClip>{{"p", "Jos\u00e9 Ram\u00edrez", 1, std::nullopt, std::nullopt, utc(2024, 4, 7, 17, 5, 12), end, std::nullopt}},
       ""},

      {"404 whose body lists clips", 404, {404, answer_with(kPitch)}, std::unexpected(ClipFetchError::not_found(404)), ""},
      {"empty clip list", 751, {200, R"({"clips": []})"}, std::unexpected(ClipFetchError::not_found(751)), ""},
      {"no clips key", 752, {200, "{}"}, std::unexpected(ClipFetchError::not_found(752)), ""},

      {"not JSON", 753, {200, "<html>busy</html>"}, std::unexpected(ClipFetchError::server(200, "<html>busy</html>")), ""},
      {"something after the document", 767, {200, "{} {}"}, std::unexpected(ClipFetchError::server(200, "{} {}")), ""},
      {"an array, not an object", 768, {200, "[]"}, std::unexpected(ClipFetchError::server(200, "[]")), ""},
      {"clip without inning", 754, {200, answer_with(without_inning)},
       std::unexpected(ClipFetchError::server(200, answer_with(without_inning))), ""},
      {"number for start_time", 755, {200, answer_with(numeric_start)},
       std::unexpected(ClipFetchError::server(200, answer_with(numeric_start))), ""},
      {"a key twice in a clip", 756, {200, answer_with(twice_inning)},
       std::unexpected(ClipFetchError::server(200, answer_with(twice_inning))), ""},
      {"clips twice at the top", 757, {200, R"({"clips": [], "clips": [])" + kPitch + "]}"},
       std::unexpected(ClipFetchError::server(200, R"({"clips": [], "clips": [])" + kPitch + "]}")), ""},
      {"float inning", 758, {200, answer_with(float_inning)},
       std::unexpected(ClipFetchError::server(200, answer_with(float_inning))), ""},
      {"inning past 32 bits", 759, {200, answer_with(huge_inning)},
       std::unexpected(ClipFetchError::server(200, answer_with(huge_inning))), ""},
      {"negative pitch_number", 760, {200, answer_with(negative_pitch)},
       std::unexpected(ClipFetchError::server(200, answer_with(negative_pitch))), ""},

      {"500 oops", 761, {500, "oops", "text/plain"}, std::unexpected(ClipFetchError::server(500, "oops")),
       "server returned 500 Internal Server Error with body: oops\n"},
      {"503 with an empty body", 762, {503, "", "text/plain"}, std::unexpected(ClipFetchError::server(503, "")),
       "server returned 503 Service Unavailable with body: \n"},
      {"599 has no reason phrase", 763, {599, "x", "text/plain"}, std::unexpected(ClipFetchError::server(599, "x")),
       "server returned 599 <unknown status code> with body: x\n"},
      {"a redirect is not followed", 764, {302, "", "text/plain", "/api/745/clips"},
       std::unexpected(ClipFetchError::server(302, "")),
       "server returned 302 Found with body: \n"},
      {"quotes and backslashes are printed as they are, line breaks escaped", 765,
       {502, awkward_body, "text/plain"}, std::unexpected(ClipFetchError::server(502, awkward_body)),
       R"(server returned 502 Bad Gateway with body: say "hi" \ now\nnext line\n)" "\n"},
      {"terminal escape sequences are written visibly", 769,
       {500, "\x1b[2J\x1b]0;owned\x07\u009b31m red", "text/plain"},
       std::unexpected(ClipFetchError::server(500, "\x1b[2J\x1b]0;owned\x07\u009b31m red")),
       R"(server returned 500 Internal Server Error with body: \x1b[2J\x1b]0;owned\x07\u{9b}31m red)" "\n"},
      {"a long body is cut after 2,000 characters, the whole kept in the error", 770,
       {500, std::string(1990, 'a') + std::string(20, 'z'), "text/plain"},
       std::unexpected(ClipFetchError::server(500, std::string(1990, 'a') + std::string(20, 'z'))),
       "server returned 500 Internal Server Error with body: " + std::string(1990, 'a') + std::string(10, 'z') +
           "\u2026 (10 more bytes)\n"},
      {"malformed UTF-8 is replaced", 766, {500, "bad \xFF\xC3 bytes", "text/plain; charset=utf-8"},
       std::unexpected(ClipFetchError::server(500, "bad \uFFFD\uFFFD bytes")),
       "server returned 500 Internal Server Error with body: bad \uFFFD\uFFFD bytes\n"},
  };

  std::map<std::string, Reply> replies;
  for (const Case& c : cases) replies.emplace(std::to_string(c.game_pk), c.reply);
  ASSERT_EQ(replies.size(), cases.size()) << "every case needs its own Game PK";
  LoopbackServer server = serving(replies);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const FetchResult result = fetch_clips(ClipClient(server.url(), c.game_pk, kAnswerTimeout));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result == c.expected) << "got " << describe(result) << "\nexpected " << describe(c.expected);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(FetchClips, QuotesTheBodyInTheDiagnosticRendering) {
  LoopbackServer server = serving({{"7", {500, "say \"hi\" \\ now\nnext", "text/plain"}}});
  ::testing::internal::CaptureStderr();
  // The fetch also prints its line about the 500. That output is captured and dropped, since only
  // the error's own rendering matters here.
  const FetchResult result = fetch_clips(ClipClient(server.url(), 7));
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result);
  // Unlike the line on standard error, this rendering puts the body in quotes, so quotes and
  // backslashes inside it are escaped along with the line break.
  EXPECT_EQ(result.error().diagnostic(), R"(Server { status: 500, body: Some("say \"hi\" \\ now\nnext") })");
}

TEST(ClipFetchError, DiagnosticShowsTheBodyEscapedAndCutForTheConsole) {
  // The command-line program prints this after "Error: ", so it must not carry
  // terminal escapes or a body of any size.
  EXPECT_EQ(ClipFetchError::server(500, "\x1b[31mred\xff").diagnostic(),
            R"(Server { status: 500, body: Some("\x1b[31mred\xff") })");
  // 46 MiB is 48,234,496 bytes. With 2000 shown, the note must count 48,232,496 more; characters
  // and bytes agree here because the body is plain ASCII.
  const std::string huge(46 * 1024 * 1024, 'x');
  const std::string shown = ClipFetchError::server(500, huge).diagnostic();
  EXPECT_EQ(shown, "Server { status: 500, body: Some(\"" + std::string(2000, 'x') + "\u2026 (" +
                       std::to_string(huge.size() - 2000) + " more bytes)\") }");
}

/// A TCP port on loopback that refuses connections: bound but not listening
/// on Linux; on Windows (where wine cannot name the port of a socket that is
/// only bound) one that was listening a moment ago and is closed again.
class RefusingPort {
 public:
  // The zeroed address leaves the port at 0, which asks the system to pick a free one; getsockname
  // then reads back which it chose. Each step runs only if the one before it succeeded, and a
  // failure throws, so a constructed object has a real port number.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
#ifdef _WIN32
    int length = sizeof address;
    const bool named = fd_ != INVALID_SOCKET && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::listen(fd_, 1) == 0 &&
                       ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::closesocket(fd_);
#else
    socklen_t length = sizeof address;
    // There is no listen call here, which is what makes the system refuse connections to the port.
    const bool named = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
#endif
    if (!named) throw std::runtime_error("cannot bind a loopback port");
    // The port comes back in network byte order and must be converted before it goes into a URL.
    port_ = ntohs(address.sin_port);
  }
#ifndef _WIN32
  // The socket stays open for the object's lifetime, which keeps other programs from being given
  // the port while a test relies on it refusing connections.
  ~RefusingPort() { ::close(fd_); }
#endif
  // A copy would share the descriptor, and both destructors would close it.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
#ifdef _WIN32
  SOCKET fd_;
#else
  int fd_;
#endif
  int port_ = 0;
};

TEST(FetchClips, RefusedConnectionIsNetwork) {
  RefusingPort port;
  const auto result = fetch_clips(ClipClient(fmt::format("http://127.0.0.1:{}", port.port()), 745, kAnswerTimeout));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClipFetchError::network());
}

TEST(FetchClips, FailedTlsHandshakeIsNetwork) {
  // The server speaks plain HTTP, so the TLS handshake cannot succeed.
  LoopbackServer server = serving({{"745", {200, answer_with(kPitch)}}});
  // The https scheme makes the client start TLS on a port that answers in plain HTTP. The longer
  // timeout leaves room for the handshake itself to fail, so that the result is not a timeout.
  const auto result =
      fetch_clips(ClipClient(fmt::format("https://127.0.0.1:{}", server.port()), 745, kAnswerTimeout));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClipFetchError::network());
}

/// Answers the head after hold(), or the head at once and half the body before hold().
LoopbackServer stalling(int status) {
  // Game PK 1 selects the stall before the head and Game PK 2 the stall inside the body; status
  // applies only to the second. Capturing self by reference is sound because the returned server
  // is constructed in place.
  return LoopbackServer([status](httplib::Server& server, LoopbackServer& self) {
    server.Get("/api/1/clips", [&self](const httplib::Request&, httplib::Response& response) {
      self.hold();
      response.set_content(answer_with(kPitch), "application/json");
    });
    server.Get("/api/2/clips", [&self, status](const httplib::Request&, httplib::Response& response) {
      const std::string body = answer_with(kPitch);
      response.status = status;
      // The head announces the full body length, but the provider sends half and then waits.
      // Returning false after the release abandons the response, so the missing half is never sent
      // and the handler can finish while the server shuts down.
      response.set_content_provider(body.size(), "application/json",
                                    [&self, body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(body.data(), body.size() / 2);
                                      self.hold();
                                      return false;
                                    });
    });
  });
}

TEST(FetchClips, StallBeforeTheHeadIsTimeout) {
  LoopbackServer server = stalling(200);
  // The short timeout is enough because no answer is supposed to arrive.
  const auto result = fetch_clips(ClipClient(server.url(), 1, kShortTimeout));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClipFetchError::timeout());
}

TEST(FetchClips, StallInsideTheBodyIsServerWithoutBodyAndPrintsNothing) {
  for (int status : {200, 500}) {
    SCOPED_TRACE(status);
    LoopbackServer server = stalling(status);
    ::testing::internal::CaptureStderr();
    const auto result = fetch_clips(ClipClient(server.url(), 2, kBodyStallTimeout));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ClipFetchError::server(status, std::nullopt));
  }
}

TEST(FetchClips, NotFoundIgnoresABodyThatBreaksOff) {
  LoopbackServer server = stalling(404);
  const auto result = fetch_clips(ClipClient(server.url(), 2, kBodyStallTimeout));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClipFetchError::not_found(2));
}

TEST(FetchClips, DefaultTimeoutIsTenSeconds) {
  LoopbackServer server = stalling(200);
  // No timeout is passed, so this client uses the default being tested.
  const ClipClient client(server.url(), 1);
  ASSERT_EQ(client.timeout(), 10s);
  // A steady clock is not affected by adjustments to the system time, which could otherwise spoil
  // the measured wait. The check below allows 100 ms less than the full ten seconds.
  const auto started = std::chrono::steady_clock::now();
  const auto result = fetch_clips(client);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ClipFetchError::timeout());
  // The client must really have waited its ten seconds, not given up early.
  EXPECT_GE(waited, 9900ms);
}

TEST(BaseUrl, HttpsAnywhereHttpOnlyOnLoopback) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://clips.example.org", true},
      {"https://clips.example.org:8443", true},
      {"https://clips.example.org/v2", true},
      {"https://93.184.216.34", true},
      {"http://localhost:8080", true},
      {"http://127.0.0.1:41234", true},
      {"http://127.20.1.9", true},
      {"http://[::1]:8080", true},
      {"https://clips.example.org/", false},
      {"http://127.0.0.1:41234/", false},
      {"http://example.com", false},
      {"http://0.0.0.0:41234", false},
      {"http://128.0.0.1", false},
      {"http://localhost.example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"https://clips.example.org?key=1", false},
      {"https://clips.example.org#top", false},
      {"ftp://clips.example.org", false},
      {"clips.example.org", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& [url, usable] : cases) {
    EXPECT_EQ(is_usable_base_url(url), usable) << url;
  }
}

TEST(BaseUrl, UnusableUrlIsNetworkWithoutARequest) {
  LoopbackServer server = serving({{"745", {200, answer_with(kPitch)}}});
  // Both reach the server if sent: 0.0.0.0 is this machine, and a trailing
  // slash only doubles it in the path.
  for (const std::string& url : {fmt::format("http://0.0.0.0:{}", server.port()), server.url() + "/"}) {
    SCOPED_TRACE(url);
    ::testing::internal::CaptureStderr();
    // The error is the same network() as for a refused connection; only the message on standard
    // error says that the address was the reason.
    const auto result = fetch_clips(ClipClient(url, 745, kShortTimeout));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ClipFetchError::network());
    EXPECT_NE(printed.find("unusable clip-data service address '" + url + "'"), std::string::npos) << printed;
  }
  EXPECT_EQ(server.requests(), 0);
  // A fetch with the proper address shows that the server was reachable and that its counter
  // works; without it, the zero above could also come from a server that never counts.
  ASSERT_TRUE(fetch_clips(ClipClient(server.url(), 745, kAnswerTimeout)));
  EXPECT_EQ(server.requests(), 1);
}

TEST(BaseUrl, EnvironmentOverridesTheBuiltInUrl) {
  using testing::ScopedEnv;
  LoopbackServer server = serving({{"745", {200, answer_with(kPitch)}}});
  // Starts from an unset variable, so a value in the environment of whoever runs the tests cannot
  // stand in for the built-in address.
  ScopedEnv env("TARNWICK_API_URL", std::nullopt);
  const std::string built_in = configured_base_url();
  // The built-in address is only examined, never contacted, so the test needs no outside network.
  EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
  EXPECT_TRUE(is_usable_base_url(built_in)) << built_in;

  env.set(server.url());
  EXPECT_EQ(configured_base_url(), server.url());
  // Built without an address, this client has to take the one from the variable, which is why
  // env.set comes first. The fetch below then shows that requests really go there.
  const ClipClient client(745, kAnswerTimeout);
  EXPECT_EQ(client.base_url(), server.url());
  const auto result = fetch_clips(client);
  ASSERT_TRUE(result) << describe(result);
  EXPECT_EQ(*result, std::vector{kPitchClip});
}

// An error and its three renderings: a sentence for users, a compact form for diagnosis, and
// details that exist only for server errors.
struct Texts {
  ClipFetchError error;
  std::string display;
  std::string diagnostic;
  std::optional<std::string> details;
};

TEST(ClipFetchErrorTexts, DisplayDiagnosticAndDetails) {
  // Shared by all server errors, whatever their status; the status and body appear only in the
  // diagnostic and the details.
  const std::string server_sentence = "There was a problem fetching clip data. Please try again shortly.";
  // A missing body and an empty one must stay distinguishable: the first gives None and no body
  // line in the details, the second Some("") and a line reading "body: ". The last case shows that
  // the diagnostic escapes a line break while the details keep it.
  const std::vector<Texts> cases = {
      {ClipFetchError::network(), "Could not reach the service. Check your internet connection and try again.",
       "Network", std::nullopt},
      {ClipFetchError::timeout(), "The request timed out. Please try again.", "Timeout", std::nullopt},
      {ClipFetchError::not_found(745), "We could not find clips for Game PK 745. Check the number and try again.",
       "NotFound(745)", std::nullopt},
      {ClipFetchError::not_found(0), "We could not find clips for Game PK 0. Check the number and try again.",
       "NotFound(0)", std::nullopt},
      {ClipFetchError::server(500, "oops"), server_sentence, R"(Server { status: 500, body: Some("oops") })",
       "status: 500 Internal Server Error\nbody: oops"},
      {ClipFetchError::server(500, std::nullopt), server_sentence, "Server { status: 500, body: None }",
       "status: 500 Internal Server Error"},
      {ClipFetchError::server(503, ""), server_sentence, R"(Server { status: 503, body: Some("") })",
       "status: 503 Service Unavailable\nbody: "},
      {ClipFetchError::server(599, "x"), server_sentence, R"(Server { status: 599, body: Some("x") })",
       "status: 599 <unknown status code>\nbody: x"},
      {ClipFetchError::server(200, "{\"a\":\n1}"), server_sentence,
       R"(Server { status: 200, body: Some("{\"a\":\n1}") })", "status: 200 OK\nbody: {\"a\":\n1}"},
  };
  for (const Texts& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
    EXPECT_EQ(c.error.details(), c.details);
  }
  EXPECT_EQ(status_line(404), "404 Not Found");
  EXPECT_EQ(status_line(429), "429 Too Many Requests");
  // A code in the 2xx range without a known reason phrase gets the same placeholder as 599, so the
  // class of the status does not supply a phrase.
  EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

#ifndef _WIN32
// The stand-in service is a Linux program: a wine-run test cannot start it.
TEST(StandInService, ServesTheFolderThroughTheClient) {
  // Declared before the service, so the folder is removed only after the service that reads from
  // it is gone.
  testing::TempDir dir;
  testing::write_file(dir / "games" / "745.json", answer_with(kPitch));
  testing::write_file(dir / "1.json", answer_with(kPitch));  // outside the served folder
  testing::LoopbackService service(dir / "games");
  ASSERT_TRUE(service.url().starts_with("http://127.0.0.1:")) << service.url();

  const auto found = fetch_clips(ClipClient(service.url(), 745));
  ASSERT_TRUE(found) << describe(found);
  EXPECT_EQ(*found, std::vector{kPitchClip});

  const auto missing = fetch_clips(ClipClient(service.url(), 746));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ClipFetchError::not_found(746));

  // A plain HTTP client shows the status and headers that ClipClient does not expose, and can send
  // paths that ClipClient would never build from a number.
  httplib::Client raw(service.url());
  const auto served = raw.Get("/api/745/clips");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "application/json");
  // %2F is an encoded slash and %2E an encoded dot, so ..%2F1 would lead from the served folder to
  // the 1.json written above. That file exists, so a 404 means the path was refused, not that
  // nothing was there.
  for (const char* path : {"/api/..%2F/clips", "/api/..%2F1/clips", "/api/%2E%2E%2F1/clips", "/api/-1/clips"}) {
    const auto refused = raw.Get(path);
    // Checks that a response arrived at all; without one there is no status to read on the next
    // line.
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
  }

  EXPECT_EQ(service.stop(), 0);
}
#endif  // _WIN32

}  // namespace
}  // namespace tarnwick
