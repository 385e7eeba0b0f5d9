// export c: the tile set, the map and the palette as C or NASM source for a game.
#include "tools/tilekit/command_support.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/engine_export.h"

namespace tilekit {

namespace fs = std::filesystem;

// Settles the options before opening any input, so a bad --name is reported as a usage error even
// when a file is unreadable as well.
int export_c(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string tiles_file = args.get(opt_tiles);
    const std::string map_file = args.get(opt_map);
    const std::string palette_file = args.get(opt_palette);
    // An output of - has no stem to take a name from, so its symbols begin with level. Otherwise a
    // stem such as my-map becomes my_map.
    const std::string name = args.get(
        opt_symbol_name, output == standard_output ? "level" : identifier_from(stem_of(output)));
    if (!is_identifier(name))
        throw usage_error("--name " + name +
                          " is not a C identifier (letters, digits and _, "
                          "not starting with a digit)");
    const tile_set tiles = read_tile_set(host_path(tiles_file));
    const map_cells cells = read_map(host_path(map_file));
    const palette pal = read_palette(host_path(palette_file));
    // Holds pointers to the three locals above, so it must not outlive this function. The source
    // names go in without their folders.
    const engine_data data{&tiles, &cells, &pal, name,
                           stem_of(tiles_file) + host_path_text(host_path(tiles_file).extension()) +
                               ", " + host_path_text(host_path(map_file).filename()) + " and " +
                               host_path_text(host_path(palette_file).filename())};
    output_files out;
    // The text is complete before commit is called.
    out.add(host_path(output), args.has(opt_asm) ? nasm_source(data) : c_header(data));
    out.commit();
    return exit_ok;
}

} // namespace tilekit
