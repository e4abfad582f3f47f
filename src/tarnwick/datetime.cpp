/*
 * Reads date-times with one hand-written parser and writes instants back as text. The three public
 * readers differ only in the Form they pass to parse, which walks a Scanner once from left to
 * right, checks ranges after the whole text has matched, and takes the offset off to reach UTC.
 * Both formatters go through split, which cuts an instant into date, time of day and nanoseconds
 * and also works before 1970.
 */
#include "tarnwick/datetime.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace tarnwick {
namespace {

using namespace std::chrono;

// Lenient also takes spaces and the word UTC; CreationDate also takes an offset
// without its colon, as cameras write it into com.apple.quicktime.creationdate.
enum class Form { Strict, Lenient, CreationDate };

// The instant already has the offset taken off; offset_minutes stays beside it for
// parse_creation_date, the one reader that returns it.
struct Parsed {
  UtcInstant instant;
  int offset_minutes = 0;
};

// A cursor over the text; every reader returns false on a mismatch.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  // At the end of the text this gives a null character, which matches no digit and none of the
  // characters parse asks for, so the readers need no end check of their own.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Takes exactly count digits. On a mismatch the digits already read stay consumed, so the caller
  // has to give up instead of trying another reading. Counts here are at most four, well within an
  // int.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = peek();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return true;
  }
  // Any number of digits; those past nine (below a nanosecond) are dropped.
  bool fraction(std::int64_t& nanos) {
    nanos = 0;
    int count = 0;
    while (peek() >= '0' && peek() <= '9') {
      if (count < 9) nanos = nanos * 10 + (peek() - '0');
      ++count;
      ++pos_;
    }
    // Scales a short fraction up to nanoseconds: .5 gives 5 with count 1, and eight
    // multiplications make it 500000000. With nine digits or more the loop does not run.
    for (int i = count; i < 9; ++i) nanos *= 10;
    return count > 0;
  }
  // The word must be given in capitals, since only the text's letters are raised. The cursor moves
  // once the whole word has matched, so a mismatch leaves it in place.
  bool accept_word_ignoring_case(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text_[pos_ + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    pos_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

Error parse_error(std::string_view text, std::string_view reason) {
  return Error::datetime(fmt::format("'{}' is not an RFC 3339 date-time: {}", text, reason));
}

// Syntax is checked first and ranges afterwards, so 2024-13-01 without a time is reported for its
// missing separator, not for its month.
Result<Parsed> parse(std::string_view text, Form form) {
  Scanner in(text);
  int year, month, day, hour, minute, second;
  if (!in.digits(4, year) || !in.accept('-') || !in.digits(2, month) || !in.accept('-') ||
      !in.digits(2, day)) {
    return std::unexpected(parse_error(text, "expected a date as YYYY-MM-DD"));
  }
  if (!in.accept('T') && !in.accept('t') && !in.accept(' ')) {
    return std::unexpected(parse_error(text, "expected T or a space between date and time"));
  }
  if (!in.digits(2, hour) || !in.accept(':') || !in.digits(2, minute) || !in.accept(':') ||
      !in.digits(2, second)) {
    return std::unexpected(parse_error(text, "expected a time as hh:mm:ss"));
  }
  std::int64_t nanos = 0;
  // A point with no digit after it is an error; without a point the fraction stays zero.
  if (in.accept('.') && !in.fraction(nanos)) {
    return std::unexpected(parse_error(text, "expected digits after the decimal point"));
  }
  // Lets the lenient form read text such as format_utc writes, with a space before UTC.
  if (form == Form::Lenient) {
    while (in.accept(' ')) {
    }
  }

  int offset_minutes = 0;
  if (in.accept('Z') || in.accept('z') || (form == Form::Lenient && in.accept_word_ignoring_case("UTC"))) {
    offset_minutes = 0;
  } else if (in.peek() == '+' || in.peek() == '-') {
    // The sign has to be read before the next line consumes it.
    int sign = in.peek() == '-' ? -1 : 1;
    in.accept(in.peek());
    int offset_hours, offset_mins;
    const bool colon_optional = form == Form::CreationDate;
    // A colon is taken when present in either case; only CreationDate goes on without one, so
    // -0400 reads as 04 and then 00.
    if (!in.digits(2, offset_hours) || (!in.accept(':') && !colon_optional) || !in.digits(2, offset_mins)) {
      return std::unexpected(parse_error(text, "expected an offset as +hh:mm or -hh:mm"));
    }
    if (offset_hours > 23 || offset_mins > 59) {
      return std::unexpected(parse_error(text, "offset out of range"));
    }
    // The sign covers the minutes too: -03:30 is -210, not -150. The offset is subtracted further
    // down, so 19:05 at -04:00 becomes 23:05 UTC.
    offset_minutes = sign * (offset_hours * 60 + offset_mins);
  } else {
    return std::unexpected(parse_error(text, "expected an offset (Z or +hh:mm)"));
  }
  if (!in.at_end()) return std::unexpected(parse_error(text, "unexpected text after the offset"));

  year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                      std::chrono::day{static_cast<unsigned>(day)}};
  // Refuses dates such as February 30 before the conversion to sys_days, which would otherwise
  // turn them into some other day.
  if (!date.ok()) return std::unexpected(parse_error(text, "no such calendar date"));
  // The readers yield no negative numbers, so upper bounds are enough. A leap second written as
  // :60 is refused.
  if (hour > 23 || minute > 59 || second > 59) {
    return std::unexpected(parse_error(text, "time of day out of range"));
  }

  // Checked in whole seconds first: nanosecond instants only reach the years 1677 to 2262.
  sys_seconds whole = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) -
                      minutes(offset_minutes);
  // The largest nanosecond count is 9223372036.85 seconds, cut to 9223372036; taking one more off
  // leaves room to add a fraction of up to 0.999999999 without overflow. The lower bound is drawn
  // in by a second in the same way.
  constexpr auto kMax = duration_cast<seconds>(nanoseconds::max()).count() - 1;
  constexpr auto kMin = duration_cast<seconds>(nanoseconds::min()).count() + 1;
  auto count = whole.time_since_epoch().count();
  if (count > kMax || count < kMin) {
    return std::unexpected(parse_error(text, "out of the supported range (years 1678 to 2261)"));
  }
  return Parsed{UtcInstant(duration_cast<nanoseconds>(whole.time_since_epoch()) + nanoseconds(nanos)),
                offset_minutes};
}

