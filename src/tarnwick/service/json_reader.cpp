/*
 * Parses JSON text and reads typed fields out of its objects, turning each parse or field failure
 * into an Error with a readable message. A caller parses the document first and then passes its
 * objects to the field readers. object_field returns a pointer into that document, so the document
 * must outlive it, while the string and number readers return copies. Required fields go through
 * one shared lookup; the optional readers treat an absent key and null alike.
 */
#include "tarnwick/service/json_reader.h"

#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarnwick::json {
namespace {

// Thrown out of the parser callback, whose false return would only drop a value and let parsing go
// on.
struct DuplicateKey {
  std::string key;
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string without_exception_tag(std::string_view message) {
  if (!message.starts_with("[json.exception.")) return std::string(message);
  auto end = message.find("] ");
  return std::string(end == std::string_view::npos ? message : message.substr(end + 2));
}

std::string type_description(const nlohmann::json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return fmt::format("boolean `{}`", value.get<bool>());
  // Floats must be tested first, since is_number() holds for them too.
  if (value.is_number_float()) return fmt::format("floating point `{}`", value.dump());
  if (value.is_number()) return fmt::format("integer `{}`", value.dump());
  if (value.is_string()) return fmt::format("string {}", value.dump());
  if (value.is_array()) return "a sequence";
  return "a map";
}

Error invalid_type(const nlohmann::json& value, std::string_view key, std::string_view expected) {
  return Error::json(
      fmt::format("invalid type for field `{}`: {}, expected {}", key, type_description(value), expected));
}

// A null value counts as present, so a required field set to null is reported as a wrong type, not
// as missing.
Result<const nlohmann::json*> present_field(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected(Error::json(fmt::format("missing field `{}`", key)));
  return &*it;
}

Result<std::uint32_t> as_u32(const nlohmann::json& value, std::string_view key) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, key, "u32"));
  // The parser stores integers from 0 up as unsigned and negative ones as signed, so each is
  // compared in its own type: 4294967296 fails the first test, -1 the second.
  bool in_range = value.is_number_unsigned()
                      ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                      : value.get<std::int64_t>() >= 0 &&
                            value.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
  if (!in_range) {
    return std::unexpected(
        Error::json(fmt::format("invalid value for field `{}`: integer `{}`, expected u32", key, value.dump())));
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

}  // namespace

Result<nlohmann::json> parse_document(std::string_view text) {
  // One set of seen keys per open object; arrays push nothing.
  std::vector<std::set<std::string>> open_objects;
  auto reject_duplicates = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) {
      open_objects.emplace_back();
    } else if (event == Event::object_end) {
      open_objects.pop_back();
    } else if (event == Event::key) {
      // The keys are compared after their escapes are decoded. In {"a":{"a":1},"a":2} the inner
      // "a" goes into a set of its own, which is gone once that object closes; the last "a" meets
      // the first one in the outer set and throws.
      if (!open_objects.back().insert(parsed.get<std::string>()).second) {
        throw DuplicateKey{parsed.get<std::string>()};
      }
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text, reject_duplicates);
  } catch (const DuplicateKey& duplicate) {
    return std::unexpected(Error::json(fmt::format("duplicate field `{}`", duplicate.key)));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(Error::json(without_exception_tag(error.what())));
  }
}

Result<const nlohmann::json*> object_field(const nlohmann::json& object, std::string_view key) {
  auto value = present_field(object, key);
  if (!value) return value;
  if (!(*value)->is_object()) return std::unexpected(invalid_type(**value, key, "an object"));
  return value;
}

Result<std::string> string_field(const nlohmann::json& object, std::string_view key) {
  auto value = present_field(object, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(invalid_type(**value, key, "a string"));
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> optional_string_field(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::unexpected(invalid_type(*it, key, "a string"));
  return it->get<std::string>();
}

Result<std::uint32_t> u32_field(const nlohmann::json& object, std::string_view key) {
  auto value = present_field(object, key);
  if (!value) return std::unexpected(value.error());
  return as_u32(**value, key);
}

Result<std::optional<std::uint32_t>> optional_u32_field(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::uint32_t>();
  auto value = as_u32(*it, key);
  if (!value) return std::unexpected(value.error());
  return *value;
}

}  // namespace tarnwick::json
