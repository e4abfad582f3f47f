// Parses tarnwick_cli's words with CLI11 into Args, or into the texts of help,
// version or a usage error. CLI11 binds every word; the options' callbacks read
// the values, and the line's shape (unknown words, values left out, missing
// arguments) is judged from what CLI11 bound.
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "tarnwick/calibration_offset.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/recording_start.h"
#include "tarnwick/text.h"

#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/run_report.h"

namespace tarnwick::cli {
namespace {

constexpr const char* kUsage = "Usage: tarnwick [OPTIONS] --output <OUTPUT> --game-pk <GAME_PK> <INPUT>";
constexpr const char* kPitchesTip = "tip: give exactly one of '--game-pk <GAME_PK>' and '--pitches <PITCHES>'";
constexpr const char* kOffsetTip = "tip: a negative offset must be attached with '=', as in '--calibration-offset=-1.5'";

/// A mistake on the line, in the words users are shown.
class UsageError : public CLI::ParseError {
 public:
  explicit UsageError(std::string message, std::string tip = {})
      : CLI::ParseError("UsageError", std::move(message), 2), tip_(std::move(tip)) {}
  const std::string& tip() const { return tip_; }

 private:
  std::string tip_;
};

/// "--output <OUTPUT>": an option as our messages name it.
std::string shown_name(const CLI::Option* option) { return option->get_name() + " <" + option->get_option_text() + ">"; }

// Headings and option texts in the form the rest of our messages use.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("Positionals", "Arguments");
    label("Options", "Options");
    label("REQUIRED", "");
  }
  std::string make_usage(const CLI::App*, std::string) const override { return std::string(kUsage) + "\n"; }
  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->nonpositional() || option->get_option_text().empty()) return {};
    std::string shown = " <" + option->get_option_text() + ">";
    const auto given = defaults.find(option);
    return given == defaults.end() ? shown : shown + " [default: " + given->second + "]";
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    return positional ? "<" + option->get_name() + ">" : CLI::Formatter::make_option_name(option, positional);
  }
  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
    // The camera clock sits in a group of its own (see add_options); it is listed in its place.
    if (!positional && clock) options.insert(std::ranges::find(options, clock_follows) + 1, clock);
    return CLI::Formatter::make_group(std::move(group), positional, std::move(options));
  }

  /// What an option takes when it is left out. Not CLI11's default_str: CLI11
  /// gives that to an option named without a value, which here is a mistake.
  std::map<const CLI::Option*, std::string> defaults;
  const CLI::Option* clock = nullptr;
  const CLI::Option* clock_follows = nullptr;
};

/// Reads one option's value into the arguments; the reason it is refused, or nothing.
using ValueReader = std::function<std::optional<std::string>(const std::string&)>;

/// An option that takes one value, attached ("--jobs=2", "-o/x") or as the next
/// word. A next word that CLI11 takes for an option is not its value: the
/// option is then named without a value, which CLI11 binds as an empty text.
CLI::Option* add_value(CLI::App& app, const char* names, const char* text, const char* description,
                       ValueReader read, std::string tip = {}) {
  const std::string_view all = names;
  const std::string shown = fmt::format("{} <{}>", all.substr(all.rfind(',') + 1), text);
  auto callback = [read = std::move(read), shown, tip = std::move(tip)](const CLI::results_t& results) {
    const std::string& value = results.front();
    if (value.empty()) throw UsageError(fmt::format("a value is required for '{}' but none was supplied", shown), tip);
    if (auto reason = read(value)) throw UsageError(fmt::format("invalid value '{}' for '{}': {}", value, shown, *reason));
    return true;
  };
  CLI::Option* option = app.add_option(names, std::move(callback), description)->option_text(text)->expected(0, 1);
  return option;
}

/// The number's digits, allowing one leading plus sign: the run prints offsets
/// as "+1.500", and users copy them back.
std::string_view unsigned_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return text;
}

std::optional<std::string> read_game_pk(std::string_view text, std::uint32_t& game_pk) {
  const std::string_view digits = unsigned_text(text);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), game_pk);
  if (digits.empty() || end != digits.data() + digits.size() || error == std::errc::invalid_argument) {
    return "invalid digit found in string";
  }
  if (error == std::errc::result_out_of_range) return "number too large to fit in target type";
  return std::nullopt;
}

