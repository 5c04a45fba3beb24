// SPDX-License-Identifier: MIT
#include <algorithm>

#include <vantwin/platform/terminal/key_code_input.hpp>

namespace vantwin::platform {
namespace {

constexpr std::uint8_t esc = 0x1B;

bool has(const InputEvents& events, InputEvent::Type type) {
  return std::any_of(events.begin(), events.end(), [type](const InputEvent& e) { return e.type == type; });
}

}  // namespace

InputEvents KeyCodeInput::feed(InputDecoder& decoder, std::uint8_t byte) {
  if (held_.empty() && byte != esc) {
    InputEvents events;
    if (auto key = keys_.feed(byte)) events.push(InputEvent{InputEvent::Type::key, *key});
    return events;
  }
  held_ += static_cast<char>(byte);
  return settle(decoder, decoder.feed(byte));
}

InputEvents KeyCodeInput::timeout(InputDecoder& decoder) {
  if (held_.empty()) return decoder.timeout();
  return settle(decoder, decoder.timeout());
}

// Once the decoder holds nothing more: an answer's bytes were its own; a
// key's were key codes; a sequence that was neither is dropped.
InputEvents KeyCodeInput::settle(InputDecoder& decoder, const InputEvents& decoded) {
  InputEvents events;
  for (const InputEvent& e : decoded)
    if (e.type == InputEvent::Type::answer) events.push(e);
  if (decoder.pending() != InputDecoder::Pending::none) return events;
  if (!has(decoded, InputEvent::Type::answer) && has(decoded, InputEvent::Type::key))
    for (char b : held_)
      if (auto key = keys_.feed(static_cast<std::uint8_t>(b))) events.push(InputEvent{InputEvent::Type::key, *key});
  held_.clear();
  return events;
}

}  // namespace vantwin::platform
