// The data a clip sheet page holds, read back from the script element it is
// written into, for the tests of the sheet from the library and the program.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace tarnwick::testing {

/// The data of the page at `page`; null when the page holds no data element.
inline nlohmann::json sheet_data(const std::filesystem::path& page) {
  const std::string text = read_file(page);
  const std::string open = R"(<script type="application/json" id="sheet-data">)";
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return {};
  const std::size_t begin = from + open.size();
  return nlohmann::json::parse(text.substr(begin, text.find("</script>", begin) - begin));
}

}  // namespace tarnwick::testing
