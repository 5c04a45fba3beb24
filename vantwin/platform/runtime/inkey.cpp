// SPDX-License-Identifier: MIT
#include <vantwin/platform/runtime/inkey.hpp>
#include <vantwin/platform/runtime/machine.hpp>

namespace vantwin::platform {
namespace {

// A source that cannot wait has its keys at hand (a test's script): the
// next one is the one typed, none at its end.
std::optional<Key> key_within(std::chrono::milliseconds wait) {
  KeySource& keys = keyboard();
  if (auto* waiting = dynamic_cast<WaitingKeySource*>(&keys)) return waiting->next_key_within(wait);
  return keys.next_key();
}

}  // namespace

std::string INKEY() { return wait_key(std::chrono::milliseconds(0)); }

std::string wait_key(std::chrono::milliseconds wait) {
  const auto key = key_within(wait);
  return key ? inkey_for(*key) : std::string();
}

bool terminal_resized() {
  auto* waiting = dynamic_cast<WaitingKeySource*>(&keyboard());
  return waiting != nullptr && waiting->take_resize();
}

}  // namespace vantwin::platform
