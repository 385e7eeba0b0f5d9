// Little- and big-endian numbers in a file's bytes, for the picture formats: read where
// the caller has checked that the bytes are there, and appended.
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

inline void put_le16(bytes& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
inline void put_be16(bytes& out, unsigned v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
inline void put_be32(bytes& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xffff);
}

} // namespace tilekit
