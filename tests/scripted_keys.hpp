// SPDX-License-Identifier: MIT
#pragma once
// Keys for the line input from a byte script, as the terminal would decode
// them; '~' stands for "nothing more within the Esc timeout".
#include <deque>
#include <functional>
#include <string>

#include <vantwin/platform/terminal/keyboard.hpp>

namespace testing_support {

class ScriptedKeys final : public vantwin::platform::KeySource {
 public:
  explicit ScriptedKeys(const std::string& bytes, std::function<void()> on_first_wait = {})
      : on_first_wait_(std::move(on_first_wait)) {
    vantwin::platform::KeyDecoder decoder;
    for (char b : bytes) {
      if (b != '~') {
        for (vantwin::platform::Key key : decoder.feed(static_cast<std::uint8_t>(b))) keys_.push_back(key);
      } else if (auto key = decoder.timeout()) {
        keys_.push_back(*key);
      }
    }
    if (auto key = decoder.timeout()) keys_.push_back(*key);
  }
  std::optional<vantwin::platform::Key> next_key() override {
    if (on_first_wait_) {
      on_first_wait_();
      on_first_wait_ = nullptr;
    }
    if (keys_.empty()) return std::nullopt;
    vantwin::platform::Key k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<vantwin::platform::Key> keys_;
  std::function<void()> on_first_wait_;
};

}  // namespace testing_support
