// SPDX-License-Identifier: MIT
#include <charconv>

#include <vantwin/platform/terminal/capability_source.hpp>

namespace vantwin::platform {
namespace {

bool set_capability(CapabilitySource& s, std::string_view name, std::string_view value) {
  for (const StringCapability& c : string_capabilities)
    if (name == c.name) return (s.*c.member = std::string(value)), true;
  for (const FlagCapability& c : flag_capabilities)
    if (name == c.name) return (s.*c.member = true), true;
  for (const NumberCapability& c : number_capabilities)
    if (name == c.name)
      return std::from_chars(value.data(), value.data() + value.size(), s.*c.member).ec == std::errc{};
  return false;
}

// The core: what every emulator measured takes (xterm 379, rxvt-unicode
// 9.30, mlterm 3.9, st 0.9, kitty, alacritty, konsole, the VTE terminals,
// qterminal, foot, tmux 3.3a, GNU screen 4.9), DEC line drawing included.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> core[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"home", "\x1b[H"}, {"hpa", "\x1b[%i%p1%dG"},
    {"cuf", "\x1b[%p1%dC"}, {"cub", "\x1b[%p1%dD"}, {"cuf1", "\x1b[C"}, {"cr", "\r"}, {"cud1", "\n"},
    {"cub1", "\b"}, {"clear", "\x1b[H\x1b[2J"}, {"sgr0", "\x1b[0m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m"}, {"setab", "\x1b[4%p1%dm"}, {"colors", "16"},
    {"civis", "\x1b[?25l"}, {"cnorm", "\x1b[?25h"},
    {"smacs", "\x1b(0"}, {"rmacs", "\x1b(B"}, {"acsc", "jjkkllmmnnqqttuuvvwwxx"}, {"u7", "\x1b[6n"},
    {"bel", "\a"},
};
// clang-format on

}  // namespace

CapabilitySource source_from(std::initializer_list<std::pair<std::string_view, std::string_view>> capabilities,
                             CapabilitySource s) {
  for (const auto& [name, value] : capabilities) set_capability(s, name, value);
  return s;
}

CapabilitySource core_source() {
  CapabilitySource s;
  for (const auto& [name, value] : core) set_capability(s, name, value);
  return s;
}

}  // namespace vantwin::platform
