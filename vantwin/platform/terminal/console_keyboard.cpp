// SPDX-License-Identifier: MIT
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <vantwin/platform/terminal/console_keyboard.hpp>
#include <vantwin/platform/terminal/keyboard_guardian.hpp>
#include <vantwin/platform/terminal/tty.hpp>

namespace vantwin::platform::console_keyboard {
namespace {

// Read by the signal handlers: the console, its mode as found, the
// guardian's end, and whether the keyboard is ours now.
volatile std::sig_atomic_t console = -1, saved_mode = K_XLATE, guard_end = -1, taken = 0;
// Set when the keyboard is taken again: what was held meanwhile was let go
// unseen.
volatile std::sig_atomic_t retaken = 0;
std::unique_ptr<ConsoleKeys> keys;
std::unique_ptr<KeyCodeInput> input;

// The console's own keymap for the keys that type characters, so that
// another layout types its characters; the US one where it cannot be read.
Keymap kernel_keymap(int fd) {
  Keymap map = us_keymap();
  constexpr unsigned char tables[] = {0, 1 << KG_SHIFT, 1 << KG_ALTGR};
  for (std::size_t code = 1; code < map.size(); ++code) {
    if (us_keymap()[code].plain == 0) continue;  // not a character key
    std::uint8_t found[3] = {};
    bool letter = false;
    for (std::size_t t = 0; t < 3; ++t) {
      kbentry entry{tables[t], static_cast<unsigned char>(code), 0};
      if (::ioctl(fd, KDGKBENT, &entry) != 0) return us_keymap();
      found[t] = keymap_character(entry.kb_value);
      if (t == 0) letter = KTYP(entry.kb_value) == KT_LETTER;
    }
    map[code] = {found[0], found[1], found[2], letter};
  }
  return map;
}

std::optional<LockState> lights(int fd) {
  char flags = 0;
  if (::ioctl(fd, KDGKBLED, &flags) != 0) return std::nullopt;
  return LockState{(flags & LED_CAP) != 0, (flags & LED_NUM) != 0};
}

// The console's own lock state follows ours, so that its lights show it
// and it is the same when the program ends.
void show_lights(LockState locks) {
  char flags = 0;
  if (::ioctl(console, KDGKBLED, &flags) != 0) return;
  flags = static_cast<char>((flags & ~(LED_CAP | LED_NUM)) | (locks.caps ? LED_CAP : 0) | (locks.num ? LED_NUM : 0));
  ::ioctl(console, KDSKBLED, static_cast<unsigned long>(static_cast<unsigned char>(flags)));
}

// The two steps the tty runs with its own mode changes; async-signal-safe.
void give_back() {
  if (taken == 0) return;
  // Where it cannot (the console hung up), the guardian still can.
  if (::ioctl(console, KDSKBMODE, static_cast<int>(saved_mode)) == 0) guardian::tell(guard_end, guardian::given_back);
  ::tcflush(console, TCIFLUSH);  // key codes still queued are nobody's bytes
  taken = 0;
}

bool take_now() {
  if (taken != 0) return true;
  if (!guardian::tell(guard_end, guardian::armed)) return false;
  taken = 1;
  retaken = 1;
  if (::ioctl(console, KDSKBMODE, K_MEDIUMRAW) != 0) {
    guardian::tell(guard_end, guardian::given_back);  // the mode is as it was
    taken = 0;
    return false;
  }
  ::tcflush(console, TCIFLUSH);  // bytes typed before are no key codes
  termios mode{};
  if (::tcgetattr(console, &mode) == 0) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | IUCLC | PARMRK | INPCK);
    ::tcsetattr(console, TCSANOW, &mode);
  }
  return true;
}

void take() { take_now(); }

// The controls the terminal's mode makes signals of, as the keyboard's
// bytes would have made them: to the program's job.
ConsoleKeys::SignalKeys signal_keys(int fd) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0 || (mode.c_lflag & ISIG) == 0) return {};
  return {mode.c_cc[VINTR], mode.c_cc[VQUIT], mode.c_cc[VSUSP]};
}

void to_the_job(int sig) { ::kill(0, sig); }

Reading bytes(std::string why) { return {nullptr, "the bytes the console sends (" + std::move(why) + ")"}; }

}  // namespace

Reading enter(int fd) {
  const char* chosen = std::getenv("VANTWIN_CONSOLE_KEYS");
  char type = 0;
  int mode = 0;
  if (::ioctl(fd, KDGKBTYPE, &type) != 0 || ::ioctl(fd, KDGKBMODE, &mode) != 0) return {nullptr, ""};
  if (chosen != nullptr && std::string_view(chosen) == "bytes") return bytes("VANTWIN_CONSOLE_KEYS=bytes");
  if (keys == nullptr) {
    if (mode != K_XLATE && mode != K_UNICODE)
      return bytes("its keyboard is in mode " + std::to_string(mode) + ", another program's");
    const int end = guardian::start(fd, mode);
    if (end < 0) return bytes("no guardian could be started to give its keyboard back");
    console = fd;
    saved_mode = mode;
    guard_end = end;
    keys = std::make_unique<ConsoleKeys>(kernel_keymap(fd), lights(fd).value_or(LockState{}), show_lights);
    keys->send_signals(signal_keys(fd), to_the_job);
    keys->forget_held_when(&retaken);
    input = std::make_unique<KeyCodeInput>(*keys);
  }
  // Switched with the terminal's mode before it is taken, so that a stop
  // the moment it is gives it back too.
  tty::also_switch(give_back, take);
  if (!take_now()) return bytes("its keyboard's mode cannot be set, or the guardian is gone");
  return {input.get(), "the console's key codes (medium-raw mode), its own mode kept by a guardian process"};
}

}  // namespace vantwin::platform::console_keyboard
