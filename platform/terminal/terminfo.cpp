// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <new>

#include <vantwin/platform/runtime/memory_reserve.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

// After our own headers: term.h defines every long capability name
// (columns, lines, ...) as a macro.
#include <term.h>

namespace vantwin::platform {
namespace {

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

}  // namespace

std::optional<CapabilitySource> terminfo_source(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // The terminfo library crashes when an allocation of its own fails.
  if (!memory_headroom(1024 * 1024)) throw std::bad_alloc();
  int found = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &found) != 0 || found != 1) return std::nullopt;
  CapabilitySource s;
  s.cup = string_capability("cup");
  s.hpa = string_capability("hpa");
  s.vpa = string_capability("vpa");
  s.cuf = string_capability("cuf");
  s.cub = string_capability("cub");
  s.cuu = string_capability("cuu");
  s.cud = string_capability("cud");
  s.home = string_capability("home");
  s.cr = string_capability("cr");
  s.cuf1 = string_capability("cuf1");
  s.cub1 = string_capability("cub1");
  s.cuu1 = string_capability("cuu1");
  s.cud1 = string_capability("cud1");
  s.ri = string_capability("ri");
  s.ech = string_capability("ech");
  s.el = string_capability("el");
  s.ed = string_capability("ed");
  s.clear = string_capability("clear");
  s.rep = string_capability("rep");
  s.sgr0 = string_capability("sgr0");
  s.bold = string_capability("bold");
  s.blink = string_capability("blink");
  s.setaf = string_capability("setaf");
  s.setab = string_capability("setab");
  s.civis = string_capability("civis");
  s.cnorm = string_capability("cnorm");
  s.colors = tigetnum("colors");
  s.bce = tigetflag("bce") > 0;
  if (tigetflag("hc") > 0) s.cup.clear();  // a hardcopy terminal cannot be drawn on
  del_curterm(cur_term);
  return s;
}

namespace terminfo {

std::string expand(const std::string& capability, int p1, int p2) {
  if (capability.empty()) return "";
  const char* expanded = tiparm(capability.c_str(), p1, p2);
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

}  // namespace terminfo
}  // namespace vantwin::platform
