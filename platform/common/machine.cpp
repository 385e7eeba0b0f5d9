/*******************************************************************************************
 *
 *   machine - the emulated PC as a whole: its reset and the watch on each pass
 *
 *   The parts live in video.cpp (video memory and the graphics library), dac.cpp (the DAC
 *   and the BIOS's colors) and input.cpp (keyboard buffer and mouse driver); see machine.h.
 *   Here is what spans them: the power-on reset, and what a pass took in and the deadline
 *   it named, from which present_frame tells a quiet pass (last_present).
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/machine_parts.h"

namespace machine {

present_quiet last_present;
pass_watch watch;

void reset() {
    reset_video();
    reset_dac();
    reset_input();
    dos::srand(1);
    last_present = present_quiet{};
    watch = pass_watch{};
}

std::uint32_t ms_to_deadline(std::uint32_t now) {
    const auto ahead = static_cast<std::int32_t>(last_present.deadline - now);
    return ahead > 0 ? static_cast<std::uint32_t>(ahead) : 0;
}

} // namespace machine

namespace dos {

void wake_at(std::uint32_t ms) {
    using machine::watch;
    if (!watch.has_deadline || static_cast<std::int32_t>(ms - watch.deadline) < 0)
        watch.deadline = ms;
    watch.has_deadline = true;
}

} // namespace dos
