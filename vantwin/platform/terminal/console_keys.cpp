// SPDX-License-Identifier: MIT
#include <algorithm>
#include <iterator>
#include <string_view>

#include <vantwin/platform/machine/cp437.hpp>
#include <vantwin/platform/terminal/console_keys.hpp>

namespace vantwin::platform {
namespace {

// What a key code is: a key typing a character (the keymap's), a PC key, a
// keypad key (a digit with NumLock, else a PC key), a modifier or a lock.
enum class Role : std::uint8_t { none, character, pc, keypad, modifier, caps_lock, num_lock };

// The modifier keys, a bit each, so that releasing one of two held keeps
// the other's modifier.
enum : unsigned { left_shift = 1, right_shift = 2, left_ctrl = 4, right_ctrl = 8, left_alt = 16, right_alt = 32 };

struct Row {
  Role role = Role::none;
  PcKey key = PcKey::up;  // pc, keypad
  char digit = 0;         // keypad, with NumLock
  unsigned bit = 0;       // modifier
};

struct CodeRow {
  std::uint8_t code;
  Row row;
};

constexpr Row pc(PcKey key) { return {Role::pc, key}; }
constexpr Row pad(PcKey key, char digit) { return {Role::keypad, key, digit}; }
constexpr Row mod(unsigned bit) { return {Role::modifier, PcKey::up, 0, bit}; }

// The codes the kernel gives the PC keyboard's keys (its scan codes, with
// the enhanced keyboard's extra keys moved above 95). Codes not here
// (SysRq, Pause, the Windows keys, ScrollLock) give no key.
// clang-format off
constexpr CodeRow code_rows[] = {
    {1, pc(PcKey::escape)}, {14, pc(PcKey::backspace)}, {15, pc(PcKey::tab)}, {28, pc(PcKey::enter)},
    {29, mod(left_ctrl)}, {42, mod(left_shift)}, {54, mod(right_shift)}, {56, mod(left_alt)},
    {97, mod(right_ctrl)}, {100, mod(right_alt)},
    {58, {Role::caps_lock}}, {69, {Role::num_lock}},
    {59, pc(PcKey::f1)}, {60, pc(PcKey::f2)}, {61, pc(PcKey::f3)}, {62, pc(PcKey::f4)}, {63, pc(PcKey::f5)},
    {64, pc(PcKey::f6)}, {65, pc(PcKey::f7)}, {66, pc(PcKey::f8)}, {67, pc(PcKey::f9)}, {68, pc(PcKey::f10)},
    {87, pc(PcKey::f11)}, {88, pc(PcKey::f12)},
    {55, pc(PcKey::keypad_star)}, {74, pc(PcKey::keypad_minus)}, {78, pc(PcKey::keypad_plus)},
    {96, pc(PcKey::keypad_enter)}, {98, pc(PcKey::keypad_slash)},
    {71, pad(PcKey::home, '7')}, {72, pad(PcKey::up, '8')}, {73, pad(PcKey::page_up, '9')},
    {75, pad(PcKey::left, '4')}, {76, pad(PcKey::centre, '5')}, {77, pad(PcKey::right, '6')},
    {79, pad(PcKey::end, '1')}, {80, pad(PcKey::down, '2')}, {81, pad(PcKey::page_down, '3')},
    {82, pad(PcKey::insert, '0')}, {83, pad(PcKey::del, '.')},
    {102, pc(PcKey::home)}, {103, pc(PcKey::up)}, {104, pc(PcKey::page_up)}, {105, pc(PcKey::left)},
    {106, pc(PcKey::right)}, {107, pc(PcKey::end)}, {108, pc(PcKey::down)}, {109, pc(PcKey::page_down)},
    {110, pc(PcKey::insert)}, {111, pc(PcKey::del)},
};

// The main block on a US keyboard: from `first` on, a key each, unshifted
// and shifted.
struct UsRun {
  std::uint8_t first;
  std::string_view plain, shifted;
};
constexpr UsRun us_runs[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {57, " ", " "},
    {86, "<", ">"},  // the 102nd key, between Shift and Z
};
// clang-format on

constexpr std::array<Row, 128> make_rows() {
  std::array<Row, 128> rows{};
  for (const CodeRow& r : code_rows) rows[r.code] = r.row;
  for (const UsRun& run : us_runs)
    for (std::size_t i = 0; i < run.plain.size(); ++i) rows[run.first + i] = Row{Role::character};
  return rows;
}
constexpr std::array<Row, 128> rows = make_rows();

Keymap make_us_keymap() {
  Keymap map{};
  for (const UsRun& run : us_runs)
    for (std::size_t i = 0; i < run.plain.size(); ++i) {
      const auto plain = static_cast<std::uint8_t>(run.plain[i]);
      map[run.first + i] = {plain, static_cast<std::uint8_t>(run.shifted[i]), 0, plain >= 'a' && plain <= 'z'};
    }
  return map;
}

// Ctrl with the keys of the main block that have a control on the PC: the
// letters (as the layout has them), and by position [ \ ] 6 - and 2
// (Ctrl-2 is NUL, the one with an extended code). Controls the line input
// edits with come as those keys, as their bytes do from a terminal.
std::optional<Key> control_key(std::uint8_t layout, std::uint8_t position) {
  std::uint8_t code = 0;
  if (layout >= 'a' && layout <= 'z') {
    code = static_cast<std::uint8_t>(layout - 'a' + 1);
  } else {
    constexpr struct {
      char position;
      std::uint8_t code;
    } controls[] = {{'[', 27}, {'\\', 28}, {']', 29}, {'6', 30}, {'-', 31}, {'2', 0}};
    const auto* found = std::find_if(std::begin(controls), std::end(controls),
                                     [&](const auto& c) { return static_cast<std::uint8_t>(c.position) == position; });
    if (found == std::end(controls)) return std::nullopt;
    code = found->code;
  }
  switch (code) {
    case 8: return Key{KeyKind::backspace};
    case 10:
    case 13: return Key{KeyKind::enter};
    case 27: return Key{KeyKind::escape};
    default: return Key{KeyKind::control, code};
  }
}

// A PC key as the terminal decoder gives it: the line input's four editing
// keys and Tab as such, the keypad's operators plain as their characters.
Key pc_key(PcKey key, std::uint8_t mods) {
  const bool ctrl_or_alt = (mods & (modifier::ctrl | modifier::alt)) != 0;
  switch (key) {
    case PcKey::enter: return {KeyKind::enter, 0, mods};
    case PcKey::backspace: return {KeyKind::backspace, 0, mods};
    case PcKey::escape: return {KeyKind::escape, 0, mods};
    case PcKey::left: return {KeyKind::left, 0, mods};
    case PcKey::tab:
      if (mods == 0) return {KeyKind::control, 9};
      break;
    case PcKey::keypad_enter:
      if (mods == 0) return {KeyKind::enter};
      break;
    case PcKey::keypad_slash:
    case PcKey::keypad_star:
    case PcKey::keypad_minus:
    case PcKey::keypad_plus:
      if (!ctrl_or_alt) {
        constexpr std::string_view operators = "/*-+";
        return {KeyKind::character,
                static_cast<std::uint8_t>(
                    operators[static_cast<std::size_t>(key) - static_cast<std::size_t>(PcKey::keypad_slash)])};
      }
      break;
    default: break;
  }
  return {KeyKind::special, static_cast<std::uint8_t>(key), mods};
}

}  // namespace

std::uint8_t keymap_character(unsigned entry) {
  constexpr unsigned latin = 0, letter = 11, unicode = 0xF0;  // KT_LATIN, KT_LETTER, beyond the types
  const unsigned type = entry >> 8;
  char32_t ch = 0;
  if (type == latin || type == letter)
    ch = entry & 0xFF;
  else if (type >= unicode)
    ch = entry ^ 0xF000;
  if (ch < 0x20 || ch == 0x7F) return 0;
  return unicode_to_cp437(ch).value_or(0);
}

const Keymap& us_keymap() {
  static const Keymap map = make_us_keymap();
  return map;
}

ConsoleKeys::ConsoleKeys(const Keymap& keymap, LockState locks, std::function<void(LockState)> lights)
    : keymap_(keymap), locks_(locks), lights_(std::move(lights)) {}

std::uint8_t ConsoleKeys::mods() const {
  unsigned m = 0;
  if (held(left_shift | right_shift)) m |= modifier::shift;
  if (held(left_ctrl | right_ctrl)) m |= modifier::ctrl;
  if (held(left_alt | right_alt)) m |= modifier::alt;
  return static_cast<std::uint8_t>(m);
}

void ConsoleKeys::send_signals(SignalKeys keys, void (*send)(int)) {
  signal_keys_ = keys;
  send_ = send;
}

std::optional<Key> ConsoleKeys::signalled(std::optional<Key> key) {
  if (send_ == nullptr || !key || key->kind != KeyKind::control || key->code == 0) return key;
  const struct {
    std::uint8_t code;
    int sig;
  } signals[] = {{signal_keys_.interrupt, SIGINT}, {signal_keys_.quit, SIGQUIT}, {signal_keys_.suspend, SIGTSTP}};
  for (const auto& s : signals)
    if (s.code == key->code) {
      send_(s.sig);
      return std::nullopt;
    }
  return key;
}

std::optional<Key> ConsoleKeys::feed(std::uint8_t byte) {
  if (forget_flag_ != nullptr && *forget_flag_ != 0) {
    *forget_flag_ = 0;
    down_ = 0;
    alt_number_ = -1;
    extended_left_ = 0;
  }
  // Codes above 127 come as three bytes (0 or 128, then two with the top
  // bit set); no PC key has one.
  if (extended_left_ > 0) {
    --extended_left_;
    return std::nullopt;
  }
  const auto code = static_cast<std::uint8_t>(byte & 0x7F);
  if (code == 0) {
    extended_left_ = 2;
    return std::nullopt;
  }
  return (byte & 0x80) != 0 ? release(code) : signalled(press(code));
}

std::optional<Key> ConsoleKeys::release(std::uint8_t code) {
  const Row& row = rows[code];
  if (row.role != Role::modifier) return std::nullopt;
  down_ &= ~row.bit;
  // Alt let go after keypad digits: the character of that code, as the
  // BIOS gives it.
  if (!held(left_alt | right_alt) && alt_number_ >= 0) {
    const auto number = static_cast<std::uint8_t>(alt_number_);
    alt_number_ = -1;
    if (number != 0) return Key{KeyKind::character, number};
  }
  return std::nullopt;
}

std::optional<Key> ConsoleKeys::press(std::uint8_t code) {
  const Row& row = rows[code];
  const std::uint8_t m = mods();
  switch (row.role) {
    case Role::none: return std::nullopt;
    case Role::modifier: down_ |= row.bit; return std::nullopt;
    case Role::caps_lock:
    case Role::num_lock:
      (row.role == Role::caps_lock ? locks_.caps : locks_.num) ^= true;
      if (lights_) lights_(locks_);
      return std::nullopt;
    case Role::pc: return pc_key(row.key, m);
    case Role::keypad: {
      if ((m & modifier::alt) != 0 && (m & modifier::ctrl) == 0) {
        if (row.digit >= '0' && row.digit <= '9') alt_number_ = (std::max(alt_number_, 0) * 10 + row.digit - '0') % 256;
        return std::nullopt;
      }
      // Shift turns NumLock round for the keypad, as on the PC; Ctrl takes
      // the cursor keys.
      const bool digits = (m & modifier::ctrl) == 0 && locks_.num != ((m & modifier::shift) != 0);
      if (digits) return Key{KeyKind::character, static_cast<std::uint8_t>(row.digit)};
      return pc_key(row.key, m);
    }
    case Role::character: break;
  }
  const KeymapEntry& entry = keymap_[code];
  const std::uint8_t position = us_keymap()[code].plain;
  // AltGr types the layout's third character; where the layout has none,
  // right Alt is Alt.
  if (held(right_alt) && entry.altgr != 0) return Key{KeyKind::character, entry.altgr};
  // Alt gives the code of the key's place, whatever the layout prints on it.
  if ((m & modifier::alt) != 0) return Key{KeyKind::character, position, m};
  if ((m & modifier::ctrl) != 0)
    if (auto key = control_key(entry.plain, position)) return key;
  const bool shifted = ((m & modifier::shift) != 0) != (entry.letter && locks_.caps);
  const std::uint8_t c = shifted ? entry.shift : entry.plain;
  if (c == 0) return std::nullopt;
  return Key{KeyKind::character, c};
}

}  // namespace vantwin::platform
