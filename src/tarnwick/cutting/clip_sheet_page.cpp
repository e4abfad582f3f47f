// The clip sheet's page: its markup, style and script, kept here whole so it
// reads as the page it is. The script puts every text into the page as text
// (textContent), never as markup, so a batter's name cannot add elements.
#include "tarnwick/cutting/clip_sheet.h"

namespace tarnwick {

const std::string_view kClipSheetPage = R"SHEET(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Clip sheet</title>
<style>
  :root { color-scheme: light dark; --line: #8884; --accent: #2a6fdb; }
  * { box-sizing: border-box; }
  body { margin: 0; font: 15px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
  header, nav, main, #player { padding: 0.6rem 1rem; }
  h1 { font-size: 1.3rem; margin: 0 0 0.4rem; }
  h2 { font-size: 1.05rem; margin: 1rem 0 0.5rem; }
  #facts { display: flex; flex-wrap: wrap; gap: 0.2rem 1.4rem; margin: 0; }
  #facts div { display: flex; gap: 0.4rem; }
  #facts dt { opacity: 0.7; }
  #facts dd { margin: 0; font-weight: 600; }
  #player { position: sticky; top: 0; z-index: 1; background: Canvas; border-bottom: 1px solid var(--line); }
  #player video { display: block; width: 100%; max-width: 720px; max-height: 50vh; background: #000; }
  #now { margin: 0.3rem 0 0; font-weight: 600; }
  #cannot { margin: 0.3rem 0 0; color: #c33; }
  nav { display: flex; flex-wrap: wrap; gap: 0.5rem 1rem; align-items: center; border-bottom: 1px solid var(--line); }
  nav input, nav select { font: inherit; max-width: 100%; }
  .grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(170px, 1fr)); gap: 0.7rem; }
  .card { border: 1px solid var(--line); border-radius: 6px; overflow: hidden; display: flex; flex-direction: column; }
  .card.playable { cursor: pointer; }
  .card.playable:hover, .card.playable:focus { outline: 2px solid var(--accent); }
  .card.playing { outline: 3px solid var(--accent); }
  .card img, .card .picture { display: block; width: 100%; aspect-ratio: 16 / 9; object-fit: cover; background: #8882; }
  .card .picture { display: flex; align-items: center; justify-content: center; font-size: 0.85rem; opacity: 0.7; }
  .card .text { padding: 0.4rem 0.5rem; display: flex; flex-direction: column; gap: 0.1rem; overflow-wrap: anywhere; }
  .card .batter { font-weight: 600; }
  .card .small { font-size: 0.8rem; opacity: 0.75; }
  .card .reason { font-size: 0.85rem; color: #c33; }
  .card.skipped, .card.failed, .card.not_reached { border-style: dashed; }
  .card.hidden, section.hidden { display: none; }
</style>
</head>
<body>
<header>
  <h1 id="title">Clip sheet</h1>
  <dl id="facts"></dl>
</header>
<section id="player" hidden>
  <video id="video" controls playsinline preload="metadata"></video>
  <p id="now"></p>
  <p id="cannot" hidden></p>
</section>
<nav>
  <label>Batter <select id="batter"><option value="">All batters</option></select></label>
  <label>Result <select id="result"><option value="">All results</option></select></label>
  <input id="search" type="search" placeholder="Search" aria-label="Search">
  <span id="shown"></span>
</nav>
<main id="innings"></main>
<script type="application/json" id="sheet-data">@SHEET_DATA@</script>
<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("sheet-data").textContent);
  const video = document.getElementById("video");
  const player = document.getElementById("player");
  const cannot = document.getElementById("cannot");
  const cards = [];
  let current = -1;

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  // Clip names may hold characters a URL gives a meaning to ('#', '?', '%').
  function url(path) { return path.split("/").map(encodeURIComponent).join("/"); }
  function seconds(value) { return (value >= 0 ? "+" : "") + value.toFixed(3) + " s"; }
  const resultOf = (p) => p.result === null ? "(no result)" : p.result;

  // A list read from a file has no Game PK: the file's name (its identity
  // less the digest and window in parentheses) names the game instead.
  const listName = data.pitch_list.lastIndexOf(" (") > 0
      ? data.pitch_list.slice(0, data.pitch_list.lastIndexOf(" (")) : data.pitch_list;
  const game = data.game_pk === 0 && listName !== "" ? listName : "Game " + data.game_pk;
  document.title = game + " \u00b7 clip sheet";
  document.getElementById("title").textContent = game;
  const facts = document.getElementById("facts");
  function fact(name, value) {
    const row = el("div");
    row.append(el("dt", "", name), el("dd", "", value));
    facts.append(row);
  }
  fact("Recording start", data.recording_start);
  let offset = seconds(data.calibration_offset);
  if (data.offset_strength !== null) offset += " (found, strength " + data.offset_strength.toFixed(1) + ")";
  fact("Offset", offset);
  fact("Sync offset", seconds(data.sync_offset));
  fact("Saved", data.counts.saved);
  fact("Kept", data.counts.kept);
  fact("Skipped", data.counts.skipped);
  fact("Failed", data.counts.failed);

  function trackingLine(t) {
    const parts = [];
    if (t.pitcher) parts.push("P: " + t.pitcher);
    if (t.pitch_type) parts.push(t.pitch_type);
    if (t.speed !== null) parts.push(t.speed.toFixed(1) + " mph");
    if (t.balls !== null && t.strikes !== null) parts.push(t.balls + "-" + t.strikes);
    if (t.outs !== null) parts.push(t.outs + (t.outs === 1 ? " out" : " outs"));
    if (t.half_inning) parts.push(t.half_inning);
    return parts.join(" \u00b7 ");
  }

  function card(p, index) {
    const c = el("article", "card " + p.outcome);
    c.dataset.index = index;
    c.dataset.playId = p.play_id;
    if (p.thumb !== null) {
      const img = el("img");
      img.alt = "";
      img.src = url(p.thumb);
      c.append(img);
    } else if (p.clip !== null) {
      c.append(el("div", "picture", "No picture"));
    }
    const text = el("div", "text");
    const head = p.number === null ? "" : "#" + p.number + " ";
    text.append(el("span", "batter", head + p.batter));
    const pitch = p.pitch_number === null ? "Pitch ?" : "Pitch " + p.pitch_number;
    text.append(el("span", "", pitch + " \u00b7 " + resultOf(p) + " \u00b7 inning " + p.inning));
    if (p.tracking) text.append(el("span", "small", trackingLine(p.tracking)));
    text.append(el("span", "small play", p.play_id));
    if (p.duration !== null) text.append(el("span", "small", p.duration.toFixed(1) + " s"));
    const said = { skipped: "Skipped", failed: "Failed", not_reached: "Not cut" }[p.outcome];
    if (said) text.append(el("span", "reason", said + (p.reason ? ": " + p.reason : "")));
    c.append(text);
    if (p.clip !== null) {
      c.classList.add("playable");
      c.tabIndex = 0;
      c.addEventListener("click", () => play(index));
    }
    return c;
  }

  const innings = document.getElementById("innings");
  const sections = [];
  let grid = null;
  let inning = null;
  data.pitches.forEach((p, index) => {
    if (grid === null || p.inning !== inning) {
      inning = p.inning;
      const section = el("section", "inning");
      section.append(el("h2", "", "Inning " + inning));
      grid = el("div", "grid");
      section.append(grid);
      innings.append(section);
      sections.push(section);
    }
    const c = card(p, index);
    cards.push(c);
    grid.append(c);
  });

  function fill(select, values) {
    [...new Set(values)].sort((a, b) => a.localeCompare(b)).forEach((v) => {
      const option = el("option", "", v);
      option.value = v;
      select.append(option);
    });
  }
  const batter = document.getElementById("batter");
  const result = document.getElementById("result");
  const search = document.getElementById("search");
  fill(batter, data.pitches.map((p) => p.batter));
  fill(result, data.pitches.map(resultOf));

  function matches(p) {
    if (batter.value !== "" && p.batter !== batter.value) return false;
    if (result.value !== "" && resultOf(p) !== result.value) return false;
    const words = search.value.trim().toLowerCase();
    if (words === "") return true;
    const t = p.tracking ? trackingLine(p.tracking) : "";
    const hay = [p.batter, resultOf(p), p.play_id, p.reason, t, "inning " + p.inning].join("\n").toLowerCase();
    return words.split(/\s+/).every((w) => hay.includes(w));
  }
  function apply() {
    let shown = 0;
    data.pitches.forEach((p, i) => {
      const show = matches(p);
      cards[i].classList.toggle("hidden", !show);
      if (show) ++shown;
    });
    sections.forEach((s) => s.classList.toggle("hidden", s.querySelector(".card:not(.hidden)") === null));
    document.getElementById("shown").textContent =
      shown + " of " + data.pitches.length + (data.pitches.length === 1 ? " pitch" : " pitches") + " shown";
  }
  [batter, result].forEach((s) => s.addEventListener("change", apply));
  search.addEventListener("input", apply);

  function cannotPlay() {
    const p = data.pitches[current];
    cannot.replaceChildren();
    const codec = data.video_codec ? " (" + data.video_codec + ")" : "";
    cannot.append(el("span", "", "This browser cannot play this clip" + codec + ". "));
    const link = el("a", "", "Open the file");
    link.href = url(p.clip);
    cannot.append(link);
    cannot.hidden = false;
  }
  video.addEventListener("error", () => { if (current >= 0) cannotPlay(); });

  function play(index) {
    const p = data.pitches[index];
    if (current >= 0) cards[current].classList.remove("playing");
    current = index;
    cards[index].classList.add("playing");
    player.hidden = false;
    cannot.hidden = true;
    document.getElementById("now").textContent =
      (p.number === null ? "" : "#" + p.number + " ") + p.batter + " \u00b7 " + resultOf(p);
    video.src = url(p.clip);
    const started = video.play();
    if (started) started.catch(() => {});
    cards[index].scrollIntoView({ block: "nearest" });
  }
  // The next or previous pitch shown that has a clip.
  function step(by) {
    for (let i = current + by; i >= 0 && i < cards.length; i += by) {
      if (data.pitches[i].clip !== null && !cards[i].classList.contains("hidden")) return play(i);
    }
  }
  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const key = event.key.toLowerCase();
    if (key === "arrowright" || key === "k") {
      step(1);
    } else if (key === "arrowleft" || key === "j") {
      if (current < 0) return;
      step(-1);
    } else if (key === "enter" && event.target.classList && event.target.classList.contains("playable")) {
      play(Number(event.target.dataset.index));
    } else {
      return;
    }
    event.preventDefault();
  });
  apply();
})();
</script>
</body>
</html>
)SHEET";

}  // namespace tarnwick
