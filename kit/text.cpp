/*******************************************************************************************
 *
 *   text - a string straight to the console at a character position
 *
 ********************************************************************************************/
#include "kit/text.h"

#include "platform/platform.h"

void print(const char* string, std::uint16_t x, std::uint16_t y) {
    dos::_settextposition(static_cast<short>(y), static_cast<short>(x));
    // "%s", so that percent signs in the text are printed as they stand.
    dos::printf("%s", string);
}
