// SPDX-License-Identifier: MIT
#include <vantwin/platform/runtime/keys.hpp>

namespace vantwin::platform {

KeySource::~KeySource() = default;

namespace {

KeySource* current_keyboard = nullptr;

// No keys at all until the program's terminal (or a test) provides some.
class NoKeys final : public KeySource {
 public:
  std::optional<Key> next_key() override { return std::nullopt; }
};

}  // namespace

KeySource& keyboard() {
  static NoKeys none;
  return current_keyboard != nullptr ? *current_keyboard : none;
}

void use_keyboard(KeySource* source) { current_keyboard = source; }

}  // namespace vantwin::platform
