// map export, map import and map render: the map as a Tiled map and as a picture.
#include "tools/tilekit/command_support.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/tiled.h"

namespace tilekit {

namespace fs = std::filesystem;

// Refuses a bad output extension or tileset name before reading an input. The three files built by
// export_tiled then go through one output_files, so they are committed together.
int map_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const auto format = tiled_format_of(host_path(output));
    if (!format) throw usage_error("the output must end in .tmx (XML) or .tmj (JSON)");
    const std::string tiles_file = args.get(opt_tiles);
    const std::string map_file = args.get(opt_map);
    // Without --tileset the tileset and its image take their name from the tile set file, so the
    // check below covers that derived name too.
    const std::string stem = args.get(opt_tileset, stem_of(tiles_file));
    if (stem.empty() || stem.find('/') != std::string::npos)
        throw usage_error("--tileset takes a file name without folder or extension");
    const map_cells cells = read_map(host_path(map_file));
    const tile_set tiles = read_tile_set(host_path(tiles_file));
    const palette pal = read_palette(host_path(args.get(opt_palette)));
    const tiled_export files =
        export_tiled(cells, tiles, pal, *format, stem, stem_of(map_file), layout_of(args));
    // The tileset and image land beside the map: for out/level.tmx the folder is out. For a bare
    // level.tmx it is empty, and joining a name to an empty path leaves the name as it is.
    const fs::path folder = host_path(output).parent_path();
    output_files out;
    out.add(host_path(output), files.map);
    out.add(folder / host_path(files.tileset_file), files.tileset);
    out.add(folder / host_path(files.image_file), files.image);
    out.commit();
    return exit_ok;
}

// The cells alone are written unless --tiles-out is given; only then is the tileset's image
// opened. The palette for the tiles comes either from the image (--palette-out) or from a palette
// file, hence the two option checks before reading.
int map_import(const arguments& args) {
    const std::string input = one_input(args, "Tiled map");
    const std::string output = args.required(opt_output);
    const bool with_tiles = args.has(opt_tiles_out);
    if (!with_tiles && (args.has(opt_palette) || args.has(opt_palette_out)))
        throw usage_error("--palette and --palette-out only apply together with --tiles-out");
    if (args.has(opt_palette) && args.has(opt_palette_out))
        throw usage_error("--palette and --palette-out exclude each other");
    const tiled_map map = read_tiled_map(host_path(input));
    notes remarks;
    output_files out;
    out.add(host_path(output), bytes(map.cells.begin(), map.cells.end()));
    if (with_tiles) {
        fs::path image_file;
        const tiled_tileset tileset = read_tiled_tileset(map, host_path(input), image_file);
        const bytes image_data = read_file(image_file, picture_kind(image_file));
        const image_header header = read_image_header(image_data, host_path_text(image_file));
        // Called with the size from the header, ahead of decode_image, so a layout that does not
        // suit the picture is refused before its pixels are decoded. The result is not used.
        tileset_layout(tileset, header.width, header.height, host_path_text(image_file));
        const picture image = decode_image(image_data, host_path_text(image_file));
        const std::string name = host_path_text(image_file);
        if (args.has(opt_palette_out)) {
            palette taken{};
            // This call fills taken, so it has to come before the palette is added below. One
            // palette pointer is null in each branch: here the colors are an output, in the other
            // branch an input.
            out.add(host_path(args.get(opt_tiles_out)),
                    tiles_from_tileset(tileset, image, nullptr, &taken, name, &remarks));
            out.add(host_path(args.get(opt_palette_out)), bytes(taken.begin(), taken.end()));
        } else {
            const palette pal = read_palette(host_path(args.get(opt_palette)));
            out.add(host_path(args.get(opt_tiles_out)),
                    tiles_from_tileset(tileset, image, &pal, nullptr, name, &remarks));
        }
    }
    out.commit();
    // Printed after the commit, so when writing throws, no remarks appear about files that were
    // not made.
    print_notes(remarks);
    return exit_ok;
}

// Scale, format and --animate are settled before the three inputs are read, so a usage error is
// reported even when a file is also missing.
int map_render(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const unsigned scale = number_option(args, opt_map_scale);
    const image_format format = picture_format(args, output);
    check_animate(args, format);
    const map_cells cells = read_map(host_path(args.get(opt_map)));
    const tile_set tiles = read_tile_set(host_path(args.get(opt_tiles)));
    const palette pal = read_palette(host_path(args.get(opt_palette)));
    output_files out;
    out.add(host_path(output), picture_file(map_picture(cells, tiles, pal, scale), format, pal,
                                            args.has(opt_animate), output));
    out.commit();
    return exit_ok;
}

} // namespace tilekit
