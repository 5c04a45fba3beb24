// SPDX-License-Identifier: MIT
#include "platform/machine/text_display.hpp"

#include "platform/machine/memory_adapter.hpp"

namespace platform {

namespace {
TextDisplay* replacement = nullptr;
}

TextDisplay& text_display() { return replacement != nullptr ? *replacement : adapter(); }

void use_text_display(TextDisplay* display) { replacement = display; }

}  // namespace platform
