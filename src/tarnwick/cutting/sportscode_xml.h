// The pitches as an XML edit list for Hudl Sportscode: one instance per
// pitch against the movie the exports go with, coded by batter, so each
// batter is a row of the timeline, and labelled with what the list says.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/cutting/export_pitches.h"
#include "tarnwick/error.h"

namespace tarnwick {

/// Text for an element of the edit list. Only &, < and > become entities,
/// the three every reader knows; ' and " stay as they are, which element
/// text allows and which readers that know no &apos; still show right.
/// Every other character is written as its UTF-8 bytes, never as a
/// character reference (a reference is shown as typed by readers that do
/// not expand it, as a name must not be). What XML cannot hold at all
/// becomes a space (control characters) or U+FFFD (bytes that are not UTF-8).
std::string xml_text(std::string_view text);

/// The whole edit list: `file` holding ALL_INSTANCES (ID, start, end in
/// seconds from the movie's start, code, then label group/text pairs), then
/// ROWS with one row per code in the order they first appear, each with its
/// own colour (R, G, B from 0 to 65535).
std::string sportscode_xml(std::span<const ExportPitch> pitches);

/// Writes sportscode_xml to `file`, whole or not at all.
Result<void> write_sportscode_xml(const std::filesystem::path& file, std::span<const ExportPitch> pitches);

}  // namespace tarnwick
