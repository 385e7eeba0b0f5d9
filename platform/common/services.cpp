/*******************************************************************************************
 *
 *   services - the host services of platform/platform.h that every backend shares
 *
 *   The wall clock, console output and allocation work the same on every host once the
 *   host's part is a hook: the calendar reading, where console text goes, and the watch
 *   a test backend keeps on allocations. The random generator needs no host at all.
 *
 ********************************************************************************************/
#include "platform/platform.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace dos {

//------------------------------------------------------------------------------------
// Clock
//------------------------------------------------------------------------------------
void ftime(timeb* tp) {
    std::int64_t ms = machine::backend_calendar_ms();
    tp->time = static_cast<std::int32_t>(ms / 1000);
    tp->millitm = static_cast<std::uint16_t>(ms % 1000);
    tp->timezone = 0;
    tp->dstflag = 0;
}

std::uint64_t steady_ms() {
    return machine::backend_steady_ms();
}

std::int32_t time(std::int32_t* t) {
    auto seconds = static_cast<std::int32_t>(machine::backend_calendar_ms() / 1000);
    if (t) *t = seconds;
    return seconds;
}

//------------------------------------------------------------------------------------
// Random numbers: the classic linear congruential generator, the same on every backend
//------------------------------------------------------------------------------------
namespace {
std::uint32_t rand_state = 1;
}

void srand(unsigned seed) {
    rand_state = seed;
}

int rand() {
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

//------------------------------------------------------------------------------------
// Console output
//------------------------------------------------------------------------------------
int printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return n;
    if (static_cast<std::size_t>(n) < sizeof small) {
        machine::backend_console(small, static_cast<std::size_t>(n));
    } else {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        machine::backend_console(big.c_str(), static_cast<std::size_t>(n));
    }
    return n;
}

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
// Nothing is huge any more: calloc, refusing sizes that do not multiply out or that no
// object can have (beyond PTRDIFF_MAX, where pointer differences stop working; the
// sanitizers' allocator aborts on them rather than return null). An empty request gets
// null, as it always did.
void* halloc(long count, std::size_t size) {
    if (!machine::backend_may_allocate()) return nullptr;
    if (count <= 0 || size == 0) return nullptr;
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (static_cast<unsigned long>(count) > largest / size) return nullptr;
    void* block = std::calloc(static_cast<std::size_t>(count), size);
    if (block) machine::backend_allocated(block, static_cast<std::size_t>(count) * size);
    return block;
}

void hfree(void* block) {
    if (block && machine::backend_may_release(block)) std::free(block);
}

} // namespace dos
