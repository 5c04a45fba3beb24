// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <algorithm>
#include <new>

#include <vantwin/platform/memory_reserve.hpp>
#include <vantwin/platform/terminal/capability_check.hpp>
#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

// After our own headers: term.h defines every long capability name
// (columns, lines, ...) as a macro.
#include <term.h>

namespace vantwin::platform {
namespace {

// What setupterm may allocate for an entry, with room to spare.
constexpr std::size_t terminfo_headroom = 1024 * 1024;

// setupterm's answer for an entry it found and refuses: a hardcopy
// terminal (ncurses 6.4: "I can't handle hardcopy terminals").
constexpr int found_but_refused = 1;

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

std::string with_parameters(const std::string& capability, int count, int p1, int p2) {
  if (capability.empty() || !terminfo::usable(capability, count)) return "";
  // One without parameters is sent as it stands, unless it holds a %
  // (checked above as one without parameters).
  const bool as_it_stands = count == 0 && capability.find('%') == std::string::npos;
  const char* expanded = as_it_stands ? capability.c_str() : tiparm(capability.c_str(), p1, p2);
  if (expanded == nullptr) return "";
  // Padding is for real serial terminals; emulators need none.
  std::string out;
  for (const char* p = expanded; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

std::optional<CapabilitySource> terminfo_source(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // The terminfo library crashes when an allocation of its own fails.
  if (!memory_headroom(terminfo_headroom)) throw std::bad_alloc();
  int found = 0;
  CapabilitySource s;
  if (setupterm(name.c_str(), STDOUT_FILENO, &found) != 0) {
    if (found != found_but_refused) return std::nullopt;
    if (cur_term != nullptr) del_curterm(cur_term);  // set up, then refused
    s.hardcopy = true;
    return s;
  }
  for (const StringCapability& c : string_capabilities) s.*c.member = string_capability(c.name);
  for (const FlagCapability& c : flag_capabilities) s.*c.member = s.*c.member || tigetflag(c.name) > 0;
  for (const NumberCapability& c : number_capabilities) s.*c.member = std::max(0, tigetnum(c.name));
  del_curterm(cur_term);
  return s;
}

namespace terminfo {

std::string expand(const std::string& capability) { return with_parameters(capability, 0, 0, 0); }
std::string expand(const std::string& capability, int p1) { return with_parameters(capability, 1, p1, 0); }
std::string expand(const std::string& capability, int p1, int p2) { return with_parameters(capability, 2, p1, p2); }

}  // namespace terminfo
}  // namespace vantwin::platform
