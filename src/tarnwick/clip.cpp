// The clip-data client on libcurl: one GET, the status and body turned into
// clips or into one ClipFetchError.
#include "tarnwick/clip.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/base_url.h"
#include "tarnwick/charset.h"
#include "tarnwick/clip_answer.h"
#include "tarnwick/json_reader.h"

namespace tarnwick {
namespace {

using FetchResult = std::expected<std::vector<ApiClip>, ClipFetchError>;

// Both on_header and fetch_clips test against this value: the first cuts the transfer short on it,
// the second turns it into NotFound.
constexpr int kNotFoundStatus = 404;

// The function-local static runs its initialiser once even when several threads arrive together;
// the others wait until it has finished.
void init_curl_once() {
  // curl_global_init must run once before any handle exists, whichever
  // thread fetches first.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

/// What the callbacks learn while the transfer runs.
struct Transfer {
  // Borrowed from the unique_ptr in fetch_clips, so that on_header can ask for the status in
  // mid-transfer.
  CURL* curl = nullptr;
  // While this is false there is no status to report, and fetch_clips answers Timeout or Network;
  // once it is true, a broken transfer becomes a Server error carrying the status.
  bool head_complete = false;  // the final (non-1xx) response head has arrived
  std::string body;
};

// libcurl hands over one header line per call, without a terminating null. The blank line ends a
// head, but an interim answer such as 100 Continue ends in one too, hence the check for 200 and
// above. Returning anything other than the line's length makes libcurl abort the transfer, which
// is how a 404 stops before its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer->head_complete = true;
      // A 404 says all there is to say; its body is never read.
      if (status == kNotFoundStatus) return 0;
    }
  }
  return length;
}

// Called once per chunk, so the body is complete only after curl_easy_perform returns. Returning
// less than was received would abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->body.append(data, size * count);
  return size * count;
}

Result<UtcInstant> instant_field(const nlohmann::json& object, std::string_view key) {
  auto text = json::string_field(object, key);
  if (!text) return std::unexpected(text.error());
  return parse_rfc3339_lenient(*text);
}

// Fields are read in a fixed order and the first one that fails decides the error; the clip is
// filled only after all of them have been read.
Result<ApiClip> read_clip(const nlohmann::json& object) {
  if (!object.is_object()) return std::unexpected(Error::json("a clip is not an object"));
  ApiClip clip;
  auto play_id = json::string_field(object, "play_id");
  if (!play_id) return std::unexpected(play_id.error());
  auto batter_name = json::string_field(object, "batter_name");
  if (!batter_name) return std::unexpected(batter_name.error());
  auto inning = json::u32_field(object, "inning");
  if (!inning) return std::unexpected(inning.error());
  auto pitch_number = json::optional_u32_field(object, "pitch_number");
  if (!pitch_number) return std::unexpected(pitch_number.error());
  auto pitch_result = json::optional_string_field(object, "pitch_result");
  if (!pitch_result) return std::unexpected(pitch_result.error());
  auto start_time = instant_field(object, "start_time");
  if (!start_time) return std::unexpected(start_time.error());
  auto end_time = instant_field(object, "end_time");
  if (!end_time) return std::unexpected(end_time.error());

  clip.play_id = std::move(*play_id);
  clip.batter_name = std::move(*batter_name);
  clip.inning = *inning;
  clip.pitch_number = *pitch_number;
  clip.pitch_result = std::move(*pitch_result);
  clip.start_time = *start_time;
  clip.end_time = *end_time;
  return clip;
}

/// The answer's clips in the service's order; an absent `clips` key gives none.
Result<std::vector<ApiClip>> read_answer(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) return std::unexpected(Error::json("the answer is not an object"));
  std::vector<ApiClip> clips;
  const auto found = document->find("clips");
  if (found == document->end()) return clips;
  if (!found->is_array()) return std::unexpected(Error::json("clips is not an array"));
  clips.reserve(found->size());
  // One unreadable entry fails the whole answer, so callers never get a partial list.
  for (const nlohmann::json& entry : *found) {
    auto clip = read_clip(entry);
    if (!clip) return std::unexpected(clip.error());
    clips.push_back(std::move(*clip));
  }
  return clips;
}

}  // namespace

// Unlike fetch_clips, this treats an empty list as a success.
Result<std::vector<ApiClip>> read_clip_answer(std::string_view body) { return read_answer(body); }

std::string configured_base_url() {
  if (const char* url = std::getenv("TARNWICK_API_URL")) return url;
  return TARNWICK_DEFAULT_API_URL;
}

// The environment is consulted here, at construction; a later change to the variable does not
// affect an existing client.
ClipClient::ClipClient(std::uint32_t game_pk, std::chrono::milliseconds timeout)
    : ClipClient(configured_base_url(), game_pk, timeout) {}

ClipClient::ClipClient(std::string base_url, std::uint32_t game_pk, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), game_pk_(game_pk), timeout_(timeout) {}

FetchResult fetch_clips(const ClipClient& client) {
  if (!is_usable_base_url(client.base_url())) {
    // Without this line a mistyped address would look like a network outage.
    fmt::print(stderr, "unusable clip-data service address '{}': it must be https://host with no trailing "
                       "slash (http only for localhost)\n", client.base_url());
    return std::unexpected(ClipFetchError::network());
  }

  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(ClipFetchError::network());

  const std::string url = fmt::format("{}/api/{}/clips", client.base_url(), client.game_pk());
  Transfer transfer;
  transfer.curl = curl.get();
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  // The whole request, body included, is bounded by the client's timeout.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout().count()));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl require that the certificate names the host being contacted.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Signals would interfere with the desktop program's other threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  // Blocks until the transfer ends. The callbacks run inside this call on the same thread, so
  // Transfer needs no lock.
  const CURLcode outcome = curl_easy_perform(handle);

  if (!transfer.head_complete) {
    if (outcome == CURLE_OPERATION_TIMEDOUT) return std::unexpected(ClipFetchError::timeout());
    return std::unexpected(ClipFetchError::network());
  }
  long status_code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status_code);
  const int status = static_cast<int>(status_code);
  // Must come before the check of outcome: on_header aborts a 404 on purpose, so outcome is an
  // error then and would turn it into a Server error.
  if (status == kNotFoundStatus) return std::unexpected(ClipFetchError::not_found(client.game_pk()));
  // The head arrived but the body did not finish, for example a 200 followed by a timeout: the
  // status is kept and the partial body dropped.
  if (outcome != CURLE_OK) return std::unexpected(ClipFetchError::server(status, std::nullopt));

  // The string belongs to the curl handle and stays null when the answer has no Content-Type.
  const char* content_type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
  std::string body = decode_text(transfer.body, charset_of(content_type ? content_type : ""));

  // Redirects are not followed, so a 3xx answer ends up here as well.
  if (status < 200 || status > 299) {
    fmt::print(stderr, "server returned {} with body: {}\n", status_line(status), console_body(body));
    return std::unexpected(ClipFetchError::server(status, std::move(body)));
  }
  auto clips = read_answer(body);
  // A success status with an unreadable body is still a Server error, for example status 200 with
  // the decoded text attached.
  if (!clips) return std::unexpected(ClipFetchError::server(status, std::move(body)));
  // A game without clips is reported exactly like a 404.
  if (clips->empty()) return std::unexpected(ClipFetchError::not_found(client.game_pk()));
  // The two results have different error types, so the vector is moved out and wrapped anew.
  return std::move(*clips);
}

}  // namespace tarnwick
