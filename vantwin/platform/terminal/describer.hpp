// SPDX-License-Identifier: MIT
#pragma once
// The terminal described again as its answers come, with nothing left then
// that could be done before: the entry is read, checked and expanded at the
// start, with every piece an answer could choose (each colour way's
// attribute strings, the glyphs in either character set, Alt's mode), and
// the room a description takes. At the answers a description only chooses
// among them, into that room: it allocates nothing.
#include <array>
#include <string>
#include <vector>

#include <vantwin/platform/terminal/capability_source.hpp>
#include <vantwin/platform/terminal/entry_choice.hpp>
#include <vantwin/platform/terminal/expansion.hpp>
#include <vantwin/platform/terminal/glyphs.hpp>
#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

class Describer {
 public:
  // For `chosen`, read for `where` as it is at the start; `first` its
  // description there where one was made (caps_for's), whose expansions
  // the later ones then share.
  Describer(const ChosenEntry& chosen, const Surroundings& where, const TerminalCaps* first = nullptr);

  // The description at the start (as caps_for gives it).
  const TerminalCaps& first() const { return first_; }
  // Room for any description the answers can make: the first one, with
  // space for every piece made ahead.
  TerminalCaps room() const;
  // The description for `where` (the start's, the answers added) into
  // `caps`, room() made at the start: allocates nothing where all it
  // takes was made ahead (and otherwise describes it afresh, as caps_for).
  void describe_into(const Surroundings& where, TerminalCaps& caps);

 private:
  // An attribute string expanded for the palette indexes a way may choose.
  struct IndexedPiece {
    int index;
    SgrPiece piece;
  };
  struct IndexedColours {
    std::string setaf, setab;
    std::vector<IndexedPiece> foreground, background;
  };
  struct GlyphSet {
    std::string codeset;
    Glyphs glyphs;
  };
  struct AltModes {
    int mode;
    AltEscape strings;
  };

  void make_ahead(const Surroundings& where);
  void add_indexed(const std::string& setaf, const std::string& setab);
  void add_glyphs(const std::string& codeset);
  void add_alt(int mode);
  bool drawn_as_first() const;
  bool choose_colours(const Surroundings& where, TerminalCaps& caps) const;
  bool choose_glyphs(const Surroundings& where, TerminalCaps& caps) const;
  bool choose_alt(TerminalCaps& caps) const;

  std::string entry_name_, label_;
  int term_colours_;
  CapabilitySource read_;           // checked
  CapabilitySource first_decided_;  // what the first description was made from
  CapabilitySource decided_;        // the rules' work, with room for what they set
  TerminalCaps first_;
  std::vector<IndexedColours> indexed_;
  std::array<SgrPiece, 16> rgb_foreground_;
  std::array<SgrPiece, 8> rgb_background_;
  std::vector<GlyphSet> glyph_sets_;
  std::vector<AltModes> alt_modes_;
};

}  // namespace vantwin::platform
