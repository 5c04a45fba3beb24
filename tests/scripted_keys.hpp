// SPDX-License-Identifier: MIT
#pragma once
// Keys for the line input from a byte script, as the terminal would decode
// them; '~' stands for "nothing more within the Esc timeout".
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

namespace testing_support {

// Keys as the line input acts on them: an Esc a key carries comes first as
// the Esc key; the keypad's keys as the characters (or Enter) they give;
// keys with modifiers, controls and the other PC keys edit nothing and are
// left out.
inline std::vector<vantwin::platform::Key> as_line_input_takes(const std::vector<vantwin::platform::Key>& keys) {
  using vantwin::platform::Key;
  using vantwin::platform::KeyKind;
  std::vector<Key> out;
  for (Key key : keys) {
    if (key.escaped) out.push_back(Key{KeyKind::escape});
    if (key.mods != 0 || key.kind == KeyKind::control) continue;
    if (key.kind == KeyKind::special) {
      const std::string given = vantwin::platform::inkey_for(key);
      if (given == "\r") out.push_back(Key{KeyKind::enter});
      if (given.size() == 1 && given != "\r")
        out.push_back(Key{KeyKind::character, static_cast<std::uint8_t>(given[0])});
      continue;
    }
    out.push_back(Key{key.kind, key.code});
  }
  return out;
}

class ScriptedKeys final : public vantwin::platform::KeySource {
 public:
  explicit ScriptedKeys(const std::string& bytes, std::function<void()> on_first_wait = {})
      : on_first_wait_(std::move(on_first_wait)) {
    vantwin::platform::InputDecoder decoder;
    for (char b : bytes) {
      if (b != '~') {
        for (vantwin::platform::Key key : decoder.feed(static_cast<std::uint8_t>(b)).keys()) keys_.push_back(key);
      } else {
        for (vantwin::platform::Key key : decoder.timeout().keys()) keys_.push_back(key);
      }
    }
    for (vantwin::platform::Key key : decoder.timeout().keys()) keys_.push_back(key);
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
