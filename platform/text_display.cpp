/*
 * Hands callers the adapter that serves as the text display.
 */
#include "platform/text_display.hpp"

#include "platform/memory_adapter.hpp"

namespace platform {

TextDisplay& text_display() { return adapter(); }

}  // namespace platform
