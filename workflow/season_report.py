"""season-report.csv: one row per manifest row, from each game's own report
and log, written at the end of every workflow run, failed games included."""

import csv
import json
import os

from manifest import done_path, log_path, report_path

COLUMNS = ("game_pk", "source", "output", "status", "why", "saved", "kept", "skipped", "failed",
           "calibration_offset", "strength")


def _read_report(game):
    try:
        with open(report_path(game), encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


def _last_error_line(game):
    try:
        with open(log_path(game), encoding="utf-8", errors="replace") as file:
            lines = [line.rstrip("\r\n") for line in file if line.startswith("Error: ")]
    except OSError:
        return ""
    return lines[-1][len("Error: "):] if lines else ""


def season_row(game):
    done = os.path.exists(done_path(game))
    report = _read_report(game)
    row = {"game_pk": game.game_pk, "pitches": game.pitches, "source": game.source, "output": game.output,
           "status": "done" if done else "failed", "why": ""}
    if not done:
        why = (report or {}).get("error") or _last_error_line(game)
        if not why:
            why = "did not finish" if os.path.exists(log_path(game)) else "not run"
        row["why"] = why
    counts = {"saved": 0, "kept": 0, "skipped": 0, "failed": 0}
    for pitch in (report or {}).get("pitches", []):
        if pitch.get("outcome") in counts:
            counts[pitch["outcome"]] += 1
    row.update({name: str(count) for name, count in counts.items()})
    search = (report or {}).get("offset_search")
    # A refused search cut nothing at any offset: the report's is only the default.
    refused = search is not None and not search.get("found")
    row["calibration_offset"] = "" if report is None or refused else f"{report.get('calibration_offset', 0):.3f}"
    row["strength"] = f"{search['strength']:.1f}" if search else ""
    return row


def write_season_report(games, manifest):
    """Writes season-report.csv beside the manifest, whole or not at all."""
    path = os.path.join(os.path.dirname(os.path.abspath(manifest)), "season-report.csv")
    partial = path + ".partial"
    with open(partial, "w", newline="", encoding="utf-8") as file:
        # A season with pitch files says which file each row cut from.
        columns = COLUMNS if not any(game.pitches for game in games) else ("game_pk", "pitches") + COLUMNS[1:]
        writer = csv.DictWriter(file, fieldnames=columns, extrasaction="ignore")
        writer.writeheader()
        for game in games:
            writer.writerow(season_row(game))
    os.replace(partial, path)
    return path
