/*
 * Compresses and inflates byte buffers through zlib and converts them to and from base64 by hand.
 * A call takes a whole buffer and returns a new one, with no state kept between calls. Failures
 * are thrown as error, after a started zlib stream has been ended so that its memory is released.
 * The two public deflate functions differ just in the window bits they hand to one shared helper.
 */
#include "tools/tilekit/packing.h"

#include <algorithm>

#include <zlib.h>

namespace tilekit {

bool is_gzip(const bytes& data) {
    return data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

bytes inflate_data(const std::uint8_t* data, std::size_t size, std::size_t limit,
                   const std::string& what) {
    z_stream z{};
    // 15 + 32: a 32 KiB window and automatic recognition of the zlib or gzip header.
    if (inflateInit2(&z, 15 + 32) != Z_OK) throw error(what + ": zlib could not start");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);

    bytes out;
    std::uint8_t chunk[16384];
    int status = Z_OK;
    // The output size is not known beforehand, so it grows by one chunk per pass. With the limit
    // checked after each chunk, out passes it by at most 16384 bytes before the call gives up.
    while (status != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            const std::string detail = z.msg ? z.msg : "the data ends too early";
            inflateEnd(&z);
            throw error(what + ": compressed data is damaged (" + detail + ")");
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (out.size() > limit) {
            inflateEnd(&z);
            throw error(what + ": uncompresses to more than " + std::to_string(limit) +
                        " bytes, far more than this format can hold");
        }
        // With the input used up and room left in the chunk, inflate has nothing more to give, so
        // the stream lacks its end. A full chunk proves nothing, as output may still be pending,
        // and the loop goes round again.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw error(what + ": compressed data is cut short");
        }
    }
    inflateEnd(&z);
    return out;
}

namespace {

bytes deflate_with(const bytes& data, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw error("zlib could not start compressing");
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
    // stream; the unused tail is cut off afterwards.
    bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw error("zlib could not compress the data");
    return out;
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

bytes deflate_zlib(const bytes& data) {
    return deflate_with(data, 15);
}
bytes deflate_gzip(const bytes& data) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    return deflate_with(data, 15 + 16);
}

std::string encode_base64(const bytes& data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        // Three bytes form a 24-bit group, cut into four 6-bit indices; missing bytes count as
        // zero. The single byte 0x4d gives 0x4d0000, indices 19 and 16, and so "TQ==".
        std::uint32_t group = std::uint32_t(data[i]) << 16;
        if (n > 1) group |= std::uint32_t(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += n > 1 ? alphabet[(group >> 6) & 63] : '=';
        text += n > 2 ? alphabet[group & 63] : '=';
    }
    return text;
}

bytes decode_base64(std::string_view text, const std::string& what) {
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
    if (clean.size() % 4 != 0)
        throw error(what + ": base64 text is " + std::to_string(clean.size()) +
                    " characters long, not a multiple of 4");
    bytes out;
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = clean[i + k];
            int v = 0;
            // Padding is accepted just in the last two places of the final group. Elsewhere '='
            // reaches sextet, which returns -1 for it, and an alphabet character after padding
            // fails the padding test.
            if (c == '=' && last && k >= 2) {
                ++padding;
            } else {
                v = sextet(c);
                if (v < 0 || padding > 0)
                    throw error(what + ": '" + std::string(1, c) + "' at position " +
                                std::to_string(i + k) + " is not base64");
            }
            group = (group << 6) | std::uint32_t(v);
        }
        out.push_back(std::uint8_t(group >> 16));
        if (padding < 2) out.push_back(std::uint8_t(group >> 8));
        if (padding < 1) out.push_back(std::uint8_t(group));
    }
    return out;
}

} // namespace tilekit
