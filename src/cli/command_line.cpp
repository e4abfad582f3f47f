/*
 * Turns the words of the command line into Args, or prints help, the version or a usage error and
 * returns a status. A CLI11 parser is set up over RawValues, which holds unconverted text and
 * flags, and check walks the same words first so that common mistakes get this program's own
 * messages. The parser then binds the words, and convert turns the text into typed values,
 * stopping at the first bad one. The option table, the parser setup and the RawValues defaults
 * describe the same options separately, so a change to an option must be carried through all of
 * them.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <expected>
#include <limits>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "tarnwick/platform/console.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/recording_start.h"

#include "tarnwick/alignment/file_timeline.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/run_report.h"

namespace tarnwick::cli {
namespace {

// Shared by the help text and by usage errors, so both show the same line.
constexpr const char* kUsage = "Usage: tarnwick [OPTIONS] --output <OUTPUT> --game-pk <GAME_PK> <INPUT>";

// One option that takes a value, as users see it in messages.
struct ValueOption {
  const char* short_name;  // may be null
  const char* long_name;
  // Quoted in error messages as it stands.
  const char* shown;  // "--output <OUTPUT>"
};

constexpr ValueOption kOutput{"-o", "--output", "--output <OUTPUT>"};
constexpr ValueOption kGamePk{nullptr, "--game-pk", "--game-pk <GAME_PK>"};
constexpr ValueOption kOffset{nullptr, "--calibration-offset", "--calibration-offset <CALIBRATION_OFFSET>"};
constexpr ValueOption kClock{nullptr, "--camera-clock", "--camera-clock <CAMERA_CLOCK>"};
constexpr ValueOption kJobs{nullptr, "--jobs", "--jobs <JOBS>"};
constexpr ValueOption kReport{nullptr, "--report", "--report <REPORT>"};
constexpr ValueOption kTimeline{nullptr, "--timeline", "--timeline <TIMELINE>"};
constexpr ValueOption kRecordingStart{nullptr, "--recording-start", "--recording-start <RECORDING_START>"};
constexpr ValueOption kAlignmentPlot{nullptr, "--alignment-plot", "--alignment-plot <ALIGNMENT_PLOT>"};
// The order matters: check and is_clock_value refer to entries by index, with 0 the output, 1 the
// game, 2 the offset and 3 the clock. The entries are copies of the constants above, so an address
// comparison has to use the table's element, not kOffset or kClock. New options belong at the end.
constexpr ValueOption kValueOptions[] = {kOutput,   kGamePk,   kOffset,         kClock,
                                         kJobs,     kReport,   kTimeline,       kRecordingStart,
                                         kAlignmentPlot};
// A flag has to be listed here as well as in setup, or check reports it as an unexpected argument.
constexpr const char* kFlags[] = {"--dry-run", "--resume"};

// Headings and option texts in the form the rest of our messages use.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("Positionals", "Arguments");
    label("Options", "Options");
    label("REQUIRED", "");
  }
  std::string make_usage(const CLI::App*, std::string) const override { return std::string(kUsage) + "\n"; }
  // Gives the part after an option's name, such as " <JOBS> [default: 1]". Flags have no option
  // text, so nothing follows their names.
  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->nonpositional() || option->get_option_text().empty()) return {};
    std::string shown = " <" + option->get_option_text() + ">";
    return option->get_default_str().empty() ? shown : shown + " [default: " + option->get_default_str() + "]";
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    return positional ? "<" + option->get_name() + ">" : CLI::Formatter::make_option_name(option, positional);
  }
};

struct UsageError {
  std::string message;
  // Empty when there is no advice to print.
  std::string tip;
};

// The words as the parser bound them, before conversion.
struct RawValues {
  std::vector<std::string> positionals;
  // These initial values are the real defaults: an option left out keeps its text here, which
  // convert reads like typed input. The default_str calls in setup only feed the help, so the two
  // must agree.
  std::string output, game_pk, offset = "0", clock = "eastern", jobs = "1", report;
  std::string timeline = "end-to-end";
  std::string recording_start;
  std::string alignment_plot;
  bool dry_run = false;
  bool resume = false;
};

// A lone "-" does not count, so it can be a positional or a value; a negative number such as
// "-1.5" does count.
bool looks_like_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// "-03:30" after --camera-clock is a clock behind UTC: no option starts with a
// digit, and the parser takes it as the value too.
bool is_clock_value(const ValueOption& option, const std::string& word) {
  // Compares addresses, so option must refer to an element of kValueOptions; a copy of the clock
  // entry would not match.
  return &option == &kValueOptions[3] && word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

// Walks the words the way the parser will, so every problem is reported with
// our own texts: all missing arguments at once, and a value that begins with a
// hyphen never taken as an option's value (the parser would take "-1.5").
std::optional<UsageError> check(const std::vector<std::string>& words) {
  std::vector<std::string> positionals;
  // Runs parallel to kValueOptions, one mark per entry.
  bool given[std::size(kValueOptions)] = {};
  bool only_positionals = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (only_positionals || !looks_like_option(word)) {
      positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      only_positionals = true;
      continue;
    }
    if (std::ranges::find(kFlags, word) != std::end(kFlags)) continue;
    // The table's size stands for "no match yet"; the loop below ends as soon as a match replaces
    // it.
    std::size_t matched = std::size(kValueOptions);
    bool attached = false;
    for (std::size_t o = 0; o < std::size(kValueOptions) && matched == std::size(kValueOptions); ++o) {
      const ValueOption& option = kValueOptions[o];
      // An exact name takes the next word as its value, while "--output=clips" and "-oclips" carry
      // their own. The "=" is part of the long-name test, so "--jobsx" is not mistaken for
      // "--jobs".
      if (word == option.long_name || (option.short_name && word == option.short_name)) {
        matched = o;
      } else if (word.starts_with(std::string(option.long_name) + "=") ||
                 (option.short_name && word.starts_with(option.short_name))) {
        matched = o;
        attached = true;
      }
    }
    if (matched == std::size(kValueOptions)) {
      return UsageError{fmt::format("unexpected argument '{}' found", word), ""};
    }
    if (!attached) {
      // The value is missing if the line ends here or the next word looks like an option.
      // "--calibration-offset -1.5" therefore fails with the tip below, while "--camera-clock
      // -03:30" passes.
      if (i + 1 == words.size() ||
          (looks_like_option(words[i + 1]) && !is_clock_value(kValueOptions[matched], words[i + 1]))) {
        std::string tip;
        if (&kValueOptions[matched] == &kValueOptions[2]) {
          tip = "tip: a negative offset must be attached with '=', as in '--calibration-offset=-1.5'";
        }
        return UsageError{
            fmt::format("a value is required for '{}' but none was supplied", kValueOptions[matched].shown), tip};
      }
      // Steps over the value, which would otherwise be counted as a positional.
      ++i;
    }
    given[matched] = true;
  }
  if (positionals.size() > 1) return UsageError{fmt::format("unexpected argument '{}' found", positionals[1]), ""};
  // Collected in one string so that a single message lists everything missing.
  std::string missing;
  if (!given[0]) missing += fmt::format("\n  {}", kOutput.shown);
  if (!given[1]) missing += fmt::format("\n  {}", kGamePk.shown);
  if (positionals.empty()) missing += "\n  <INPUT>";
  if (!missing.empty()) return UsageError{"the following required arguments were not provided:" + missing, ""};
  return std::nullopt;
}

UsageError invalid_value(const std::string& value, const ValueOption& option, std::string_view reason) {
  return {fmt::format("invalid value '{}' for '{}': {}", value, option.shown, reason), ""};
}

// The number's digits, allowing one leading plus sign: the run prints offsets
// as "+1.500", and users copy them back.
std::string_view unsigned_text(const std::string& text) {
  // The view points into text, so the caller's string must outlive it. Only one plus is removed:
  // "++1" becomes "+1", which from_chars rejects.
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return digits;
}

std::expected<Args, UsageError> convert(const RawValues& raw) {
  // raw.positionals must hold at least one word, since front() on an empty vector is undefined.
  Args args;
  args.input = text_path(raw.positionals.front());
  args.output = text_path(raw.output);

  std::string_view pk = unsigned_text(raw.game_pk);
  auto [pk_end, pk_error] = std::from_chars(pk.data(), pk.data() + pk.size(), args.game_pk);
  // On overflow from_chars still moves past all the digits, so a plain number that is too large
  // gets through this test to the range message below. With trailing text, as in "12a", the end
  // pointer stops short and the value is refused here.
  if (pk.empty() || pk_end != pk.data() + pk.size() || pk_error == std::errc::invalid_argument) {
    return std::unexpected(invalid_value(raw.game_pk, kGamePk, "invalid digit found in string"));
  }
  if (pk_error == std::errc::result_out_of_range) {
    return std::unexpected(invalid_value(raw.game_pk, kGamePk, "number too large to fit in target type"));
  }

  // "auto" leaves the offset to be found from the video once the clips are known.
  const std::string& text = raw.offset;
  // The match is exact, so "Auto" goes on to be read as a number and is refused.
  args.auto_calibration = text == "auto";
  if (!args.auto_calibration) {
    std::string_view number = text.starts_with('+') ? unsigned_text(text) : std::string_view(text);
    // from_chars also accepts "inf" and "nan", which is why a separate finite test follows.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), args.calibration_offset);
    // The sign comparison catches "+-1.5": removing the plus leaves "-1.5", which would parse
    // although the text did not start with a minus.
    if (number.empty() || number.starts_with('-') != text.starts_with('-') || error != std::errc() ||
        end != number.data() + number.size()) {
      return std::unexpected(invalid_value(text, kOffset, "invalid float literal"));
    }
    // A NaN or infinite offset would hand ffmpeg nonsense for every clip.
    if (!std::isfinite(args.calibration_offset)) {
      return std::unexpected(invalid_value(text, kOffset, "must be a finite number of seconds"));
    }
  }

  auto clock = CameraClock::parse(raw.clock);
  if (!clock) return std::unexpected(invalid_value(raw.clock, kClock, clock.error().display()));
  args.camera_clock = std::move(*clock);

  std::string_view jobs = unsigned_text(raw.jobs);
  auto [jobs_end, jobs_error] = std::from_chars(jobs.data(), jobs.data() + jobs.size(), args.jobs);
  // Bad digits, overflow and a count outside the range all get the same message, because it states
  // the whole rule.
  if (jobs.empty() || jobs_end != jobs.data() + jobs.size() || jobs_error != std::errc() || args.jobs < 1 ||
      args.jobs > kMaxJobs) {
    return std::unexpected(invalid_value(raw.jobs, kJobs, fmt::format("must be a whole number from 1 to {}", kMaxJobs)));
  }

  auto timeline = parse_timeline_mode(raw.timeline);
  if (!timeline) {
    return std::unexpected(invalid_value(raw.timeline, kTimeline, "must be end-to-end or creation-times"));
  }
  args.timeline = *timeline;

  // Empty text means the option was not given, and args.recording_start is left as it was; the
  // report and the plot below work the same way.
  if (!raw.recording_start.empty()) {
    auto start = parse_recording_start(raw.recording_start);
    if (!start) return std::unexpected(invalid_value(raw.recording_start, kRecordingStart, start.error().display()));
    args.recording_start = std::move(*start);
  }

  args.dry_run = raw.dry_run;
  args.resume = raw.resume;
  if (!raw.report.empty()) {
    if (!report_format(raw.report)) {
      return std::unexpected(invalid_value(raw.report, kReport, "the file name must end in .json or .csv"));
    }
    args.report = text_path(raw.report);
  }
  if (!raw.alignment_plot.empty()) {
    std::string extension = text_path(raw.alignment_plot).extension().string();
    // Lowercasing lets "plot.PNG" through, while the stored path keeps its spelling. The unsigned
    // char parameter matters because tolower is undefined for negative values other than EOF.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".png") {
      return std::unexpected(invalid_value(raw.alignment_plot, kAlignmentPlot, "the file name must end in .png"));
    }
    args.alignment_plot = text_path(raw.alignment_plot);
  }
  return args;
}

void print_usage_error(const UsageError& error) {
  print_console(stderr, "error: {}\n", error.message);
  if (!error.tip.empty()) print_console(stderr, "\n  {}\n", error.tip);
  print_console(stderr, "\n{}\n\nFor more information, try '--help'.\n", kUsage);
}

// Binds the words to the record of raw values, in declaration order.
void setup(CLI::App& app, RawValues& raw) {
  // The parser keeps references to raw's fields, so raw must stay alive until parsing is done.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Print help (see more with '--help')");
  app.set_version_flag("-V,--version", "tarnwick 0.1.0", "Print version");
  app.add_option("INPUT", raw.positionals, "Path to the input video file or directory of files")
      ->option_text("INPUT");
  app.add_option("-o,--output", raw.output, "Output directory for clips")->option_text("OUTPUT");
  app.add_option("--game-pk", raw.game_pk, "Game PK used to fetch clip data from the API")
      ->option_text("GAME_PK");
  app.add_option("--calibration-offset", raw.offset,
                 "Manual calibration offset to add to all seek times (in seconds, can be negative), "
                 "or auto to find it from the video")
      ->option_text("CALIBRATION_OFFSET")
      ->default_str("0");
  app.add_option("--camera-clock", raw.clock,
                 "How the camera's clock was set: eastern, central, mountain, pacific, alaska, arizona, "
                 "hawaii, utc, auto (the file's own creation date and offset), or a fixed offset from UTC as "
                 "+HH:MM or -HH:MM")
      ->option_text("CAMERA_CLOCK")
      ->default_str("eastern");
  // The 64 is only help text; convert enforces kMaxJobs, so the two must change together.
  app.add_option("--jobs", raw.jobs, "Number of clips cut at the same time (1 to 64)")
      ->option_text("JOBS")
      ->default_str("1");
  app.add_flag("--dry-run", raw.dry_run, "Print what the run would do, without cutting or creating anything");
  app.add_flag("--resume", raw.resume,
               "Keep the clips an earlier run with the same settings cut into the output folder, and cut the rest");
  app.add_option("--report", raw.report, "Write a report of the run to this file, as JSON (.json) or CSV (.csv)")
      ->option_text("REPORT");
  app.add_option("--timeline", raw.timeline,
                 "How the source files are laid on the timeline: end-to-end (each where the one before ends) "
                 "or creation-times (each at its own creation time, for a camera stopped and started again)")
      ->option_text("TIMELINE")
      ->default_str("end-to-end");
  app.add_option("--recording-start", raw.recording_start,
                 "When the first file began, for files without a date or with a wrong one: "
                 "\"YYYY-MM-DD HH:MM:SS[.fff]\" on the camera clock, or ending in Z or +HH:MM/-HH:MM")
      ->option_text("RECORDING_START");
  app.add_option("--alignment-plot", raw.alignment_plot,
                 "Draw the recording's motion with every pitch's clip window on it, and the offset search's "
                 "curve, into this PNG file")
      ->option_text("ALIGNMENT_PLOT");
}

bool asks_for_help_or_version(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // Words after "--" are positionals, so "-- --help" names an input and does not ask for help.
    if (word == "--") return false;
    if (word == "-h" || word == "--help" || word == "-V" || word == "--version") return true;
  }
  return false;
}

}  // namespace

// Takes the words without the program name, which would count as a positional. Status 0 comes both
// with Args and, after help or version, without them, so a caller has to look at the Args too.
ParseOutcome parse_command_line(const std::vector<std::string>& words) {
  CLI::App app("Command line arguments", "tarnwick");
  RawValues raw;
  setup(app, raw);
  // Help and version win over everything else on the line.
  if (!asks_for_help_or_version(words)) {
    // Skipped for help and version, since "--help" alone would otherwise be reported as lacking
    // its required arguments.
    if (auto error = check(words)) {
      print_usage_error(*error);
      return {std::nullopt, 2};
    }
  }
  try {
    // CLI11 takes words from the back of the vector, so this overload expects them in reverse
    // order.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);
  } catch (const CLI::Success& done) {
    // CLI11 reports help and version by throwing Success, which derives from ParseError and so
    // must be caught first. Its text is gathered in streams so that it goes out through
    // write_console.
    std::ostringstream out, err;
    app.exit(done, out, err);
    write_console(stdout, out.str());
    if (!err.str().empty()) write_console(stderr, err.str());
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& error) {
    // Reached by what check lets through but CLI11 refuses, such as a value option given twice;
    // the message is then CLI11's own.
    print_usage_error({error.what(), ""});
    return {std::nullopt, 2};
  }
  auto args = convert(raw);
  if (!args) {
    print_usage_error(args.error());
    return {std::nullopt, 2};
  }
  return {std::move(*args), 0};
}

}  // namespace tarnwick::cli
