// The rule a save record of the editor's is held to, written out here as an independent
// statement of the formats: the three files the s key saves, each at its size.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

inline bool editor_save_member(const std::string& name, std::uint64_t size) {
    return (name == "til16-16.til" && size == 65536) || (name == "map8-8.dat" && size == 64) ||
           (name == "mode13h.pal" && size == 768);
}

} // namespace test_support
