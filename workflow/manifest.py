"""A season's manifest: one row per game and camera angle, checked whole
before any game runs, so a typo in row 140 does not surface hours into a run."""

import csv
import os
import re
from dataclasses import dataclass

REQUIRED = ("game_pk", "source", "output")
# A game's pitch list is the service's for its Game PK, or a file of the team's
# own in pitches (a tracking export or a pitch list): each row gives exactly
# one. game_id picks one game of a tracking export that holds several.
OPTIONAL = ("calibration_offset", "camera_clock", "timeline", "recording_start", "pitches", "game_id")
CAMERA_CLOCKS = ("eastern", "central", "mountain", "pacific", "alaska", "arizona", "hawaii", "utc", "auto")
TIMELINES = ("end-to-end", "creation-times")
# The form the command line takes; the command line checks the date itself.
RECORDING_START = re.compile(r"\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})?")
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
FIXED_OFFSET = re.compile(r"([+-])(\d{2}):(\d{2})")


class ManifestError(Exception):
    pass


@dataclass(frozen=True)
class Game:
    line: int
    game_pk: str  # empty when the row gives pitches
    source: str  # as the manifest writes it
    output: str
    source_path: str  # absolute: relative paths are read from the manifest's folder
    output_path: str
    calibration_offset: str
    camera_clock: str  # empty: the command line's default
    timeline: str
    recording_start: str
    pitches: str = ""  # the pitch file as the manifest writes it; empty for a Game PK
    pitches_path: str = ""  # absolute, read from the manifest's folder as source is
    game_id: str = ""  # the game of a tracking export holding several; empty for all it holds


def _fixed_offset_ok(text):
    match = FIXED_OFFSET.fullmatch(text)
    if not match:
        return False
    minutes = int(match[2]) * 60 + int(match[3])
    if int(match[3]) >= 60:
        return False
    return minutes <= 12 * 60 if match[1] == "-" else minutes <= 14 * 60


def _check_row(where, cells, header):
    """Each cell of a row, or the error that names its column."""

    def bad(column, why):
        return ManifestError(f"{where}, column {column}: {why}")

    pk = cells["game_pk"]
    if pk and cells["pitches"]:
        raise bad("pitches", "a row gives a Game PK or a pitch file, not both; empty one of game_pk and pitches")
    if not pk and not cells["pitches"] and "pitches" in header:
        raise bad("game_pk", "is empty, and so is pitches: a row gives a Game PK or a pitch file")
    if not cells["pitches"] and (not re.fullmatch(r"\+?\d+", pk) or int(pk) > 0xFFFFFFFF):
        raise bad("game_pk", f"'{pk}' is not a Game PK (a whole number from 0 to 4294967295)")
    if cells["game_id"] and not cells["pitches"].lower().endswith(".csv"):
        raise bad("game_id", "picks a game of a tracking export (.csv) in pitches, and this row has none")
    for column in ("source", "output"):
        if not cells[column]:
            raise bad(column, "is empty")
    offset = cells["calibration_offset"] or "auto"
    if offset != "auto" and not NUMBER.fullmatch(offset):
        raise bad("calibration_offset", f"'{offset}' is neither a number of seconds nor auto")
    clock = cells["camera_clock"]
    if clock and clock.lower() not in CAMERA_CLOCKS and not _fixed_offset_ok(clock):
        raise bad("camera_clock", f"'{clock}' is not a camera clock ({', '.join(CAMERA_CLOCKS)}, "
                                  "or +HH:MM/-HH:MM from -12:00 to +14:00)")
    timeline = cells["timeline"]
    if timeline and timeline not in TIMELINES:
        raise bad("timeline", f"'{timeline}' is not a timeline ({' or '.join(TIMELINES)})")
    start = cells["recording_start"]
    if start and not RECORDING_START.fullmatch(start):
        raise bad("recording_start", f"'{start}' is not a start as \"YYYY-MM-DD HH:MM:SS[.fff]\", "
                                     "optionally ending in Z or +HH:MM/-HH:MM")
    return offset


