// Strict JSON reading shared by the probe and the clip client: duplicate keys
// are an error, and a missing or mistyped field is named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tarnwick/error.h"

namespace tarnwick::json {

/// One whole document (whitespace around it only); a key twice in one object is an error.
Result<nlohmann::json> parse_document(std::string_view text);

Result<const nlohmann::json*> object_field(const nlohmann::json& object, std::string_view key);
Result<std::string> string_field(const nlohmann::json& object, std::string_view key);
/// Absent or null gives none.
Result<std::optional<std::string>> optional_string_field(const nlohmann::json& object, std::string_view key);
/// An integer 0 … 4294967295; floats and out-of-range numbers are errors.
Result<std::uint32_t> u32_field(const nlohmann::json& object, std::string_view key);
Result<std::optional<std::uint32_t>> optional_u32_field(const nlohmann::json& object, std::string_view key);

}  // namespace tarnwick::json
