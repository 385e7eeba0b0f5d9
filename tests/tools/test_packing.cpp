// base64 and the zlib wrappings that Tiled layers and console fonts come in.
#include "tools/tilekit/packing.h"

#include <gtest/gtest.h>

using namespace tilekit;

namespace {

// The string is built from a C string before it is copied, so a literal passed here ends at its
// first zero byte. Binary input has to be written as a byte list instead.
bytes of(const std::string& s) {
    return bytes(s.begin(), s.end());
}

// The lengths 0 to 6 cover each padding case: one leftover byte gives "==", two give "=", and full
// groups of three give none.
TEST(base64, rfc_4648_test_vectors) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode_base64(of(plain)), coded);
        EXPECT_EQ(decode_base64(coded, "t"), of(plain)) << coded;
    }
}

TEST(base64, every_byte_value_survives_and_white_space_is_skipped) {
    bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
    std::string text = encode_base64(all);
    EXPECT_EQ(decode_base64(text, "t"), all);
    // Offset 10 falls inside a group of four characters (10 = 2 * 4 + 2), so the decoder has to
    // skip white space in mid-group as well as between groups.
    text.insert(10, "\n   ");
    text.insert(0, "\n\t");
    EXPECT_EQ(decode_base64(text, "t"), all);
}

TEST(base64, malformed_text_is_refused) {
    // In order: an incomplete last group, a character outside the alphabet, padding too early in a
    // group, data after the padding, and three padding characters.
    for (const char* bad : {"Zm9", "Zm9v!A==", "Z=9v", "Zg==Zg==", "Zm9vY==="})
        EXPECT_THROW(decode_base64(bad, "t"), error) << bad;
}

TEST(zlib, a_stream_made_by_another_zlib_user_inflates) {
    // Python's zlib.compress(b"hello").
    const bytes hello = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9,
                         0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
    EXPECT_EQ(inflate_data(hello, 100, "t"), of("hello"));
}

TEST(zlib, both_wrappings_round_trip_and_gzip_is_recognized) {
    bytes data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * i % 251);
    const bytes z = deflate_zlib(data), g = deflate_gzip(data);
    EXPECT_FALSE(is_gzip(z));
    EXPECT_TRUE(is_gzip(g));
    // The same call takes both wrappings without being told which one it gets. The second argument
    // caps the output size, here far above 5000.
    EXPECT_EQ(inflate_data(z, 1 << 20, "t"), data);
    EXPECT_EQ(inflate_data(g, 1 << 20, "t"), data);
}

TEST(zlib, damaged_cut_short_and_oversized_streams_are_refused) {
    bytes data(5000, 'x');
    bytes z = deflate_zlib(data);
    const bytes cut(z.begin(), z.begin() + long(z.size() / 2));
    EXPECT_THROW(inflate_data(cut, 1 << 20, "t"), error);
    bytes damaged = z;
    // The checksum is the last four bytes, so the compressed data stays intact and this error
    // shows up only if the checksum is compared.
    damaged[z.size() - 2] ^= 0xff; // the Adler-32 checksum
    EXPECT_THROW(inflate_data(damaged, 1 << 20, "t"), error);
    EXPECT_THROW(inflate_data(of("not compressed"), 1 << 20, "t"), error);
    try {
        inflate_data(z, 100, "layer");
        FAIL();
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find("more than 100 bytes"), std::string::npos);
    }
}

} // namespace
