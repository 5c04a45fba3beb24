// SPDX-License-Identifier: MIT
#pragma once
// The console's key codes with the terminal's answers among them: the
// answers still come as bytes, each beginning with ESC. What begins with
// ESC goes through the terminal's decoder, which takes the answers in; what
// it finds to be a key (ESC is also the code of ] pressed), and every
// other byte, is a key code. A sequence the decoder consumes as neither
// (an answer come too late) is dropped, so that its bytes press no keys.
#include <cstdint>
#include <string>

#include <vantwin/platform/terminal/console_keys.hpp>
#include <vantwin/platform/terminal/input_decoder.hpp>

namespace vantwin::platform {

class KeyCodeInput {
 public:
  explicit KeyCodeInput(ConsoleKeys& keys) : keys_(keys) {}

  // One byte; the events it completes (answers, keys), as the decoder's.
  InputEvents feed(InputDecoder& decoder, std::uint8_t byte);
  // Nothing followed within the wait.
  InputEvents timeout(InputDecoder& decoder);

 private:
  InputEvents settle(InputDecoder& decoder, const InputEvents& decoded);

  ConsoleKeys& keys_;
  std::string held_;  // fed to the decoder, not yet known to be key codes
};

}  // namespace vantwin::platform
