// The clip-data client: one GET through the platform's HTTP transport, the
// status and body turned into clips or into one ClipFetchError.
#include "tarnwick/service/clip.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/platform/console.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/base_url.h"
#include "tarnwick/service/charset.h"
#include "tarnwick/service/clip_answer.h"
#include "tarnwick/service/http_transport.h"
#include "tarnwick/service/json_reader.h"

namespace tarnwick {
namespace {

using FetchResult = std::expected<std::vector<ApiClip>, ClipFetchError>;

// Used twice in fetch_clips, to skip the body and to pick the error; the two must agree, or an
// unread body would be treated as an answer.
constexpr int kNotFoundStatus = 404;

// A missing field and an unreadable time both come back as an error, so callers need only one
// check.
Result<UtcInstant> instant_field(const nlohmann::json& object, std::string_view key) {
  auto text = json::string_field(object, key);
  if (!text) return std::unexpected(text.error());
  return parse_rfc3339_lenient(*text);
}

// Reads and checks each field before filling the clip, so the first bad field ends the read. The
// pitch number and result go through the optional readers; all the other fields are required.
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
  // Not an error at this level: fetch_clips turns an empty list into NotFound, the same as for an
  // empty array.
  if (found == document->end()) return clips;
  if (!found->is_array()) return std::unexpected(Error::json("clips is not an array"));
  clips.reserve(found->size());
  for (const nlohmann::json& entry : *found) {
    auto clip = read_clip(entry);
    // One bad clip rejects the whole answer; a partial list is never returned.
    if (!clip) return std::unexpected(clip.error());
    clips.push_back(std::move(*clip));
  }
  return clips;
}

}  // namespace

// Makes the file-local reader callable from outside; it takes text already decoded to UTF-8.
Result<std::vector<ApiClip>> read_clip_answer(std::string_view body) { return read_answer(body); }

std::string configured_base_url() {
  if (auto url = environment_variable("TARNWICK_API_URL")) return *url;
  return TARNWICK_DEFAULT_API_URL;
}

// The environment is read when the client is built, so a later change of the variable does not
// affect it.
ClipClient::ClipClient(std::uint32_t game_pk, std::chrono::milliseconds timeout)
    : ClipClient(configured_base_url(), game_pk, timeout) {}

// Stores the address unchecked; fetch_clips judges it before a request is made.
ClipClient::ClipClient(std::string base_url, std::uint32_t game_pk, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), game_pk_(game_pk), timeout_(timeout) {}

// Checks the address, sends the request, then sorts the outcome in a fixed order: transport
// failure, 404, other non-2xx status, unreadable answer, empty list. Only what passes all of these
// is returned as clips.
FetchResult fetch_clips(const ClipClient& client) {
  if (!is_usable_base_url(client.base_url())) {
    // Without this line a mistyped address would look like a network outage.
    print_console(stderr, "unusable clip-data service address '{}': it must be https://host with no trailing "
                          "slash (http only for localhost)\n", client.base_url());
    return std::unexpected(ClipFetchError::network());
  }

  const HttpGet request{fmt::format("{}/api/{}/clips", client.base_url(), client.game_pk()), client.timeout(),
                        // A 404 says all there is to say; its body is never read.
                        [](int status) { return status != kNotFoundStatus; }};
  auto response = http_get(request);

  if (!response) {
    const HttpFailure& failure = response.error();
    // Only a wait for the head is the service being slow; a body that breaks
    // off, for whatever reason, is a broken answer.
    if (!failure.head_arrived) {
      if (failure.timed_out) return std::unexpected(ClipFetchError::timeout());
      return std::unexpected(ClipFetchError::network());
    }
    // The status is known because the head arrived, but there is no complete body to pass on,
    // hence nullopt.
    return std::unexpected(ClipFetchError::server(failure.status, std::nullopt));
  }
  const int status = response->status;
  // Must come before the decoding and the general status check, which would otherwise report a
  // server error with a body that was never fetched.
  if (status == kNotFoundStatus) return std::unexpected(ClipFetchError::not_found(client.game_pk()));
  // Decoded before the status is judged, since the error paths below carry the body as text too.
  std::string body = decode_text(response->body, charset_of(response->content_type));

  // Any status outside 200 to 299 that gets this far counts as a server error, a 304 as much as a
  // 500.
  if (status < 200 || status > 299) {
    print_console(stderr, "server returned {} with body: {}\n", status_line(status), console_body(body));
    return std::unexpected(ClipFetchError::server(status, std::move(body)));
  }
  auto clips = read_answer(body);
  // An answer that cannot be read is a server error even with status 200; it carries the body,
  // while the reader's own message is dropped.
  if (!clips) return std::unexpected(ClipFetchError::server(status, std::move(body)));
  if (clips->empty()) return std::unexpected(ClipFetchError::not_found(client.game_pk()));
  // The list sits in a Result whose error type differs from this function's, so the vector is
  // moved out to avoid copying every clip.
  return std::move(*clips);
}

}  // namespace tarnwick
