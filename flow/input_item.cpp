// SPDX-License-Identifier: MIT
#include "flow/input_item.hpp"

namespace flow {

// An item without quotes keeps its trailing blanks, and a first character that is a comma gives an
// empty item.
std::string first_item(std::string_view line) {
  const auto start = line.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // With no closing quote, find gives npos and substr takes the rest.
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

}  // namespace flow
