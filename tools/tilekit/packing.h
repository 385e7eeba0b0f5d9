/*******************************************************************************************
 *
 *   packing - the byte wrappings the outside formats put around their data
 *
 *   Tiled stores layer data as base64, optionally zlib- or gzip-compressed; Debian ships
 *   its console fonts gzip-compressed. The compression is zlib's; base64 is small enough
 *   to be done here.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"

#include <string>
#include <string_view>

namespace tilekit {

// True when the data starts with the gzip signature.
bool is_gzip(const bytes& data);

// Inflates zlib or gzip data (told apart by their headers). Refuses corrupt or truncated
// streams and output larger than `limit`, naming `what` in the message.
bytes inflate_data(const std::uint8_t* data, std::size_t size, std::size_t limit,
                   const std::string& what);
inline bytes inflate_data(const bytes& data, std::size_t limit, const std::string& what) {
    return inflate_data(data.data(), data.size(), limit, what);
}

bytes deflate_zlib(const bytes& data); // with the zlib header, as Tiled's "zlib"
bytes deflate_gzip(const bytes& data); // with the gzip header, as .gz files and Tiled's "gzip"

// RFC 4648 base64 with padding. Decoding skips white space (Tiled indents its data) and
// refuses any other character outside the alphabet or misplaced padding.
std::string encode_base64(const bytes& data);
bytes decode_base64(std::string_view text, const std::string& what);

} // namespace tilekit
