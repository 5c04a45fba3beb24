// SPDX-License-Identifier: MIT
#include <vantwin/platform/inkey/inkey.hpp>
#include <vantwin/platform/machine/machine.hpp>

namespace vantwin::platform {
namespace {

// A source that cannot wait has its keys at hand (a test's script): the
// next one is the one typed, none at its end.
std::optional<Key> key_within(std::chrono::milliseconds wait) {
  KeySource& keys = keyboard();
  if (auto* waiting = dynamic_cast<WaitingKeySource*>(&keys)) return waiting->next_key_within(wait);
  return keys.next_key();
}

// A source that cannot wait has ended when it has no key.
bool input_ended() {
  const auto* waiting = dynamic_cast<const WaitingKeySource*>(&keyboard());
  return waiting == nullptr || waiting->ended();
}

}  // namespace

std::string INKEY() { return wait_key(std::chrono::milliseconds(0)).value_or(std::string()); }

std::optional<std::string> wait_key(std::chrono::milliseconds wait) {
  if (const auto key = key_within(wait)) return inkey_for(*key);
  if (input_ended()) return std::nullopt;
  return std::string();
}

void pass_time(std::chrono::milliseconds wait) {
  if (auto* waiting = dynamic_cast<WaitingKeySource*>(&keyboard())) waiting->pass(wait);
}

bool terminal_resized() {
  auto* waiting = dynamic_cast<WaitingKeySource*>(&keyboard());
  return waiting != nullptr && waiting->take_resize();
}

}  // namespace vantwin::platform