std::optional<std::string> read_jobs(std::string_view text, unsigned& jobs) {
  const std::string_view digits = unsigned_text(text);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), jobs);
  if (digits.empty() || end != digits.data() + digits.size() || error != std::errc() || jobs < 1 || jobs > kMaxJobs) {
    return fmt::format("must be a whole number from 1 to {}", kMaxJobs);
  }
  return std::nullopt;
}

/// Seconds of a clip's window: a number from 0 to 600.
std::optional<std::string> read_window_seconds(std::string_view text, double& seconds) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.0 && seconds <= 600.0)) {
    return "must be a number of seconds from 0 to 600";
  }
  return std::nullopt;
}

/// A file written by the run, whose extension says what it holds, in any case.
std::optional<std::string> output_file(const std::string& text, std::string_view extension,
                                       std::optional<std::filesystem::path>& path) {
  if (ascii_lower(path_text(text_path(text).extension())) != extension) {
    return fmt::format("the file name must end in {}", extension);
  }
  path = text_path(text);
  return std::nullopt;
}

// A lone "-" does not count, so it can be a positional or a value; a negative number such as
// "-1.5" does count.
bool looks_like_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

/// The words bound, and the options whose binding the shape check reads.
struct Parser {
  CLI::App app{"Command line arguments", "tarnwick"};
  std::shared_ptr<HelpFormatter> formatter = std::make_shared<HelpFormatter>();
  Args args;
  std::string input;
  CLI::Option* input_option = nullptr;
  CLI::Option* output_option = nullptr;
  CLI::Option* game_pk_option = nullptr;
  CLI::Option* pitches_option = nullptr;
  /// --game-id and the window's options, which only a pitch file reads.
  std::vector<CLI::Option*> pitch_file_options;
  std::vector<CLI::Option*> value_options;  // in the order their missing values are reported
  /// What to add when an option's value is left out, for those with a way out to tell.
  std::map<const CLI::Option*, std::string> value_tips;
  /// The words before "--", as CLI11 is given them.
  std::vector<std::string> words;
  /// The words after "--": arguments, never options.
  std::vector<std::string> after_mark;

  Parser() { add_options(); }
  void add_options();
  std::optional<UsageError> shape_error() const;
};

