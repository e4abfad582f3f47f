// Reading a tracking unit's dates and times, one small scanner per form.
#include "tarnwick/service/tracking_times.h"

#include <cstdint>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

/// Between `least` and `most` digits at `at`, moved past; none when fewer.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t least, std::size_t most) {
  int value = 0;
  std::size_t count = 0;
  while (at < text.size() && count < most && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++count;
  }
  if (count < least) return std::nullopt;
  return value;
}

bool accept(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

/// Years a UtcInstant holds with room to spare; no tracking unit wrote before 1900.
std::optional<sys_days> valid_day(int y, int m, int d) {
  if (y < 1900 || y > 2200) return std::nullopt;
  const year_month_day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  if (!day.ok()) return std::nullopt;
  return sys_days(day);
}

}  // namespace

std::optional<sys_days> read_tracking_date(std::string_view text) {
  text = trim_blanks(text);
  std::size_t at = 0;
  if (text.find('-') != std::string_view::npos) {
    const auto y = digits(text, at, 4, 4);
    if (!y || !accept(text, at, '-')) return std::nullopt;
    const auto m = digits(text, at, 1, 2);
    if (!m || !accept(text, at, '-')) return std::nullopt;
    const auto d = digits(text, at, 1, 2);
    if (!d || at != text.size()) return std::nullopt;
    return valid_day(*y, *m, *d);
  }
  const auto m = digits(text, at, 1, 2);
  if (!m || !accept(text, at, '/')) return std::nullopt;
  const auto d = digits(text, at, 1, 2);
  if (!d || !accept(text, at, '/')) return std::nullopt;
  const auto y = digits(text, at, 4, 4);
  if (!y || at != text.size()) return std::nullopt;
  return valid_day(*y, *m, *d);
}

std::optional<nanoseconds> read_tracking_time(std::string_view text) {
  text = trim_blanks(text);
  std::size_t at = 0;
  auto h = digits(text, at, 1, 2);
  if (!h || !accept(text, at, ':')) return std::nullopt;
  const auto m = digits(text, at, 2, 2);
  if (!m) return std::nullopt;
  int s = 0;
  std::int64_t nanos = 0;
  if (accept(text, at, ':')) {
    const auto read = digits(text, at, 2, 2);
    if (!read) return std::nullopt;
    s = *read;
    if (accept(text, at, '.')) {
      int count = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (count < 9) nanos = nanos * 10 + (text[at] - '0');
        ++count;
        ++at;
      }
      if (count == 0) return std::nullopt;
      for (int i = count; i < 9; ++i) nanos *= 10;
    }
  }
  const std::string_view rest = trim_blanks(text.substr(at));
  const std::string half = ascii_lower(rest);
  if (half == "am" || half == "pm") {
    if (*h < 1 || *h > 12) return std::nullopt;
    *h = *h % 12 + (half == "pm" ? 12 : 0);
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  if (*h > 23 || *m > 59 || s > 59) return std::nullopt;
  return hours(*h) + minutes(*m) + seconds(s) + nanoseconds(nanos);
}

std::optional<UtcInstant> read_tracking_date_time(std::string_view text) {
  text = trim_blanks(text);
  const std::size_t split = text.find_first_of("Tt ");
  if (split == std::string_view::npos) return std::nullopt;
  const auto day = read_tracking_date(text.substr(0, split));
  if (!day) return std::nullopt;
  std::string_view time = text.substr(split + 1);
  minutes offset{0};
  if (!time.empty() && (time.back() == 'Z' || time.back() == 'z')) {
    time.remove_suffix(1);
  } else if (time.size() > 6 && (time[time.size() - 6] == '+' || time[time.size() - 6] == '-') &&
             time[time.size() - 3] == ':') {
    std::string_view zone = time.substr(time.size() - 5);
    std::size_t at = 0;
    const auto oh = digits(zone, at, 2, 2);
    ++at;
    const auto om = digits(zone, at, 2, 2);
    if (!oh || !om || *oh > 14 || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    if (time[time.size() - 6] == '-') offset = -offset;
    time.remove_suffix(6);
  }
  const auto of_day = read_tracking_time(time);
  if (!of_day) return std::nullopt;
  return UtcInstant(sys_days(*day)) + *of_day - offset;
}

}  // namespace tarnwick
