// SPDX-License-Identifier: MIT
#pragma once
// The machine handed on to the next module across the exec: the page as
// the adapter holds it, the console, the keys read but not taken, and what
// the terminal answered. It travels in a sealed memory file the exec
// inherits, named by one environment variable (VANTWIN_MACHINE, the
// descriptor's number), with a version and a checksum; a library module
// takes it over when it is valid, and one that is not built on the library
// finds an extra descriptor it may ignore.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vantwin/platform/machine/keys.hpp>
#include <vantwin/platform/page.hpp>
#include <vantwin/platform/terminal/answers.hpp>
#include <vantwin/platform/terminal/tmux_client.hpp>

namespace vantwin::platform::carrier {

inline constexpr const char* variable = "VANTWIN_MACHINE";
inline constexpr std::uint32_t version = 1;
// Far above what one holds (a page, a console, the keys, the answers):
// anything larger is no carrier of ours, and is not read.
inline constexpr std::size_t largest = 64 * 1024;
inline constexpr std::size_t most_keys = 4096;

struct ConsoleState {
  int foreground = 7, background = 0;
  int row = 1, column = 1;
  bool cursor_visible = true;
};

struct Machine {
  std::array<std::uint8_t, page_bytes> page{};
  ConsoleState console;
  std::vector<Key> keys;  // in the order typed
  Reported answers;
  OuterTerminal outside;  // inside tmux: what it said of its client
};

// The bytes of a carrier, header and all.
std::string encode(const Machine& machine);

// The machine `bytes` carry, or nothing (and why in `why`) when they are
// not a whole carrier of this version with a matching checksum. Never reads
// outside `bytes`.
std::optional<Machine> decode(std::string_view bytes, std::string* why = nullptr);

// A sealed memory file holding `machine` (close-on-exec: the hand-over
// clears that for the exec alone), named in the environment; its
// descriptor, or -1 (and the variable unset) when none could be made.
int put(const Machine& machine);

// The descriptor put() made is closed and the variable unset (the exec
// failed, and the program goes on).
void withdraw(int fd);

// What the environment hands this process: the machine when the variable
// names a valid carrier. The variable is unset either way (a program this
// one starts gets none from it); the descriptor is closed when it holds one
// of ours, else left alone. `why` says what was found.
std::optional<Machine> take(std::string* why = nullptr);

}  // namespace vantwin::platform::carrier