void Parser::add_options() {
  app.formatter(formatter);
  app.allow_extras();  // unknown words are reported by shape_error, in our words
  // Hidden options "-0" to "-9": a word that begins with a hyphen is never a
  // value given as the next word (a negative offset is attached with '='), and
  // on its own it is an unknown option. The rest of the word is their value.
  // Declared first, so that their group (none) comes before "Options".
  for (char digit = '0'; digit <= '9'; ++digit) {
    app.add_option(std::string("-") + digit, [](const CLI::results_t&) { return true; })->expected(0, 1)->group("");
  }
  // Help and version are plain flags declared first: their callbacks run
  // before any value is read, so they win over everything else on the line.
  app.set_help_flag();
  app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); }, "Print help (see more with '--help')");
  app.set_version_flag("-V,--version", "tarnwick 0.1.0", "Print version");
  input_option = app.add_option("INPUT", input, "Path to the input video file or directory of files")
                     ->option_text("INPUT");
  output_option = add_value(app, "-o,--output", "OUTPUT", "Output directory for clips", [this](const std::string& text) {
    args.plan.output = text_path(text);
    return std::optional<std::string>();
  });
  game_pk_option = add_value(app, "--game-pk", "GAME_PK", "Game PK used to fetch clip data from the API",
                             [this](const std::string& text) { return read_game_pk(text, args.plan.game_pk); });
  pitches_option = add_value(app, "--pitches", "PITCHES",
                             "Read the pitch list from this file in place of --game-pk: a pitch list as the API "
                             "gives it (.json) or a tracking unit's export such as Trackman's (.csv)",
                             [this](const std::string& text) {
                               args.pitches = text_path(text);
                               args.plan.what_to_check = kPitchFileChecks;
                               return std::optional<std::string>();
                             });
  CLI::Option* game_id = add_value(app, "--game-id", "GAME_ID",
                                   "The game to cut from a tracking export that holds several (its GameID)",
                                   [this](const std::string& text) {
                                     args.pitch_options.game_id = text;
                                     return std::optional<std::string>();
                                   });
  PitchWindow& window = args.pitch_options.window;
  CLI::Option* before = add_value(app, "--before", "SECONDS",
                                  "Seconds of video kept before each pitch of a tracking export",
                                  [&window](const std::string& text) { return read_window_seconds(text, window.before); });
  formatter->defaults[before] = "3";
  CLI::Option* after = add_value(app, "--after", "SECONDS",
                                 "Seconds of video kept after each pitch of a tracking export",
                                 [&window](const std::string& text) { return read_window_seconds(text, window.after); });
  formatter->defaults[after] = "5";
  CLI::Option* after_in_play = add_value(
      app, "--after-in-play", "SECONDS", "Seconds kept after a pitch of a tracking export that is put in play",
      [&window](const std::string& text) { return read_window_seconds(text, window.after_in_play); });
  formatter->defaults[after_in_play] = "10";
  pitch_file_options = {game_id, before, after, after_in_play};
  CLI::Option* offset = add_value(
      app, "--calibration-offset", "CALIBRATION_OFFSET",
      "Manual calibration offset to add to all seek times (in seconds, can be negative), "
      "or auto to find it from the video",
      [this](const std::string& text) -> std::optional<std::string> {
        auto offset = parse_calibration_offset(text);
        if (!offset) return offset.error().display();
        args.auto_calibration = !offset->seconds;
        args.plan.calibration_offset = offset->seconds.value_or(0.0);
        return std::nullopt;
      },
      kOffsetTip);
  formatter->defaults[offset] = "0";
  value_tips[offset] = kOffsetTip;
  // "-03:30" after --camera-clock is a clock behind UTC. CLI11 takes a word
  // for a value when no option of the option's own group is named by its
  // first two letters: in the main group "-0" to "-9" are options (below), so
  // "--game-pk -1" is a missing value, while the clock's group has none.
  CLI::Option_group* clock_group = app.add_option_group("");
  CLI::Option* clock = add_value(
      *clock_group, "--camera-clock", "CAMERA_CLOCK",
      "How the camera's clock was set: eastern, central, mountain, pacific, alaska, arizona, "
      "hawaii, utc, auto (the file's own creation date and offset), or a fixed offset from UTC as "
      "+HH:MM or -HH:MM",
      [this](const std::string& text) -> std::optional<std::string> {
        auto clock = CameraClock::parse(text);
        if (!clock) return clock.error().display();
        args.camera_clock = std::move(*clock);
        return std::nullopt;
      });
  formatter->defaults[clock] = "eastern";
  formatter->clock = clock;
  formatter->clock_follows = offset;
  CLI::Option* jobs = add_value(app, "--jobs", "JOBS", "Number of clips cut at the same time (1 to 64)",
                                [this](const std::string& text) { return read_jobs(text, args.plan.jobs); });
  formatter->defaults[jobs] = "1";
  app.add_flag("--dry-run", args.plan.dry_run, "Print what the run would do, without cutting or creating anything");
  app.add_flag("--resume", args.plan.resume,
               "Keep the clips an earlier run with the same settings cut into the output folder, and cut the rest");
  app.add_flag("!--no-sheet", args.plan.sheet, "Write only the clips: no clip sheet (index.html and thumbs/)");
  CLI::Option* report = add_value(app, "--report", "REPORT",
                                  "Write a report of the run to this file, as JSON (.json) or CSV (.csv)",
                                  [this](const std::string& text) -> std::optional<std::string> {
                                    if (!report_format(text)) return "the file name must end in .json or .csv";
                                    args.report = text_path(text);
                                    return std::nullopt;
                                  });
  CLI::Option* timeline = add_value(
      app, "--timeline", "TIMELINE",
      "How the source files are laid on the timeline: end-to-end (each where the one before ends) "
      "or creation-times (each at its own creation time, for a camera stopped and started again)",
      [this](const std::string& text) -> std::optional<std::string> {
        auto mode = parse_timeline_mode(text);
        if (!mode) return "must be end-to-end or creation-times";
        args.timeline = *mode;
        return std::nullopt;
      });
  formatter->defaults[timeline] = "end-to-end";
  CLI::Option* start = add_value(
      app, "--recording-start", "RECORDING_START",
      "When the first file began, for files without a date or with a wrong one: "
      "\"YYYY-MM-DD HH:MM:SS[.fff]\" on the camera clock, or ending in Z or +HH:MM/-HH:MM",
      [this](const std::string& text) -> std::optional<std::string> {
        auto given = parse_recording_start(text);
        if (!given) return given.error().display();
        args.recording_start = std::move(*given);
        return std::nullopt;
      });
  CLI::Option* plot = add_value(app, "--alignment-plot", "ALIGNMENT_PLOT",
                                "Draw the recording's motion with every pitch's clip window on it, and the offset "
                                "search's curve, into this PNG file",
                                [this](const std::string& text) {
                                  return output_file(text, ".png", args.alignment_plot);
                                });
  CLI::Option* export_timeline = add_value(
      app, "--export-timeline", "EXPORT_TIMELINE",
      "Write the pitches as a Sportscode XML edit list to this file (.xml), also in a dry run",
      [this](const std::string& text) { return output_file(text, ".xml", args.plan.exports.timeline); });
  CLI::Option* export_game = add_value(
      app, "--export-game", "EXPORT_GAME",
      "Write the whole recording as one movie (.mp4) with a chapter per pitch, the movie the timeline goes with",
      [this](const std::string& text) { return output_file(text, ".mp4", args.plan.exports.game); });
  value_options = {output_option, game_pk_option, offset, clock, jobs, report, timeline, start, plot, pitches_option,
                   game_id, before, after, after_in_play, export_timeline, export_game};
}

