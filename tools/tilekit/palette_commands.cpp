// palette export and palette import: the editor palette in paint programs' palette files,
// and as a picture of swatches.
#include "tools/tilekit/command_support.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/palette_formats.h"

#include <optional>

namespace tilekit {

namespace {

palette_format chosen_format(const arguments& args, const std::string& file,
                             std::optional<palette_format> sniffed) {
    if (args.has(opt_palette_format)) {
        const auto named = palette_format_named(args.get(opt_palette_format));
        if (!named)
            throw usage_error("unknown --format " + args.get(opt_palette_format) + " (" +
                              option_limit(opt_palette_format) + ")");
        return *named;
    }
    if (sniffed) return *sniffed;
    if (const auto by_name = palette_format_of(host_path(file))) return *by_name;
    throw usage_error("cannot tell the palette format of " + file +
                      " from its name; give --format " + option_limit(opt_palette_format));
}

// The palette of an indexed picture, whatever its size: only its header and colors matter,
// but a picture that could not be decoded in reasonable memory is refused first.
palette palette_of_picture(const bytes& data, const std::string& name, notes* remarks) {
    const image_header header = read_image_header(data, name);
    if (!header.indexed)
        throw error(name + ": is a " + image_format_name(header.format) +
                    " picture without a palette (its pixels carry colors); save it with a "
                    "palette of up to 256 colors");
    constexpr unsigned largest_side = 4096;
    if (header.width > largest_side || header.height > largest_side)
        throw error(name + ": declares " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) +
                    " pixels; a palette is taken from pictures "
                    "of up to 4096 x 4096");
    const picture image = decode_image(data, name);
    if (!image.indexed) throw error(name + ": has no palette");
    palette taken{};
    notes own;
    // Only the colors are wanted: one pixel of index 0 carries them, so that a picture with
    // translucent or unused colors still gives its palette.
    picture colors_only;
    colors_only.width = colors_only.height = 1;
    colors_only.indexed = true;
    colors_only.pixels = {0};
    colors_only.colors = image.colors;
    for (rgba& c : colors_only.colors) c.a = 255;
    take_indices(colors_only, taken, name, &own);
    if (remarks) remarks->insert(remarks->end(), own.begin(), own.end());
    return taken;
}

} // namespace

int palette_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string input = args.get(opt_palette);
    const auto picture_kind =
        args.has(opt_palette_format) ? std::nullopt : image_format_of(host_path(output));
    if (picture_kind) {
        if (args.has(opt_act_trailer) || args.has(opt_palette_name))
            throw usage_error("--act-trailer and --name apply to palette files, not pictures");
        const bool strip = args.has(opt_strip);
        const unsigned swatch =
            strip && !args.has(opt_swatch) ? 1 : number_option(args, opt_swatch);
        const palette pal = read_palette(host_path(input));
        output_files out;
        out.add(host_path(output),
                encode_image(palette_picture(pal, swatch, strip), *picture_kind));
        out.commit();
        return exit_ok;
    }
    if (args.has(opt_swatch) || args.has(opt_strip))
        throw usage_error("--swatch and --strip apply to pictures (" +
                          std::string(image_extensions) + ")");
    const palette_format format = chosen_format(args, output, std::nullopt);
    if (args.has(opt_act_trailer) && format != palette_format::act)
        throw usage_error("--act-trailer applies only to the act format");
    const palette pal = read_palette(host_path(input));
    output_files out;
    out.add(host_path(output),
            write_palette_as(pal, format, args.get(opt_palette_name, stem_of(input)),
                             args.has(opt_act_trailer)));
    out.commit();
    return exit_ok;
}

int palette_import(const arguments& args) {
    const std::string input = one_input(args, "palette file");
    const std::string output = args.required(opt_output);
    if (args.has(opt_palette_format))
        chosen_format(args, input, std::nullopt); // a bad name exits 2
    // Pictures may be larger than palette files; the name tells which ceiling applies.
    const bytes data = read_file(host_path(input), image_format_of(host_path(input))
                                                       ? picture_kind(host_path(input))
                                                       : palette_file_input);
    notes remarks;
    palette pal{};
    if (!args.has(opt_palette_format) && sniff_image_format(data)) {
        pal = palette_of_picture(data, input, &remarks);
    } else {
        // A .pal may be JASC text or a raw table; the content decides before the name does.
        const palette_format format = chosen_format(args, input, sniff_palette_format(data));
        if (format == palette_format::jasc && !sniff_palette_format(data) &&
            !args.has(opt_palette_format))
            throw error(input + ": not a JASC-PAL palette; for a raw table of 8-bit colors give "
                                "--format act");
        pal = read_palette_as(data, format, input, &remarks);
    }
    output_files out;
    out.add(host_path(output), bytes(pal.begin(), pal.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

} // namespace tilekit
