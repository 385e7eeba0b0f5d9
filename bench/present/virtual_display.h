// A display clock that moves only when told (see virtual_display.cpp).
#pragma once

namespace virtual_display {

// Moves the display to the start of its next 70 Hz period: the next present is due at once.
void next_period();

} // namespace virtual_display
