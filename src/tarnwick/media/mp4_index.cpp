#include "tarnwick/media/mp4_index.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "tarnwick/media/mp4_samples.h"

namespace tarnwick {

namespace {

using Bytes = std::span<const unsigned char>;

// Index boxes are read into memory whole; a real one is a few megabytes even
// for hours of video, so a larger size means a damaged header.
constexpr std::uint64_t kMaxIndexBoxSize = std::uint64_t{1} << 30;
constexpr std::int64_t kMaxMediaTime = std::int64_t{1} << 62;

std::unexpected<Error> damaged(std::string message) { return std::unexpected(Error::text(std::move(message))); }

/// Box types that open an mp4 or mov file; anything else is another format.
bool opens_mp4(std::string_view type) {
  static constexpr std::array<std::string_view, 9> kTypes = {"ftyp", "styp", "moov", "mdat", "free",
                                                             "skip", "wide", "pnot", "uuid"};
  return std::ranges::find(kTypes, type) != kTypes.end();
}

/// The payload of the first child box of `type`, or nothing.
Result<std::optional<Bytes>> child(Bytes parent, std::string_view type) {
  BoxList boxes(parent);
  for (;;) {
    auto box = boxes.next();
    if (!box) return std::unexpected(box.error());
    if (box->type.empty()) return std::nullopt;
    if (box->type == type) return box->payload;
  }
}

/// The child at the end of `path` ("mdia", "minf", "stbl"), or nothing.
Result<std::optional<Bytes>> descend(Bytes parent, std::initializer_list<std::string_view> path) {
  std::optional<Bytes> at = parent;
  for (std::string_view type : path) {
    auto next = child(*at, type);
    if (!next || !*next) return next;
    at = *next;
  }
  return at;
}

/// Where the edit list puts the track's start: the media time the first real
/// edit shows first, after the empty edits that delay it.
struct StartEdit {
  std::optional<std::int64_t> media_time;
  double delay = 0.0;  ///< seconds
};

struct VideoTrack {
  std::uint32_t id = 0;
  std::uint32_t timescale = 0;
  StartEdit edit;
  std::vector<Mp4Sample> samples;
  std::size_t indexed = 0;  ///< samples from the sample table; fragments add the rest
  FragmentDefaults defaults;
  std::int64_t next_decode_time = 0;
  /// Per `moof`, its first sample and how far its samples are shown later:
  /// the most negative composition offset met up to and including that fragment,
  /// which players add so that no sample is shown before it is decoded.
  std::vector<std::pair<std::size_t, std::int64_t>> fragment_delays;
};

Result<StartEdit> read_edit_list(Bytes elst, std::uint64_t movie_timescale) {
  FieldReader fields(elst);
  const bool wide = fields.u8() == 1;
  fields.skip(3);
  const std::uint64_t count = fields.u32();
  if (!fields.ok()) return damaged("elst is cut short");
  if (count > fields.remaining() / (wide ? 20 : 12)) {
    return damaged(fmt::format("elst lists {} entries in {} bytes", count, fields.remaining()));
  }
  StartEdit edit;
  if (movie_timescale == 0) return edit;  // edit durations cannot be read, so the edits are not applied
  std::uint64_t empty = 0;
  for (std::uint64_t i = 0; i < count && !edit.media_time; ++i) {
    const std::uint64_t duration = wide ? fields.u64() : fields.u32();
    const std::int64_t media_time = wide ? fields.s64() : fields.s32();
    fields.skip(4);  // rate
    if (media_time == -1) {
      empty += std::min(duration, std::numeric_limits<std::uint64_t>::max() - empty);
    } else if (media_time < 0 || media_time > kMaxMediaTime) {
      return damaged(fmt::format("elst starts at media time {}", media_time));
    } else {
      edit.media_time = media_time;
    }
  }
  edit.delay = static_cast<double>(empty) / static_cast<double>(movie_timescale);
  return edit;
}

Result<std::string> handler_type(Bytes trak) {
  auto hdlr = descend(trak, {"mdia", "hdlr"});
  if (!hdlr) return std::unexpected(hdlr.error());
  if (!*hdlr) return std::string();
  FieldReader fields(**hdlr);
  fields.skip(8);  // version, flags, and the component type of QuickTime
  const auto type = fields.rest().first(std::min<std::size_t>(4, fields.remaining()));
  return std::string(type.begin(), type.end());
}

Result<VideoTrack> read_video_track(Bytes trak, std::uint64_t movie_timescale, SampleBudget& budget) {
  VideoTrack track;
  auto tkhd = child(trak, "tkhd");
  if (!tkhd) return std::unexpected(tkhd.error());
  if (!*tkhd) return damaged("the video track has no tkhd");
  FieldReader header(**tkhd);
  header.skip(header.u8() == 1 ? 19 : 11);  // flags and the creation and modification times
  track.id = static_cast<std::uint32_t>(header.u32());
  if (!header.ok()) return damaged("tkhd is cut short");

  auto mdhd = descend(trak, {"mdia", "mdhd"});
  if (!mdhd) return std::unexpected(mdhd.error());
  if (!*mdhd) return damaged("the video track has no mdhd");
  FieldReader media(**mdhd);
  media.skip(media.u8() == 1 ? 19 : 11);
  track.timescale = static_cast<std::uint32_t>(media.u32());
  if (!media.ok()) return damaged("mdhd is cut short");
  if (track.timescale == 0) return damaged("mdhd gives a timescale of 0");

  auto elst = descend(trak, {"edts", "elst"});
  if (!elst) return std::unexpected(elst.error());
  if (*elst) {
    auto edit = read_edit_list(**elst, movie_timescale);
    if (!edit) return std::unexpected(edit.error());
    track.edit = *edit;
  }

  auto stbl = descend(trak, {"mdia", "minf", "stbl"});
  if (!stbl) return std::unexpected(stbl.error());
  if (!*stbl) return damaged("the video track has no sample table");
  SampleTableBoxes table;
  BoxList boxes(**stbl);
  for (;;) {
    auto box = boxes.next();
    if (!box) return std::unexpected(box.error());
    if (box->type.empty()) break;
    if (box->type == "stts") table.stts = box->payload;
    if (box->type == "ctts") table.ctts = box->payload, table.has_ctts = true;
    if (box->type == "stsz") table.stsz = box->payload, table.has_stsz = true;
    if (box->type == "stz2") table.stz2 = box->payload, table.has_stz2 = true;
    if (box->type == "stss") table.stss = box->payload, table.has_stss = true;
  }
  auto samples = expand_sample_table(table, budget, track.next_decode_time);
  if (!samples) return std::unexpected(samples.error());
  track.samples = std::move(*samples);
  track.indexed = track.samples.size();
  return track;
}

/// The first video track of a `moov`, or nothing when it has none.
Result<std::optional<VideoTrack>> read_movie(Bytes moov, SampleBudget& budget) {
  std::uint64_t movie_timescale = 0;
  std::optional<Bytes> video, mvex;
  BoxList boxes(moov);
  for (;;) {
    auto box = boxes.next();
    if (!box) return std::unexpected(box.error());
    if (box->type.empty()) break;
    if (box->type == "mvhd") {
      FieldReader fields(box->payload);
      fields.skip(fields.u8() == 1 ? 19 : 11);
      movie_timescale = fields.u32();
      if (!fields.ok()) return damaged("mvhd is cut short");
    } else if (box->type == "trak" && !video) {
      auto handler = handler_type(box->payload);
      if (!handler) return std::unexpected(handler.error());
      if (*handler == "vide") video = box->payload;
    } else if (box->type == "mvex") {
      mvex = box->payload;
    }
  }
  if (!video) return std::nullopt;
  auto track = read_video_track(*video, movie_timescale, budget);
  if (!track) return std::unexpected(track.error());
  if (mvex) {
    BoxList extends(*mvex);
    for (;;) {
      auto box = extends.next();
      if (!box) return std::unexpected(box.error());
      if (box->type.empty()) break;
      if (box->type != "trex") continue;
      FieldReader fields(box->payload);
      fields.skip(4);
      if (fields.u32() != track->id) continue;
      fields.skip(4);  // sample description index
      track->defaults.duration = static_cast<std::uint32_t>(fields.u32());
      track->defaults.size = static_cast<std::uint32_t>(fields.u32());
      track->defaults.flags = static_cast<std::uint32_t>(fields.u32());
      if (!fields.ok()) return damaged("trex is cut short");
    }
  }
  return std::optional<VideoTrack>(std::move(*track));
}

/// Presentation times as ffprobe gives them. The first real edit's media time
/// becomes the start, moved to the earliest frame it shows (or, where
/// composition offsets are negative, to the first such frame's decode time),
/// and empty edits before it delay the start. Fragments take the media time off
/// as it stands and add their delay for negative composition offsets.
std::vector<VideoFrame> frame_times(const VideoTrack& track) {
  std::int64_t indexed_start = 0;
  std::int64_t fragment_start = 0;
  if (track.edit.media_time) {
    const std::int64_t media_time = *track.edit.media_time;
    fragment_start = indexed_start = media_time;
    std::optional<std::int64_t> first_decode, earliest;
    for (std::size_t i = 0; i < track.indexed; ++i) {
      const Mp4Sample& sample = track.samples[i];
      const std::int64_t shown = sample.decode_time + sample.composition_offset;
      if (shown < media_time) continue;
      if (!first_decode) first_decode = sample.decode_time;
      earliest = std::min(earliest.value_or(shown), shown);
    }
    if (first_decode) indexed_start = std::max(*earliest, *first_decode);
  }
  std::vector<VideoFrame> frames;
  frames.reserve(track.samples.size());
  auto delay = track.fragment_delays.begin();
  for (std::size_t i = 0; i < track.samples.size(); ++i) {
    const Mp4Sample& sample = track.samples[i];
    std::int64_t start = indexed_start;
    if (i >= track.indexed) {
      while (std::next(delay) != track.fragment_delays.end() && std::next(delay)->first <= i) ++delay;
      start = fragment_start - delay->second;
    }
    const std::int64_t shown = sample.decode_time + sample.composition_offset - start;
    frames.push_back({static_cast<double>(shown) / track.timescale + track.edit.delay, sample.size, sample.key});
  }
  return frames;
}

/// The four characters at the start of the source, or nothing when it is shorter than a box header.
Result<std::optional<std::string>> first_box_type(ByteSource& source) {
  if (source.size() < 8) return std::nullopt;
  std::array<unsigned char, 8> header{};
  if (auto read = source.read(0, header); !read) return std::unexpected(read.error());
  return std::string(header.begin() + 4, header.end());
}

Result<std::vector<unsigned char>> read_payload(ByteSource& source, const BoxPlace& place) {
  if (place.payload_size > kMaxIndexBoxSize) {
    return damaged(fmt::format("{} box of {} bytes is too large for an index", place.type, place.payload_size));
  }
  std::vector<unsigned char> payload(static_cast<std::size_t>(place.payload_size));
  if (auto read = source.read(place.payload_offset, payload); !read) return std::unexpected(read.error());
  return payload;
}

Result<std::optional<std::vector<VideoFrame>>> read_index(ByteSource& source) {
  auto opening = first_box_type(source);
  if (!opening) return std::unexpected(opening.error());
  if (!*opening || !opens_mp4(**opening)) return std::nullopt;

  SampleBudget budget(source.size());
  std::optional<VideoTrack> track;
  bool movie_seen = false;
  for (std::uint64_t offset = 0; offset < source.size();) {
    auto place = read_box_header(source, offset);
    if (!place) return std::unexpected(place.error());
    offset = place->payload_offset + place->payload_size;
    if (place->type == "moov" && !movie_seen) {
      auto moov = read_payload(source, *place);
      if (!moov) return std::unexpected(moov.error());
      auto movie = read_movie(*moov, budget);
      if (!movie) return std::unexpected(movie.error());
      if (!*movie) return std::nullopt;
      track = std::move(*movie);
      movie_seen = true;
    } else if (place->type == "moof") {
      if (!movie_seen) return damaged(fmt::format("moof at offset {} comes before moov", place->offset));
      auto moof = read_payload(source, *place);
      if (!moof) return std::unexpected(moof.error());
      const std::size_t first = track->samples.size();
      BoxList boxes(*moof);
      for (;;) {
        auto box = boxes.next();
        if (!box) return std::unexpected(box.error());
        if (box->type.empty()) break;
        if (box->type != "traf") continue;
        auto added = expand_track_fragment(box->payload, track->id, track->defaults, track->next_decode_time, budget,
                                           track->samples);
        if (!added) return std::unexpected(added.error());
      }
      std::int64_t delay = track->fragment_delays.empty() ? 0 : track->fragment_delays.back().second;
      for (std::size_t i = first; i < track->samples.size(); ++i) {
        delay = std::max(delay, -track->samples[i].composition_offset);
      }
      track->fragment_delays.emplace_back(first, delay);
    }
  }
  if (!movie_seen) return damaged("no moov box");
  return frame_times(*track);
}

}  // namespace

Result<std::optional<std::vector<VideoFrame>>> read_mp4_index(ByteSource& source, std::string_view name) {
  auto frames = read_index(source);
  if (!frames && frames.error().kind() != ErrorKind::Os) {
    return std::unexpected(Error::text(fmt::format("index of {}: {}", name, frames.error().display())));
  }
  return frames;
}

}  // namespace tarnwick
