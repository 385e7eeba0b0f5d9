// The click gate and cycling across the wrap of the millisecond count at 2^32 and across
// steps of the wall clock: a held button repeats and the colors cycle on exactly the same
// passes as on any other day.
#include "scenario.h"

#include "editor/mouse_commands.h"
#include "kit/palette.h"

namespace {

// The next wrap of the count: 2027-01-10 14:28:17.024 UTC, 419 x 2^32 ms after 1970.
constexpr std::int64_t wrap_ms = 419LL * 4294967296LL;
constexpr std::int64_t day_ms = 24LL * 3600 * 1000;
constexpr std::int64_t an_ordinary_day_ms = 1767225600LL * 1000 + 123; // 2026-01-01

// What a held button and cycling did, pass by pass.
struct timeline {
    std::vector<std::size_t> repeats;       // passes after which the current tile moved on
    std::vector<std::size_t> cycling_steps; // passes that uploaded the palette
    bool operator==(const timeline&) const = default;
};

std::string show(const std::vector<std::size_t>& v) {
    std::ostringstream out;
    for (std::size_t n : v) out << n << " ";
    return out.str();
}

void set_wall_clock(std::int64_t ms) {
    headless::set_clock(static_cast<std::int32_t>(ms / 1000),
                        static_cast<std::uint16_t>(ms % 1000));
}

// A run of 20 ms passes that holds the left button on the right arrow zone from pass 5 to
// pass 700 and quits at pass 720; at pass `step_at` the wall clock is set `step_ms` on (or
// back, when negative).
timeline held_arrow(std::int64_t start_ms, std::size_t step_at = 0, std::int64_t step_ms = 0) {
    headless::reset();
    headless::keep_frames(0);
    set_wall_clock(start_ms);
    headless::set_auto_advance(20);
    timeline t;
    int last_tile = 0;
    std::size_t uploads = 0;
    std::int64_t wall = start_ms;
    headless::on_present([&](std::size_t n) {
        wall += 20;
        const editing_state& s = editing();
        if (s.current_tile != last_tile) t.repeats.push_back(n);
        last_tile = s.current_tile;
        if (headless::dac_writes().size() != uploads) t.cycling_steps.push_back(n);
        uploads = headless::dac_writes().size();
        if (n == 5) {
            headless::move_mouse(312, 187);
            headless::set_buttons(1);
        }
        if (n == step_at) {
            wall += step_ms;
            set_wall_clock(wall);
        }
        if (n == 700) headless::set_buttons(0);
        if (n == 720) headless::key(27);
    });
    run_editor();
    return t;
}

} // namespace

class ClockWrap : public fixture::EditorTest {};