// The line's shape, from what CLI11 bound: values left out, unknown options,
// surplus arguments, then every missing argument at once.
std::optional<UsageError> Parser::shape_error() const {
  // Of the options left without a value and the unknown ones, the first as
  // the line reads: the one the user meets first.
  std::optional<std::pair<std::size_t, UsageError>> first;
  const auto consider = [&](const auto& at_word, UsageError error) {
    std::size_t at = 0;
    while (at < words.size() && !at_word(at)) ++at;
    if (!first || at < first->first) first.emplace(at, std::move(error));
  };
  for (const CLI::Option* option : value_options) {
    // "--game-pk=" gives no value, whatever CLI11 takes after it.
    const bool attached_nothing = std::ranges::any_of(option->get_lnames(), [this](const std::string& name) {
      return std::ranges::find(words, "--" + name + "=") != words.end();
    });
    if (!attached_nothing && !std::ranges::any_of(option->results(), &std::string::empty)) continue;
    // The word naming the option with nothing after it: the line's end or another option.
    consider(
        [this, option](std::size_t at) {
          const std::string& word = words[at];
          const bool alone = at + 1 == words.size() || looks_like_option(words[at + 1]);
          for (const std::string& name : option->get_lnames()) {
            if (word == "--" + name + "=" || (word == "--" + name && alone)) return true;
          }
          for (const std::string& name : option->get_snames()) {
            if (word == "-" + name && alone) return true;
          }
          return false;
        },
        UsageError(fmt::format("a value is required for '{}' but none was supplied", shown_name(option)),
                   value_tips.contains(option) ? value_tips.at(option) : ""));
  }
  std::vector<std::string> extras = app.remaining();
  for (const std::string& extra : extras) {
    if (!looks_like_option(extra)) continue;
    consider([this, &extra](std::size_t at) { return words[at] == extra; },
             UsageError(fmt::format("unexpected argument '{}' found", extra)));
  }
  // A word like "-1.5" where an option was due, and a flag given a value
  // ("--dry-run=x"), are no options of ours: named as they were written.
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    const bool digit = word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
    const bool flag_value = word.starts_with("--dry-run=") || word.starts_with("--resume=") ||
                            word.starts_with("--no-sheet=");
    if (!digit && !flag_value) continue;
    // A negative value attached with '=' or right after --camera-clock is one.
    if (digit && at > 0 && words[at - 1] == "--camera-clock") continue;
    consider([at](std::size_t here) { return here == at; },
             UsageError(fmt::format("unexpected argument '{}' found", word)));
  }
  if (first) return std::move(first->second);
  // Then an argument too many, then whatever is missing.
  std::erase_if(extras, looks_like_option);
  if (!extras.empty()) return UsageError(fmt::format("unexpected argument '{}' found", extras.front()));
  // After "--" the first word is INPUT, when no word before gave it.
  const std::size_t taken = input_option->count() == 0 ? 1 : 0;
  if (after_mark.size() > taken) return UsageError(fmt::format("unexpected argument '{}' found", after_mark[taken]));
  if (game_pk_option->count() > 0 && pitches_option->count() > 0) {
    return UsageError(fmt::format("'{}' cannot be used with '{}'", shown_name(game_pk_option), shown_name(pitches_option)),
                      kPitchesTip);
  }
  // The window and the game shape only a tracking export's clips: given with
  // a pitch list (.json), they would change nothing without a word.
  const bool tracking_export =
      pitches_option->count() > 0 && !pitches_option->results().empty() &&
      ascii_lower(path_text(text_path(pitches_option->results().back()).extension())) == ".csv";
  if (!tracking_export) {
    for (const CLI::Option* option : pitch_file_options) {
      if (option->count() == 0) continue;
      return UsageError(fmt::format("'{}' is for a tracking export given with '{}'", shown_name(option),
                                    shown_name(pitches_option)));
    }
  }
  std::string missing;
  const bool no_list = game_pk_option->count() == 0 && pitches_option->count() == 0;
  if (output_option->count() == 0) missing += "\n  " + shown_name(output_option);
  if (no_list) missing += "\n  " + shown_name(game_pk_option);
  if (input_option->count() == 0 && after_mark.empty()) missing += "\n  <INPUT>";
  if (!missing.empty()) {
    return UsageError("the following required arguments were not provided:" + missing, no_list ? kPitchesTip : "");
  }
  return std::nullopt;
}

