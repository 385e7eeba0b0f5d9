/*
 * Turns parsed options into what commands share: a sheet layout, an output format and the encoded
 * picture. check_animate has to come before picture_file, which writes a GIF whenever animate is
 * set, whatever format it was given. Errors from the calls below are rethrown as usage errors or
 * with the output's name in front.
 */
#include "tools/tilekit/command_support.h"

#include <cstdio>

namespace tilekit {

namespace fs = std::filesystem;

void print_notes(const notes& remarks) {
    for (const std::string& n : remarks) std::fprintf(stderr, "tilekit: note: %s\n", n.c_str());
}

// Just the last extension goes: font.psf.gz becomes font.psf.
std::string stem_of(const std::string& file) {
    return host_path_text(host_path(file).stem());
}

sheet_layout layout_of(const arguments& args) {
    sheet_layout layout;
    layout.columns = number_option(args, opt_columns);
    layout.margin = number_option(args, opt_margin);
    layout.spacing = number_option(args, opt_spacing);
    if (args.has(opt_range)) {
        try {
            parse_range(args.get(opt_range), layout);
        } catch (const error& e) {
            // A bad range is a mistake of the command line, so it has to leave as a usage_error.
            throw usage_error(e.what());
        }
    }
    return layout;
}

image_format picture_format(const arguments& args, const std::string& output) {
    if (args.has(opt_picture_format)) {
        const std::string name = args.get(opt_picture_format);
        // A made-up file name such as x.gif lets the extension lookup judge the format name; iff
        // and ilbm are refused here even if that lookup knows them.
        const auto named = image_format_of("x." + name);
        if (!named || name == "iff" || name == "ilbm")
            throw usage_error("unknown --format " + name + " (" + option_limit(opt_picture_format) +
                              ")");
        return *named;
    }
    // Any other name gets PNG, as it always has.
    return image_format_of(output).value_or(image_format::png);
}

bytes picture_file(const picture& image, image_format format, const palette& pal, bool animate,
                   const std::string& output) {
    try {
        return animate ? encode_cycling_gif(image, pal) : encode_image(image, format);
    } catch (const error& e) {
        throw error((output == "-" ? std::string("standard output") : output) + ": " + e.what());
    }
}

void check_animate(const arguments& args, image_format format) {
    if (args.has(opt_animate) && format != image_format::gif)
        throw usage_error("--animate writes a GIF; give an output ending in .gif");
}

const input_kind& picture_kind(const fs::path& file) {
    const auto format = image_format_of(file);
    return !format || *format == image_format::png ? png_input : picture_input;
}

} // namespace tilekit