def read_manifest(path):
    """The games of the manifest at `path`, in its order."""
    name = os.path.basename(path)
    folder = os.path.dirname(os.path.abspath(path))
    try:
        with open(path, newline="", encoding="utf-8-sig") as file:
            rows = list(csv.reader(file))
    except OSError as error:
        raise ManifestError(f"cannot read {path}: {error.strerror}") from None
    except (UnicodeDecodeError, csv.Error) as error:
        raise ManifestError(f"{name} is not a CSV file in UTF-8: {error}") from None
    if not rows:
        raise ManifestError(f"{name} is empty: it needs a header row with {', '.join(REQUIRED)}")
    header = [cell.strip() for cell in rows[0]]
    for column in REQUIRED:
        # A season of the team's own games has pitch files, and no Game PKs.
        if column == "game_pk" and "pitches" in header:
            continue
        if column not in header:
            also = " (or pitches, for a season cut from pitch files)" if column == "game_pk" else ""
            raise ManifestError(f"{name} line 1: the column {column} is missing{also}")
    for column in header:
        if column not in REQUIRED + OPTIONAL:
            raise ManifestError(f"{name} line 1: unknown column '{column}' "
                                f"(the columns are {', '.join(REQUIRED + OPTIONAL)})")
        if header.count(column) > 1:
            raise ManifestError(f"{name} line 1: the column {column} appears twice")

    games = []
    outputs = {}
    for number, row in enumerate(rows[1:], start=2):
        if not any(cell.strip() for cell in row):
            continue
        where = f"{name} line {number}"
        if len(row) != len(header):
            raise ManifestError(f"{where}: {len(row)} cells where the header has {len(header)}")
        cells = {column: "" for column in OPTIONAL + ("game_pk",)}
        cells.update({column: cell.strip() for column, cell in zip(header, row)})
        offset = _check_row(where, cells, header)
        output_path = os.path.normpath(os.path.join(folder, cells["output"]))
        if output_path in outputs:
            raise ManifestError(f"{where}, column output: {cells['output']} is also the output of line "
                                f"{outputs[output_path]}; each row needs a folder of its own")
        outputs[output_path] = number
        games.append(Game(
            line=number,
            game_pk=cells["game_pk"].lstrip("+"),
            source=cells["source"],
            output=cells["output"],
            source_path=os.path.normpath(os.path.join(folder, cells["source"])),
            output_path=output_path,
            calibration_offset=offset,
            camera_clock=cells["camera_clock"],
            timeline=cells["timeline"],
            recording_start=cells["recording_start"],
            pitches=cells["pitches"],
            pitches_path=os.path.normpath(os.path.join(folder, cells["pitches"])) if cells["pitches"] else "",
            game_id=cells["game_id"],
        ))
    if not games:
        raise ManifestError(f"{name} has a header but no games")
    return games


def cli_arguments(game, cli, jobs):
    """tarnwick_cli's words for one game. Every value is attached with '=', so a
    negative offset is never read as an option, and the source follows '--'."""
    pitch_list = f"--pitches={game.pitches_path}" if game.pitches else f"--game-pk={game.game_pk}"
    words = [cli, f"--output={game.output_path}", pitch_list, f"--calibration-offset={game.calibration_offset}"]
    if game.camera_clock:
        words.append(f"--camera-clock={game.camera_clock}")
    if game.timeline:
        words.append(f"--timeline={game.timeline}")
    if game.recording_start:
        words.append(f"--recording-start={game.recording_start}")
    if game.game_id:
        words.append(f"--game-id={game.game_id}")
    words += [f"--jobs={jobs}", "--resume", f"--report={report_path(game)}",
              f"--export-timeline={os.path.join(game.output_path, 'timeline.xml')}", "--", game.source_path]
    return words


def done_path(game):
    return os.path.join(game.output_path, ".tarnwick-done")


def report_path(game):
    return os.path.join(game.output_path, "tarnwick-report.json")


def log_path(game):
    return os.path.join(game.output_path, "tarnwick-log.txt")
