// SPDX-License-Identifier: MIT
#pragma once
// A terminal as its entry states it, before anything is expanded: each
// capability's source text, its numbers and flags, and the fields the
// measured rules decide beyond them; the capability list as data, and the
// conservative core for a terminal without an entry.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vantwin::platform {

// What the encoder may trust beyond what any entry states, held everywhere
// unless a measured rule (measured_rules.cpp) lifts it. What failed somewhere
// and no rule lifts (REP after a glyph of several bytes, a REP ending on
// the last column, a 24-bit colour in the reset's SGR) is no limit but the
// encoder's one way of writing it.
struct Limits {
  // Bold on a line where bold stands for bright: it fuses xterm's double
  // lines; a rule allows it where bold is brightness alone.
  bool bold_lines = false;
  bool operator==(const Limits&) const = default;
};

// A terminal as its entry describes it: each capability's source text (with
// % parameters and $<..> padding), its numbers and flags, and what the
// measured rules decide beyond them.
struct CapabilitySource {
  std::string cup, hpa, vpa, cuf, cub, cuu, cud, home, cr, cuf1, cub1, cuu1, cud1, ri;
  std::string ech, el, ed, clear, rep;
  std::string sgr0, bold, blink, setaf, setab, civis, cnorm;
  std::string smacs, rmacs, enacs, acsc;
  std::string sync;  // Sync: 1 begins a synchronized update, 2 ends it
  std::string u7;    // asks where the cursor is
  std::string bel;   // the bell: a key past the full keyboard buffer
  std::string kf1;   // F1's key: which terminals' reading of the keys holds
  int colors = 0;    // 0 when the entry has no colours
  bool bce = false;
  bool rgb = false;  // RGB or Tc: takes 24-bit colours
  bool hardcopy = false;
  bool truecolour = false;    // decided by the rules
  bool decodes_utf8 = false;  // decided by the rules: whatever the locale's set
  // Decided by the rules: the private mode that makes Alt send Esc first
  // (xterm's metaSendsEscape, 1036), set for the session; 0 for none.
  int alt_as_escape = 0;
  // Decided by the rules: the palette the terminal answered is not the one
  // it draws, and chooses no colour.
  bool palette_misreported = false;
  Limits limits;
};

// The capability list, once, as data: its terminfo name, where it goes, and
// how many numbers a string takes (not_sent: a table, read and never
// expanded). Reading an entry, the core and the tests all go by it.
inline constexpr int not_sent = -1;
struct StringCapability {
  const char* name;
  std::string CapabilitySource::*member;
  int parameters;
};
struct FlagCapability {
  const char* name;
  bool CapabilitySource::*member;
};
struct NumberCapability {
  const char* name;
  int CapabilitySource::*member;
};

// clang-format off
inline constexpr StringCapability string_capabilities[] = {
    {"cup", &CapabilitySource::cup, 2},     {"hpa", &CapabilitySource::hpa, 1},
    {"vpa", &CapabilitySource::vpa, 1},     {"cuf", &CapabilitySource::cuf, 1},
    {"cub", &CapabilitySource::cub, 1},     {"cuu", &CapabilitySource::cuu, 1},
    {"cud", &CapabilitySource::cud, 1},     {"home", &CapabilitySource::home, 0},
    {"cr", &CapabilitySource::cr, 0},       {"cuf1", &CapabilitySource::cuf1, 0},
    {"cub1", &CapabilitySource::cub1, 0},   {"cuu1", &CapabilitySource::cuu1, 0},
    {"cud1", &CapabilitySource::cud1, 0},   {"ri", &CapabilitySource::ri, 0},
    {"ech", &CapabilitySource::ech, 1},     {"el", &CapabilitySource::el, 0},
    {"ed", &CapabilitySource::ed, 0},       {"clear", &CapabilitySource::clear, 0},
    {"rep", &CapabilitySource::rep, 2},     {"sgr0", &CapabilitySource::sgr0, 0},
    {"bold", &CapabilitySource::bold, 0},   {"blink", &CapabilitySource::blink, 0},
    {"setaf", &CapabilitySource::setaf, 1}, {"setab", &CapabilitySource::setab, 1},
    {"civis", &CapabilitySource::civis, 0}, {"cnorm", &CapabilitySource::cnorm, 0},
    {"smacs", &CapabilitySource::smacs, 0}, {"rmacs", &CapabilitySource::rmacs, 0},
    {"enacs", &CapabilitySource::enacs, 0}, {"acsc", &CapabilitySource::acsc, not_sent},
    {"Sync", &CapabilitySource::sync, 1},   {"kf1", &CapabilitySource::kf1, not_sent},
    {"u7", &CapabilitySource::u7, 0},       {"bel", &CapabilitySource::bel, 0},
};
inline constexpr FlagCapability flag_capabilities[] = {
    {"bce", &CapabilitySource::bce}, {"RGB", &CapabilitySource::rgb},
    {"Tc", &CapabilitySource::rgb},  {"hc", &CapabilitySource::hardcopy},
};
inline constexpr NumberCapability number_capabilities[] = {{"colors", &CapabilitySource::colors}};
// clang-format on

// A source from literal capabilities by terminfo name, on top of `base`: a
// string's text, a number's digits, a flag's presence (any value). Unknown
// names are left out.
CapabilitySource source_from(std::initializer_list<std::pair<std::string_view, std::string_view>> capabilities,
                             CapabilitySource base = {});

// The core every terminal emulator measured handles: CUP, CHA, CUF, CUB, CR,
// LF, BS, cursor show and hide, SGR 0, 30-37, 40-47, 90-97, a clear in the
// default colours and the DEC line-drawing set; no repeat, no erase of
// cells, nothing that relies on the background colour.
CapabilitySource core_source();

}  // namespace vantwin::platform
