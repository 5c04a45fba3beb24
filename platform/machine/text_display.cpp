// SPDX-License-Identifier: MIT
#include <vantwin/platform/machine/memory_adapter.hpp>
#include <vantwin/platform/machine/text_display.hpp>

namespace vantwin::platform {

// Hands out the current machine's adapter unless use_text_display() has set another display, which
// is not owned; null restores the adapter.
TextDisplay::~TextDisplay() = default;

namespace {
TextDisplay* replacement = nullptr;
}

TextDisplay& text_display() { return replacement != nullptr ? *replacement : adapter(); }

void use_text_display(TextDisplay* display) { replacement = display; }

}  // namespace vantwin::platform