TEST_F(ClockWrap, HeldButtonAndCyclingKeepTheirRhythmAcrossTheWrapAndClockSteps) {
    const timeline ordinary = held_arrow(an_ordinary_day_ms);
    // Sanity of the baseline: a repeat every sixth pass (120 ms), cycling about every 260 ms.
    ASSERT_GT(ordinary.repeats.size(), 100u);
    for (std::size_t k = 2; k < ordinary.repeats.size(); ++k)
        ASSERT_EQ(ordinary.repeats[k] - ordinary.repeats[k - 1], 6u) << show(ordinary.repeats);
    ASSERT_GT(ordinary.cycling_steps.size(), 50u);
    // (The first upload is the palette file's, at start-up.)
    for (std::size_t k = 2; k < ordinary.cycling_steps.size(); ++k)
        ASSERT_GE(ordinary.cycling_steps[k] - ordinary.cycling_steps[k - 1], 13u)
            << show(ordinary.cycling_steps);

    struct clock_case {
        const char* what;
        std::int64_t start_ms;
        std::size_t step_at;
        std::int64_t step_ms;
    };
    const clock_case cases[] = {
        {"3 s before the wrap (crossed at pass 150)", wrap_ms - 3000, 0, 0},
        // The first press comes 180 ms, then 30 ms, before the wrap: its first gate run adds
        // nearly 2^32. (A count just past the wrap, below 50, is gated once more, as at
        // any count below 50.)
        {"0.3 s before the wrap", wrap_ms - 300, 0, 0},
        {"0.15 s before the wrap", wrap_ms - 150, 0, 0},
        {"12 s before the wrap (crossed while the gate is deep in its count)", wrap_ms - 12000, 0,
         0},
        {"stepped back 1 hour", an_ordinary_day_ms, 100, -3600 * 1000},
        {"stepped back a day", an_ordinary_day_ms, 203, -day_ms},
        {"stepped forward a day", an_ordinary_day_ms, 203, day_ms},
        {"stepped back 5 ms", an_ordinary_day_ms, 301, -5},
        {"stepped back a day over the wrap", wrap_ms + 2000, 100, -day_ms},
        {"stepped forward a day over the wrap", wrap_ms - 2000, 100, day_ms},
        {"stepped back 2^32 ms less 1 s", an_ordinary_day_ms, 100, -(4294967296LL - 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const timeline t = held_arrow(c.start_ms, c.step_at, c.step_ms);
        EXPECT_EQ(show(t.repeats), show(ordinary.repeats));
        EXPECT_EQ(show(t.cycling_steps), show(ordinary.cycling_steps));
    }
}

TEST(MeasureReached, ComparesAcrossTheWrapWithinOneStep) {
    struct reach_case {
        std::uint32_t measure, limit;
        bool reached;
    };
    const reach_case cases[] = {
        {0, 50, false},                    // the gate at program start
        {49, 50, false},                   //
        {50, 50, true},                    //
        {1000, 50, true},                  // far past
        {0xFFFFFF00u, 0xFFFFFFFAu, false}, // 250 short, before the wrap
        {0xFFFFFFF0u, 0x000000EAu, false}, // the limit wrapped, the measure not yet: 250 short
        {0xFFFFFFF0u, 0x000000E0u, false}, // 240 short across the wrap
        {0x00000010u, 0x000000EAu, false}, // both wrapped
        {0x000000EAu, 0x000000EAu, true},  // reached after the wrap
        {0x00000100u, 0xFFFFFFF0u, true},  // the measure went past the limit across the wrap
        {0xFFFFFFFFu, 0x000000F9u, false}, // 250 short exactly
        {0xFFFFFFFFu, 0x000000FAu, true},  // 251 short: only a measure that passed it
    };
    for (const auto& c : cases)
        EXPECT_EQ(measure_reached(c.measure, c.limit, 250), c.reached)
            << std::hex << c.measure << " against " << c.limit;
}

TEST(SteadyClock, AStepOfTheWallClockIsTakenOutOfTheCounts) {
    headless::reset();
    time_pointer = {};
    reset_clock();
    set_wall_clock(an_ordinary_day_ms);
    read_clock();
    const std::uint32_t first = clock_count();
    EXPECT_EQ(first, static_cast<std::uint32_t>(an_ordinary_day_ms));
    headless::advance_clock(30);
    read_clock();
    EXPECT_EQ(clock_count() - first, 30u) << "time that passed counts";
    set_wall_clock(an_ordinary_day_ms + 30 - day_ms); // back a day, nothing passed
    read_clock();
    EXPECT_EQ(clock_count() - first, 30u);
    headless::advance_clock(14);
    read_clock();
    EXPECT_EQ(clock_count() - first, 44u);
    set_wall_clock(an_ordinary_day_ms + 44 + 7 * day_ms); // ahead a week
    headless::advance_clock(6);
    read_clock();
    EXPECT_EQ(clock_count() - first, 50u) << "only the 6 ms that passed";
    // Slow drift within the tolerance is the wall clock's own.
    headless::advance_clock(1000);
    set_wall_clock(an_ordinary_day_ms + 44 + 7 * day_ms + 6 + 1000 + clock_step_tolerance);
    read_clock();
    EXPECT_EQ(clock_count() - first, 1050u + clock_step_tolerance);
}
