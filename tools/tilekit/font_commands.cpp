// font import and font export: the editor's font and Linux console fonts (PSF).
#include "tools/tilekit/command_support.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/psf_font.h"

namespace tilekit {

int font_import(const arguments& args) {
    const std::string input = one_input(args, "PSF font");
    const std::string output = args.required(opt_output);
    notes remarks;
    // Remarks gathered while decoding are held back and printed only once commit has returned, so
    // a failed write is not preceded by notes about the font.
    const font glyphs = font_from_psf(read_file(host_path(input), psf_input), input, &remarks);
    output_files out;
    out.add(host_path(output), bytes(glyphs.begin(), glyphs.end()));
    out.commit();
    print_notes(remarks);
    return exit_ok;
}

int font_export(const arguments& args) {
    no_inputs(args);
    const std::string output = args.required(opt_output);
    const std::string version = choice_option(args, opt_psf_version);
    const font glyphs = read_font(host_path(args.get(opt_font)));
    // Goes by the last extension alone: font.psf.gz is compressed, font.psf is not.
    const bool compress = host_path(output).extension() == ".gz";
    output_files out;
    // Only the text "1" selects version 1; whatever else choice_option returns is written as
    // version 2.
    out.add(host_path(output), psf_from_font(glyphs, version == "1" ? 1 : 2, compress));
    out.commit();
    return exit_ok;
}

} // namespace tilekit
