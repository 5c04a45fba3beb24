// SPDX-License-Identifier: MIT
// Fuzzes the input item rules against a model of them.
#include <cstdlib>
#include <string>

#include "flow/input_item.hpp"

namespace {

// Cuts the fuzzer's bytes to one line and aborts when first_item and this plain restatement of its
// rules disagree, including on unterminated quotes and empty items.
std::string model(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  std::string item;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) item += line[i];
  } else {
    for (; i < line.size() && line[i] != ','; ++i) item += line[i];
  }
  return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // 255 is also the longest line that the keyboard input returns.
  const std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 255));
  if (flow::first_item(line) != model(line)) std::abort();
  return 0;
}
