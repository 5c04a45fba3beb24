// SPDX-License-Identifier: MIT
#include <iterator>

#include <vantwin/platform/terminal/caps_report.hpp>
#include <vantwin/platform/terminal/encoder.hpp>
#include <vantwin/platform/terminal/measured_rules.hpp>

namespace vantwin::platform {
namespace {

// Builds the terminal report as text lines from one description: a heading line, the measured
// rules, then the limits and the ways of writing a run, each joined into one line. These names are
// indexed by the colour mode's numeric value, so they must stay in the enum's order.
constexpr const char* colour_modes[] = {"none (bright as bold)", "8 (bright as bold)", "16", "256 (brown as 130)",
                                        "24-bit"};
// Catches a missing or extra name as long as truecolour is the last mode; two swapped names would
// still pass.
static_assert(std::size(colour_modes) == static_cast<std::size_t>(ColourMode::truecolour) + 1);

struct LimitText {
  bool Limits::*allowed;
  const char* what;
};
constexpr LimitText limit_texts[] = {
    {&Limits::bold_lines, "bold on lines where bold is bright"},
};

}  // namespace

std::vector<std::string> caps_report(const TerminalCaps& caps) {
  std::vector<std::string> lines{"Terminal: " + caps.source +
                                     "; colours: " + colour_modes[static_cast<std::size_t>(caps.colour_mode)] +
                                     "; characters in " + caps.codeset,
                                 "Measured rules (+ applies here):"};
  const std::vector<RuleText> rules = measured_rules();
  // The rule list and the flags in caps share one index, so both must keep the same order.
  for (std::size_t i = 0; i < rules.size(); ++i)
    lines.push_back(std::string(caps.rules[i] ? "  + " : "    ") + rules[i].name + ": " + rules[i].reason);
  std::string limits = "Limits:", ways = "Ways of writing a run:";
  for (const LimitText& l : limit_texts) limits += std::string(caps.limits.*l.allowed ? " " : " no ") + l.what + ";";
  // Each entry ended in a semicolon; the last one becomes the full stop.
  limits.back() = '.';
  lines.push_back(limits);
  for (const Encoder::WayOffered& way : Encoder::ways_for(caps))
    ways += std::string(" ") + way.name + (way.offered ? "," : " (not here),");
  ways.back() = '.';
  lines.push_back(ways);
  return lines;
}

}  // namespace vantwin::platform
