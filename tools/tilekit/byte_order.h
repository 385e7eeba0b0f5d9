// Reading little- and big-endian numbers out of a file's bytes, for the picture formats:
// the caller has checked that the bytes are there.
#pragma once

#include "tools/tilekit/editor_files.h"

#include <cstddef>
#include <cstdint>

namespace tilekit {

inline unsigned le16(const bytes& d, std::size_t at) {
    return unsigned(d[at]) | unsigned(d[at + 1]) << 8;
}
inline std::uint32_t le32(const bytes& d, std::size_t at) {
    return std::uint32_t(le16(d, at)) | std::uint32_t(le16(d, at + 2)) << 16;
}
inline unsigned be16(const bytes& d, std::size_t at) {
    return unsigned(d[at]) << 8 | unsigned(d[at + 1]);
}
inline std::uint32_t be32(const bytes& d, std::size_t at) {
    return std::uint32_t(be16(d, at)) << 16 | std::uint32_t(be16(d, at + 2));
}

} // namespace tilekit
