// tiles export and tiles import: the tile set as a sheet picture, or as one file a tile.
#include "tools/tilekit/command_support.h"
#include "tools/tilekit/commands.h"

#include <cstdio>

namespace tilekit {

namespace {

namespace fs = std::filesystem;

// A picture read from disk after its header was checked against the size the layout
// takes, so a file that declares a huge picture takes no memory.
picture read_picture(const fs::path& file, const sheet_layout& layout) {
    const bytes data = read_file(file, picture_kind(file));
    const image_header header = read_image_header(data, host_path_text(file));
    const sheet_layout standard;
    // A layout with the default columns and tile count and no gaps goes through check_sheet_size
    // first. The exact comparison below still applies to it, as to each other layout.
    if (layout.columns == standard.columns && layout.margin == 0 && layout.spacing == 0 &&
        layout.count() == standard.count())
        check_sheet_size(header.width, header.height, host_path_text(file));
    // Both sides must match exactly: a larger picture is refused too, not cropped. This has to
    // stay ahead of decode_image, since only the header has been looked at so far.
    if (header.width != layout.width() || header.height != layout.height())
        throw error(host_path_text(file) + ": is " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels; " + std::to_string(layout.width()) +
                    " x " + std::to_string(layout.height()) + " are wanted here");
    return decode_image(data, host_path_text(file));
}

// Export and import both build their names here, so a changed pattern would keep import from
// finding folders exported earlier. The index is padded to three digits: tile 7 gives
// tile-007.png, tile 255 gives tile-255.png.
std::string split_name(unsigned t) {
    char name[16];
    std::snprintf(name, sizeof name, "tile-%03u.png", t);
    return name;
}

} // namespace

// Option conflicts are refused before the tile set or palette is read. Both branches then only add
// finished files to `out`, and the single commit at the end comes after the last picture is
// encoded, so an encoding error in a late tile is thrown before it.
int tiles_export(const arguments& args) {
    no_inputs(args);
    sheet_layout layout = layout_of(args);
    layout.scale = number_option(args, opt_sheet_scale);
    if (args.has(opt_split) && args.has(opt_output))
        throw usage_error("--output and --split exclude each other");
    // Called for its check alone; the value is fetched again in the branch that uses it.
    if (!args.has(opt_split)) args.required(opt_output);
    if (args.has(opt_split) && (args.has(opt_animate) || args.has(opt_picture_format)))
        throw usage_error("--split writes PNG files; --animate and --format do not apply");
    const tile_set tiles = read_tile_set(host_path(args.get(opt_tiles)));
    const palette pal = read_palette(host_path(args.get(opt_palette)));
    output_files out;
    if (args.has(opt_split)) {
        const fs::path folder = host_path(args.get(opt_split));
        std::error_code ec;
        // A folder that already exists is no error here, so a second export can go to the same
        // place.
        fs::create_directories(folder, ec);
        if (ec) throw error(host_path_text(folder) + ": cannot make the folder: " + ec.message());
        // The range includes its last tile, and files carry the tile's index in the set, not its
        // place in the range: 16 to 18 gives tile-016.png to tile-018.png.
        for (unsigned t = layout.first; t <= layout.last; ++t)
            out.add(folder / split_name(t), encode_png(tile_picture(tiles, pal, t, layout.scale)));
    } else {
        const std::string output = args.get(opt_output);
        const image_format format = picture_format(args, output);
        check_animate(args, format);
        out.add(host_path(output), picture_file(layout_picture(tiles, pal, layout), format, pal,
                                                args.has(opt_animate), output));
    }
    out.commit();
    return exit_ok;
}

// Tiles are written into one tile set in memory, from a single sheet or from one file per tile,
// and that set is added to the output once all of them have been read.
int tiles_import(const arguments& args) {
    const std::string output = args.required(opt_output);
    if (args.has(opt_palette) && args.has(opt_palette_out))
        throw usage_error("--palette and --palette-out exclude each other");
    if (args.has(opt_sheet_scale))
        throw usage_error("--scale is for export only; a scaled sheet cannot be read back");
    const sheet_layout layout = layout_of(args);
    if (args.has(opt_split)) {
        no_inputs(args);
        if (args.has(opt_columns) || args.has(opt_margin) || args.has(opt_spacing))
            throw usage_error("--split reads one file per tile; --columns, --margin and "
                              "--spacing do not apply");
    }
    const std::string sheet = args.has(opt_split) ? "" : one_input(args, "tile sheet");
    // A part of the set goes into the rest of an existing tile set.
    const bool whole = layout.first == 0 && layout.last == tile_count - 1;
    tile_set tiles =
        whole ? tile_set(tile_set_bytes) : read_tile_set(host_path(args.get(opt_tiles)));
    if (whole && args.has(opt_tiles))
        throw usage_error("--tiles names the tile set a --range goes into");
    palette pal{};
    if (!args.has(opt_palette_out)) pal = read_palette(host_path(args.get(opt_palette)));
    // Null means there is no palette to match: the colors then come from the pictures and end up
    // in `taken`, which is what --palette-out writes.
    const palette* against = args.has(opt_palette_out) ? nullptr : &pal;
    notes remarks;
    palette taken{};
    if (args.has(opt_split)) {
        const fs::path folder = host_path(args.get(opt_split));
        sheet_layout one;
        one.columns = 1;
        for (unsigned t = layout.first; t <= layout.last; ++t) {
            const fs::path file = folder / split_name(t);
            one.first = one.last = t;
            palette this_one{};
            // Only the first file gets a place for notes; later ones pass null, so a remark true
            // of the whole folder is not repeated for each tile.
            tiles_from_layout(read_picture(file, one), one, against, &this_one, tiles,
                              host_path_text(file), t == layout.first ? &remarks : nullptr);
            // Without a palette to match, every tile's indices must mean the same colors.
            if (!against && t != layout.first && this_one != taken)
                throw error(host_path_text(file) + ": its palette is not the one of " +
                            host_path_text(folder / split_name(layout.first)) +
                            "; the tiles of one set share one palette");
            // Each file is compared with the one before it; as those were all equal so far, the
            // message can name the first tile's file.
            taken = this_one;
        }
    } else {
        const picture image = read_picture(host_path(sheet), layout);
        tiles_from_layout(image, layout, against, &taken, tiles, sheet, &remarks);
    }
    output_files out;
    out.add(host_path(output), tiles);
    // Only a partial import has read this file, and its result may go back over it.
    if (!whole) out.may_replace(host_path(args.get(opt_tiles)));
    if (args.has(opt_palette_out))
        out.add(host_path(args.get(opt_palette_out)), bytes(taken.begin(), taken.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

} // namespace tilekit
