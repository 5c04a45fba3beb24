// SPDX-License-Identifier: MIT
#pragma once
// What the terminal can do as described at one moment: shared by whoever
// draws by it and never changed, so that a re-description (the terminal's
// answers settled) makes the next snapshot instead of changing one that an
// encoder holds. The generation tells the snapshots of one session apart.
#include <cstdint>
#include <memory>
#include <utility>

#include <vantwin/platform/terminal/terminal_caps.hpp>

namespace vantwin::platform {

class CapsSnapshot {
 public:
  // The first description of a session.
  explicit CapsSnapshot(TerminalCaps caps) : caps_(std::make_shared<const TerminalCaps>(std::move(caps))) {}

  // A first description already shared (made ahead, say).
  explicit CapsSnapshot(std::shared_ptr<const TerminalCaps> caps) : caps_(std::move(caps)) {}

  // The description that follows this one.
  CapsSnapshot next(TerminalCaps caps) const { return next(std::make_shared<const TerminalCaps>(std::move(caps))); }
  // The same, made ahead: taking it allocates nothing.
  CapsSnapshot next(std::shared_ptr<const TerminalCaps> caps) const {
    CapsSnapshot following(std::move(caps));
    following.generation_ = generation_ + 1;
    return following;
  }

  const TerminalCaps& operator*() const { return *caps_; }
  const TerminalCaps* operator->() const { return caps_.get(); }
  std::uint64_t generation() const { return generation_; }

 private:
  std::shared_ptr<const TerminalCaps> caps_;
  std::uint64_t generation_ = 0;
};

}  // namespace vantwin::platform
