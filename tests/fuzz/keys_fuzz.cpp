// SPDX-License-Identifier: MIT
// Fuzzes the keyboard decoder with the line input and INKEY's codes: arbitrary byte streams
// (a 0 byte stands for the Esc timeout). The line never holds more than 255
// characters and the echo stays in rows 20 to 23, inside the adapter.
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "tests/fuzz/guarded_display.hpp"
#include <vantwin/platform/error.hpp>
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/line_input/line_input.hpp>
#include <vantwin/platform/machine/console.hpp>
#include <vantwin/platform/machine/machine.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

namespace {

fuzzing::GuardedDisplay display;

class Bytes final : public vantwin::platform::KeySource {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::optional<vantwin::platform::Key> next_key() override {
    while (queued_.empty() && at_ < size_) {
      const std::uint8_t b = data_[at_++];
      if (b != 0) {
        for (vantwin::platform::Key key : decoder_.feed(b).keys()) queued_.push_back(key);
      } else {
        for (vantwin::platform::Key key : decoder_.timeout().keys()) queued_.push_back(key);
      }
      // INKEY gives one character, or NUL and a code, for every key.
      for (const vantwin::platform::Key& key : queued_)
        if (const std::size_t n = vantwin::platform::inkey_for(key).size(); n < 1 || n > 2) std::abort();
    }
    if (queued_.empty()) {
      const auto rest = decoder_.timeout().keys();
      return rest.size() > 0 ? std::optional(*rest.begin()) : std::nullopt;
    }
    const vantwin::platform::Key key = queued_.front();
    queued_.erase(queued_.begin());
    return key;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
  vantwin::platform::InputDecoder decoder_;
  std::vector<vantwin::platform::Key> queued_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vantwin::platform::machine().use_display(&display);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  display.clear();
  vantwin::platform::Console& console = vantwin::platform::console();
  console.reset();
  console.set_background(1);
  console.clear();
  console.locate(20, 14);
  const auto memory = display.segment(vantwin::platform::colour_segment);
  static std::array<std::uint8_t, 16384> before;
  std::memcpy(before.data(), memory.data(), before.size());
  Bytes keys(data, size);
  std::size_t length = 0;
  try {
    length = vantwin::platform::line_input(console, keys, " DATE FOR THIS REVISION ").size();
  } catch (const vantwin::platform::Error& e) {
    if (e.number() != 62) std::abort();
  }
  display.check();
  if (length > 255) std::abort();
  // Rows 20 to 23 hold the prompt and at most 255 characters of echo.
  constexpr std::size_t row_bytes = 160;
  if (std::memcmp(before.data(), memory.data(), 19 * row_bytes) != 0 ||
      std::memcmp(&before[23 * row_bytes], &memory[23 * row_bytes], before.size() - 23 * row_bytes) != 0)
    std::abort();
  return 0;
}