ParseOutcome usage_outcome(const std::string& message, const std::string& tip) {
  std::string text = fmt::format("error: {}\n", message);
  if (!tip.empty()) text += fmt::format("\n  {}\n", tip);
  text += fmt::format("\n{}\n\nFor more information, try '--help'.\n", kUsage);
  return {std::nullopt, 2, "", std::move(text)};
}

}  // namespace

ParseOutcome parse_command_line(const std::vector<std::string>& words) {
  Parser parser;
  // Everything after the first "--" is an argument, even a word with a
  // hyphen: CLI11 would still try such words against the options that take
  // one value or none, so it gets only the words before.
  const auto mark = std::ranges::find(words, "--");
  if (mark != words.end()) parser.after_mark.assign(mark + 1, words.end());
  parser.words.assign(words.begin(), mark);
  try {
    // CLI11 takes the words last first.
    parser.app.parse(std::vector<std::string>(parser.words.rbegin(), parser.words.rend()));
  } catch (const CLI::Success& done) {
    std::ostringstream out, err;
    parser.app.exit(done, out, err);
    return {std::nullopt, 0, out.str(), err.str()};
  } catch (const CLI::ParseError& error) {
    // The values are read once every word is bound, so the shape is known:
    // a value left out explains the odd values after it, and comes first.
    if (auto shape = parser.shape_error()) return usage_outcome(shape->what(), shape->tip());
    const auto* usage = dynamic_cast<const UsageError*>(&error);
    return usage_outcome(error.what(), usage ? usage->tip() : "");
  }
  if (auto shape = parser.shape_error()) return usage_outcome(shape->what(), shape->tip());
  parser.args.input = text_path(parser.input_option->count() > 0 ? parser.input : parser.after_mark.front());
  return {std::move(parser.args), 0, "", ""};
}

}  // namespace tarnwick::cli
