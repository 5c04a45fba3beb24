// SPDX-License-Identifier: MIT
#include <vantwin/platform/terminal/charset.hpp>
#include <vantwin/platform/terminal/inquiry.hpp>
#include <vantwin/platform/terminal/terminfo.hpp>

namespace vantwin::platform {
namespace {

struct QuerySituation {
  const ChosenEntry& chosen;
  const Surroundings& where;
  bool want_cursor;
  std::string u7;  // the cursor query, expanded; empty where the entry has none
};

// A terminal emulator by its entry: one with colours, outside the
// multiplexers (which answer DA2 and the version for themselves and
// swallow OSC 4) and off the Linux console (whose ESC ] P sets its palette,
// and which has no OSC 4). Every emulator measured parses OSC, answering or
// not; the core stands for a terminal unknown, which gets only the fence.
bool emulator(const QuerySituation& s) {
  return s.where.multiplexer == Multiplexer::none && !s.chosen.entry.empty() && !linux_console(s.chosen.entry) &&
         s.chosen.source.colors >= 8;
}
bool probe_wanted(const QuerySituation& s) { return !s.u7.empty() && !charset::is_utf8(s.where.codeset); }

void palette_queries(const QuerySituation&, QueryPlan& plan) {
  for (int c = 0; c < 16; ++c)
    for (int index : {ansi_colour(c), fixed_neighbours[static_cast<std::size_t>(c)]})
      plan.bytes += "\x1b]4;" + std::to_string(index) + ";?\a";
}

struct Query {
  const char* name;
  const char* reason;  // why it goes where it goes
  bool (*sent)(const QuerySituation&);
  void (*add)(const QuerySituation&, QueryPlan&);
};

// In the order sent: the fence last, the probe between its two reports.
// No DCS query goes anywhere: PuTTY prints DCS on the screen, and nothing
// decided here needs one.
// clang-format off
constexpr Query queries[] = {
    {"identity", "DA2 and XTVERSION (CSI > c, CSI > q), which no terminal measured prints", emulator,
     [](const QuerySituation&, QueryPlan& p) { p.bytes += "\x1b[>c\x1b[>q"; }},
    {"palette", "OSC 4 for each colour's ANSI entry and fixed neighbour, ended by BEL as every emulator measured takes it",
     emulator, palette_queries},
    {"cursor", "the entry's u7: where the cursor stands, for a kept screen (and the probe)",
     [](const QuerySituation& s) { return !s.u7.empty() && (s.want_cursor || probe_wanted(s)); },
     [](const QuerySituation& s, QueryPlan& p) {
       // Where the screen is drawn anew, the probe goes at column 1, so that
       // a byte terminal cannot wrap it (and scroll) at the margin.
       if (!s.want_cursor) p.bytes += '\r';
       p.bytes += s.u7, ++p.cursor_reports;
     }},
    {"UTF-8 probe", "a two-byte glyph, then u7: one column in a terminal that decodes UTF-8, two in one that does not",
     probe_wanted,
     [](const QuerySituation& s, QueryPlan& p) { p.bytes += std::string(utf8_probe) + s.u7, ++p.cursor_reports, p.probe = true; }},
    {"fence", "DA1 (CSI c), answered by every terminal measured, the Linux console and the multiplexers included",
     [](const QuerySituation&) { return true; },
     [](const QuerySituation&, QueryPlan& p) { p.bytes += "\x1b[c"; }},
};
// clang-format on

}  // namespace

QueryPlan plan_queries(const ChosenEntry& chosen, const Surroundings& where, bool want_cursor) {
  const std::string u7 = terminfo::expand(chosen.source.u7);
  const QuerySituation situation{chosen, where, want_cursor, u7};
  QueryPlan plan;
  for (const Query& query : queries)
    if (query.sent(situation)) {
      query.add(situation, plan);
      plan.asked.push_back({query.name, query.reason});
    }
  return plan;
}

Reported reported_from(const TerminalAnswers& answers, const QueryPlan& plan) {
  Reported r;
  report_into(r, answers, plan);
  return r;
}

void report_into(Reported& r, const TerminalAnswers& answers, const QueryPlan& plan) {
  r.answered = answers.fenced;
  r.primary = answers.primary;
  r.secondary = answers.secondary;
  r.version = answers.version;
  r.palette = answers.palette;
  r.cursor.reset();
  r.decodes_utf8.reset();
  if (plan.cursor_reports > 0 && !answers.cursor.empty()) r.cursor = answers.cursor.front();
  if (plan.probe && answers.cursor.size() >= 2) {
    const CursorPosition before = answers.cursor[0], after = answers.cursor[1];
    const int moved = after.column - before.column;
    if (after.row == before.row && (moved == 1 || moved == 2)) r.decodes_utf8 = moved == 1;
  }
}

}  // namespace vantwin::platform
