// SPDX-License-Identifier: MIT
#include <charconv>
#include <string>
#include <vector>

#include <vantwin/platform/terminal/key_table.hpp>

namespace vantwin::platform {
namespace {

using enum PcKey;
constexpr std::uint8_t shift = modifier::shift, ctrl = modifier::ctrl;
constexpr KeyDialect common = KeyDialect::common, linux_console = KeyDialect::linux_console;

// From the terminfo entries of xterm, rxvt-unicode, linux, vt220, tmux and
// screen (kcuu1, kf1, kLFT5, ...), and measured in tmux 3.3a and GNU
// screen 4.9 (send-keys) and in xterm 379 and rxvt-unicode 9.30 (xdotool
// under Xvfb). Where terminals disagree the common row holds what most
// send: ESC [ 1 ~ and ESC [ 4 ~ are Home and End (the Linux console, tmux,
// GNU screen) rather than VT220's Find and Select; ESC [ 23 ~ and 24 ~ are
// F11 and F12, which rxvt-unicode also sends for Shift-F1 and Shift-F2.
// clang-format off
constexpr KeyRow key_rows[] = {
    // Cursor keys: normal mode (CSI), application mode (SS3), xterm's
    // modified forms canonical too; rxvt's Shift (CSI a) and Ctrl (SS3 a).
    {"[A", up, 0, common},    {"OA", up, 0, common},    {"[a", up, shift, common},    {"Oa", up, ctrl, common},
    {"[B", down, 0, common},  {"OB", down, 0, common},  {"[b", down, shift, common},  {"Ob", down, ctrl, common},
    {"[C", right, 0, common}, {"OC", right, 0, common}, {"[c", right, shift, common}, {"Oc", right, ctrl, common},
    {"[D", left, 0, common},  {"OD", left, 0, common},  {"[d", left, shift, common},  {"Od", left, ctrl, common},
    {"[H", home, 0, common},  {"OH", home, 0, common},  {"[F", end, 0, common},       {"OF", end, 0, common},
    // Keypad 5 as a cursor key: xterm (CSI E, SS3 E), the Linux console (CSI G).
    {"[E", centre, 0, common}, {"OE", centre, 0, common}, {"[G", centre, 0, common},
    // The editing block, VT220 style; rxvt's Home and End.
    {"[1~", home, 0, common},     {"[2~", insert, 0, common},    {"[3~", del, 0, common},
    {"[4~", end, 0, common},      {"[5~", page_up, 0, common},   {"[6~", page_down, 0, common},
    {"[7~", home, 0, common},     {"[8~", end, 0, common},
    // F1-F4: VT220 and xterm (SS3 P; modified CSI 1;2P), rxvt (CSI 11~),
    // the Linux console (CSI [ A, and F5).
    {"OP", f1, 0, common},   {"OQ", f2, 0, common},   {"OR", f3, 0, common},   {"OS", f4, 0, common},
    {"[P", f1, 0, common},   {"[Q", f2, 0, common},   {"[R", f3, 0, common},   {"[S", f4, 0, common},
    {"[11~", f1, 0, common}, {"[12~", f2, 0, common}, {"[13~", f3, 0, common}, {"[14~", f4, 0, common},
    {"[[A", f1, 0, common},  {"[[B", f2, 0, common},  {"[[C", f3, 0, common},  {"[[D", f4, 0, common},
    {"[[E", f5, 0, common},
    {"[15~", f5, 0, common}, {"[17~", f6, 0, common},  {"[18~", f7, 0, common},  {"[19~", f8, 0, common},
    {"[20~", f9, 0, common}, {"[21~", f10, 0, common}, {"[23~", f11, 0, common}, {"[24~", f12, 0, common},
    // VT220's F13-F20 (Help and Do among them), which rxvt-unicode sends for
    // Shift-F3 to Shift-F10.
    {"[25~", f3, shift, common}, {"[26~", f4, shift, common}, {"[28~", f5, shift, common},
    {"[29~", f6, shift, common}, {"[31~", f7, shift, common}, {"[32~", f8, shift, common},
    {"[33~", f9, shift, common}, {"[34~", f10, shift, common},
    // The Linux console's default keymap: F13-F20 are Shift-F1 to Shift-F8.
    // (Its Shift-Tab, ESC Tab, stays Esc and Tab: Alt-Tab to INKEY.)
    {"[25~", f1, shift, linux_console}, {"[26~", f2, shift, linux_console}, {"[28~", f3, shift, linux_console},
    {"[29~", f4, shift, linux_console}, {"[31~", f5, shift, linux_console}, {"[32~", f6, shift, linux_console},
    {"[33~", f7, shift, linux_console}, {"[34~", f8, shift, linux_console},
    // Shift-Tab (back-tab).
    {"[Z", tab, shift, common},
    // The keypad in application mode (DECKPAM, which a program may leave
    // set): the VT100's digits SS3 p-y, '.' SS3 n, Enter and the operators,
    // as the PC's keypad with NumLock gives them (rxvt's centre key, kb2,
    // is SS3 u: 5 here too).
    {"Op", keypad_0, 0, common}, {"Oq", keypad_1, 0, common}, {"Or", keypad_2, 0, common},
    {"Os", keypad_3, 0, common}, {"Ot", keypad_4, 0, common}, {"Ou", keypad_5, 0, common},
    {"Ov", keypad_6, 0, common}, {"Ow", keypad_7, 0, common}, {"Ox", keypad_8, 0, common},
    {"Oy", keypad_9, 0, common}, {"On", keypad_dot, 0, common},
    {"OM", keypad_enter, 0, common}, {"Oo", keypad_slash, 0, common}, {"Oj", keypad_star, 0, common},
    {"Om", keypad_minus, 0, common}, {"Ok", keypad_plus, 0, common},
};
// clang-format on

// rxvt-unicode's modified editing and function keys: ESC [ 2 $ is
// Shift-Ins, ESC [ 2 ^ Ctrl-Ins, ESC [ 2 @ Ctrl-Shift-Ins.
struct Suffix {
  char final;
  std::uint8_t mods;
};
constexpr Suffix suffixes[] = {{'~', 0}, {'$', shift}, {'^', ctrl}, {'@', ctrl | shift}};

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8 (as Alt).
std::optional<std::uint8_t> xterm_modifiers(int parameter) {
  if (parameter < 1 || parameter > 16) return std::nullopt;
  const int bits = parameter - 1;
  return static_cast<std::uint8_t>((bits & 7) | ((bits & 8) != 0 ? modifier::alt : 0));
}

// The numbers of a parameter string ("1;5"); an empty one counts as 1.
std::optional<std::vector<int>> numbers(std::string_view params) {
  std::vector<int> out;
  if (params.empty()) return out;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    int n = 1;
    if (end > start) {
      const auto [at, error] = std::from_chars(params.data() + start, params.data() + end, n);
      if (error != std::errc{} || at != params.data() + end) return std::nullopt;
    }
    out.push_back(n);
    if (end == params.size()) return out;
    start = end + 1;
  }
}

std::optional<TableKey> with_mods(std::optional<TableKey> found, std::uint8_t mods) {
  if (found) found->mods = static_cast<std::uint8_t>(found->mods | mods);
  return found;
}

// CSI n ~ (and rxvt's suffixes), with xterm's modifier as a second number.
std::optional<TableKey> numbered_key(std::string_view intro, const std::vector<int>& n, std::uint8_t suffix_mods,
                                     KeyDialect dialect) {
  if (n.empty() || n.size() > 2) return std::nullopt;
  const auto mods = n.size() == 2 ? xterm_modifiers(n[1]) : std::optional<std::uint8_t>(0);
  if (!mods) return std::nullopt;
  const std::string canonical = std::string(intro) + std::to_string(n[0]) + "~";
  return with_mods(table_key(canonical, dialect), static_cast<std::uint8_t>(*mods | suffix_mods));
}

// CSI A, CSI 1;5A, SS3 5P: the modifier as the second number after a 1,
// or as the only one.
std::optional<TableKey> lettered_key(std::string_view intro, const std::vector<int>& n, char final,
                                     KeyDialect dialect) {
  std::optional<std::uint8_t> mods = 0;
  if (n.size() == 1) mods = xterm_modifiers(n[0]);
  if (n.size() == 2) mods = n[0] == 1 ? xterm_modifiers(n[1]) : std::nullopt;
  if (n.size() > 2 || !mods) return std::nullopt;
  return with_mods(table_key(std::string(intro) + final, dialect), *mods);
}

}  // namespace