// The nanos are from 0 to 999999999 and count forward from the whole second, before 1970 as well.
struct InstantParts {
  year_month_day date;
  hh_mm_ss<seconds> time;
  std::int64_t nanos;
};

/// Date, time of day and nanoseconds of an instant, split through whole
/// seconds: midnight of the first day a nanosecond count can hold (1677-09-21)
/// lies before its first instant, so the day cannot be taken in nanoseconds.
InstantParts split(UtcInstant instant) {
  const std::int64_t count = instant.time_since_epoch().count();
  std::int64_t whole = count / 1'000'000'000;
  std::int64_t nanos = count % 1'000'000'000;
  // Division rounds toward zero, so instants before 1970 need a step back. Half a second before
  // 1970 gives whole 0 and nanos -500000000, which become -1 and 500000000: 23:59:59.5 on the day
  // before.
  if (nanos < 0) {
    --whole;
    nanos += 1'000'000'000;
  }
  const sys_seconds at{seconds{whole}};
  // floor goes to the earlier day for negative seconds too, which keeps the time of day between
  // 00:00:00 and 23:59:59.
  const sys_days day = floor<days>(at);
  return {year_month_day(day), hh_mm_ss<seconds>(at - day), nanos};
}

}  // namespace

Result<UtcInstant> parse_rfc3339_strict(std::string_view text) {
  auto parsed = parse(text, Form::Strict);
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->instant;
}

Result<UtcInstant> parse_rfc3339_lenient(std::string_view text) {
  auto parsed = parse(text, Form::Lenient);
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->instant;
}

Result<OffsetInstant> parse_creation_date(std::string_view text) {
  auto parsed = parse(text, Form::CreationDate);
  if (!parsed) return std::unexpected(parsed.error());
  return OffsetInstant{parsed->instant, minutes(parsed->offset_minutes)};
}

std::string format_utc(UtcInstant instant) {
  const auto [date, time, nanos] = split(instant);
  std::string text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 time.hours().count(), time.minutes().count(), time.seconds().count());
  // Picks the shortest of the three widths that loses nothing: 500000000 is written .500, 1500000
  // is written .001500, and 1 takes all nine digits.
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) text += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    text += fmt::format(".{:06}", nanos / 1'000);
  } else {
    text += fmt::format(".{:09}", nanos);
  }
  return text + " UTC";
}

// The width is fixed, so these texts sort in the order of their instants.
std::string format_rfc3339(UtcInstant instant) {
  const auto [date, time, nanos] = split(instant);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:09}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count(), nanos);
}

}  // namespace tarnwick