std::optional<TableKey> table_key(std::string_view canonical, KeyDialect dialect) {
  const KeyRow* common_row = nullptr;
  for (const KeyRow& row : key_rows) {
    if (row.sequence != canonical) continue;
    if (row.dialect == dialect) return TableKey{row.key, row.mods};
    if (row.dialect == KeyDialect::common) common_row = &row;
  }
  if (common_row == nullptr) return std::nullopt;
  return TableKey{common_row->key, common_row->mods};
}

std::optional<TableKey> sequence_key(std::string_view sequence, KeyDialect dialect) {
  if (sequence.size() < 2) return table_key(sequence, dialect);
  const std::string_view intro = sequence.starts_with("[[") ? sequence.substr(0, 2) : sequence.substr(0, 1);
  if (intro != "[" && intro != "O" && intro != "[[") return std::nullopt;
  const char final = sequence.back();
  const auto n = numbers(sequence.substr(intro.size(), sequence.size() - intro.size() - 1));
  if (!n) return std::nullopt;  // private parameters (<, ?, >): a report, not a key
  for (const Suffix& s : suffixes)
    if (final == s.final) return intro == "[" ? numbered_key(intro, *n, s.mods, dialect) : std::nullopt;
  return lettered_key(intro, *n, final, dialect);
}

KeyDialect dialect_of(std::string_view kf1) {
  return kf1 == "\x1b[[A" ? KeyDialect::linux_console : KeyDialect::common;
}

}  // namespace vantwin::platform
