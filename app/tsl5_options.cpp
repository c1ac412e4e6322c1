/*
 * Builds the table of tsl5's options once, on first use, and answers questions from it. make_rows
 * fills the table, tsl5_options keeps it for the life of the process, and other functions walk it
 * to list the names, look up a row or write the schema, for which options_json asks default_text
 * about each row in turn. Settings are reached through the accessor functions stored in the rows,
 * not by option id. No call order is needed, as the first call that needs the table builds it.
 * Rows are handed out by reference or pointer, and their texts are mostly bare pointers, so what
 * they point to has to last as long as the table.
 */
#include "app/tsl5_options.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>

#include "tables/line_timings.h"

namespace tsl {

namespace {

using S = ConversionSettings;
using tsl::ScreenLayout;
using O = Tsl5Option;
using K = ValueKind;

// What a Spectrum 512 file sets itself (checked against the format's rules
// by the tests).
std::vector<std::pair<const char*, const char*>> spectrum_file_implies() {
    // The first text of each pair must be the first name of its row ("-f", not "--fields"), the
    // spelling option_row_named finds, and the second a value that row takes: "1" is a choice of
    // -f, "st" one of -cd, and "spectrum" has to be a name in line_timings(). These are plain
    // strings the compiler cannot check, so a renamed option or choice has to be changed here as
    // well.
    return {{"--timing", "spectrum"}, {"-f", "1"}, {"-cd", "st"}};
}

// Each display mode, labelled with its name and summary.
std::vector<OptionChoice> timing_choices() {
    // A deque, because push_back leaves its existing elements where they are. A growing vector
    // would move its strings, and the c_str() pointers already stored in the choices could dangle,
    // as short strings usually keep their characters inside the object. It is static because the
    // choices outlive this call. Each call would append a further set of labels; make_rows is the
    // only caller.
    static std::deque<std::string> labels;  // the rows point into it for the process's life
    std::vector<OptionChoice> choices;
    for (const LineTiming& timing : line_timings()) {
        labels.push_back(std::string(timing.name) + ": " + timing.summary);
        // The value is the entry's own name, not a copy, so the list from line_timings() has to
        // live as long as the rows. The number stays 0 for each mode, since --timing keeps the
        // word itself in a text setting and has no integer to fill.
        choices.push_back({timing.name, labels.back().c_str()});
    }
    return choices;
}

// Designated initialisers must follow the order of OptionRow's members; one left out takes its
// default. The order of the rows is that of the usage text. A row fills at most one of the four
// settings; help, --crop, -o and --options-json fill none. A word row with an integer setting
// stores the choice's number ("ste" gives 4), while --timing stores the word. The percent row
// gives its range in per cent, although its setting holds a fraction. A refusal is a printf
// format, so a literal per cent sign is doubled in it.
std::vector<OptionRow> make_rows() {
    // clang-format off
    return {
        {.id = O::help, .names = {"-?", "-h", "--help"},
         .usage = " -?, -h, --help\t\t> show help/usage\n", .help = "show the options and wait for a key"},
        {.id = O::verbose, .names = {"-v", "--verbose"}, .switch_setting = field_at<&S::verbose>,
         .usage = " -v, --verbose\t\t> more output\n", .help = "say every step in detail"},
        {.id = O::quiet, .names = {"-q", "--quiet"}, .switch_setting = field_at<&S::quiet>,
         .usage = " -q, --quiet\t\t> less output\n", .help = "say only warnings, errors and figures"},
        {.id = O::wait_key, .names = {"-k", "--wait-key"}, .switch_setting = field_at<&S::wait_key>,
         .usage = " -k, --wait-key\t\t> wait key on exit\n", .help = "wait for a key at the end"},
        {.id = O::diagnostics, .names = {"-dg", "--diagnostics"}, .switch_setting = field_at<&S::diagnostics>,
         .usage = " -dg, --diagnostics\t> emit diagnostics\n",
         .help = "write diagnostic pictures in the current folder and say the error figures"},
        {.id = O::jobs, .names = {"-j", "--jobs"}, .kind = K::integer, .whole_text = true,
         .integer_setting = integer_setting<&S::jobs>(),
         .low = 0, .high = max_jobs, .refusal = "error - invalid job count: %s\n",
         .usage = " -j, --jobs\t\t> tasks converted side by side 0-%d (0: one a core)\n", .usage_fill = UsageFill::high,
         .help = "pictures converted side by side; 0 is one a processor core"},
        {.id = O::max_megapixels, .names = {"--max-megapixels"}, .kind = K::integer, .whole_name_only = true,
         .whole_text = true, .integer_setting = integer_setting<&S::max_megapixels>(),
         .low = 1, .high = max_megapixels_limit, .refusal = "error - invalid megapixel limit: %s (range 1 -> 4096)\n",
         .usage = " --max-megapixels	> largest picture taken, in megapixels 1-%d (256)\n",
         .usage_fill = UsageFill::high,
         .help = "a larger picture is refused before it is decoded"},

        {.id = O::fields, .names = {"-f", "--fields"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::layout, &ScreenLayout::fields>(),
         .low = 0, .high = 2, .refusal = "error - invalid field count: %s\n",
         .choices = {{"2", "two, alternating (finer levels, a little shimmer)", 2}, {"1", "one (steady)", 1}},
         .usage = " -f, --fields\t\t> # image fields 1-2\n", .blank_line_before = true,
         .group = "Machine and fields", .label = "fields", .help = "how many screens alternate, 50 times a second",
         .studio = true},
        {.id = O::fieldmode, .names = {"-fm", "--fieldmode"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::layout, &ScreenLayout::fieldmode>(),
         .low = 0, .high = 2, .refusal = "error - invalid field mode: %s\n",
         .choices = {{"0", "each field its own bitmap", 0}, {"1", "shared bitmap (one field, two palettes)", 1},
                     {"2", "shared palette", 2}},
         .usage = " -fm, --fieldmode\t\t> # field mode 0,1,2\n",
         .group = "Machine and fields", .label = "field mode", .help = "what the two fields share", .studio = true},
        {.id = O::method, .names = {"-m", "--method"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::method>(),
         .low = 0, .high = 7, .refusal = "error - invalid method: %s\n",
         .choices = {{"0", "simple", 0}, {"1", "scan subdivision", 1}, {"2", "random sampling", 2},
                     {"3", "bin balancer (slow)", 3}, {"4", "scan subdivision, refined", 4},
                     {"5", "self-organising map (slow)", 5}, {"6", "bin balancer, high quality (slow)", 6},
                     {"7", "for the eye (best)", 7}},
         .usage = " -m, --method\t\t> reduction type 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Method", .label = "method", .help = "how each line's colours are chosen", .studio = true},
        {.id = O::samples_per_degree, .names = {"--spd"}, .kind = K::number, .whole_name_only = true,
         .whole_text = true,
         .number_setting = field_at<&S::reduction, &Reduction::samples_per_degree>, .low = 1, .high = 64, .step = 1,
         .refusal = "error - invalid samples per degree: %s (range 1 -> 64)\n",
         .usage = " --spd\t\t\t> -m 7 viewing distance: samples a degree 1-64 (16)\n",
         .group = "Method", .label = "viewing distance",
         .help = "method 7's viewing distance: 16 is a 21 cm picture seen from 60 cm; less is closer",
         .studio = true},
        {.id = O::lace_type, .names = {"-lt", "--lace-type"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::lace_type>(),
         .low = 0, .high = 6, .refusal = "error - invalid interlace type: %s\n",
         .choices = {{"0", "none", 0}, {"1", "alternate lines", 1}, {"2", "alternate columns", 2},
                     {"3", "checkerboard", 3}, {"4", "random", 4}, {"5", "none", 5}, {"6", "no interlace unit", 6}},
         .usage = " -lt, --lace-type\t> i'lace method 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Dither and error feedback", .label = "interlace",
         .help = "how the two fields share out neighbouring levels",
         .studio = true},
        {.id = O::dither_type, .names = {"-dt", "--dither-type"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::dither_type>(),
         .given_flag = &S::dither_type_given,
         .low = 0, .high = 8, .refusal = "error - invalid dither type: %s\n",
         .choices = {{"0", "none", 0}, {"1", "random noise", 1}, {"2", "stipple", 2}, {"3", "coloured noise", 3},
                     {"4", "tiny", 4}, {"5", "Bayer 4 x 4", 5}, {"6", "meshed", 6}, {"7", "panmagic", 7},
                     {"8", "Bayer 8 x 8", 8}},
         .usage = " -dt, --dither-type\t> input dither 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Dither and error feedback", .label = "input dither",
         .help = "a pattern added to the picture before its colours are chosen",
         .studio = true},
        {.id = O::dither_level, .names = {"-dl", "--dither-level"}, .kind = K::number,
         .number_setting = field_at<&S::reduction, &Reduction::dither_level>, .given_flag = &S::dither_level_given,
         .low = -8, .high = 8, .step = 0.1, .refusal = "error - invalid dither level: %s\n",
         .usage = " -dl, --dither-level\t> dither strength 0.0-1.0\n",
         .group = "Dither and error feedback", .label = "dither strength",
         .help = "how strong that pattern is, in levels", .studio = true},
        {.id = O::error_type, .names = {"-et", "--error-type"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::error_type>(),
         .given_flag = &S::error_type_given,
         .low = 0, .high = 2, .refusal = "error - invalid error diffusion type: %s\n",
         .choices = {{"0", "none", 0}, {"1", "into the other field", 1}, {"2", "into the neighbours", 2}},
         .usage = " -et, --error-type\t> output diffusion 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Dither and error feedback", .label = "error feedback", .help = "where each pixel's error goes",
         .studio = true},
        {.id = O::error_level, .names = {"-el", "--error-level"}, .kind = K::percent,
         .number_setting = field_at<&S::reduction, &Reduction::error_level>, .given_flag = &S::error_level_given,
         .low = 0, .high = 100, .step = 0.1, .refusal = "error - invalid error level: %s%%\n",
         .usage = " -el, --error-level\t> error feedback 0-100%\n",
         .group = "Dither and error feedback", .label = "feedback level %",
         .help = "how much of the error is passed on, per cent", .studio = true},
        {.id = O::error_iters, .names = {"-ei", "--error-iters"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::error_iters>(), .low = 1, .high = 49,
         .refusal = "error - invalid error number of error iterations: %s\n",
         .usage = " -ei, --error-iters\t> FIELD error iterations\n",
         .group = "Dither and error feedback", .label = "feedback passes",
         .help = "passes over both fields when the error goes to the other field",
         .studio = true},
        {.id = O::spatialerr_type, .names = {"-spet", "--spatialerr-type"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::spatialerr_type>(), .low = 0, .high = 8,
         .refusal = "error - invalid error diffusion type: %s\n",
         .choices = {{"0", "Floyd-Steinberg", 0}, {"1", "Jarvis-Judice-Ninke", 1}, {"2", "Zhigang Fan", 2},
                     {"3", "Shiau-Fan 1", 3}, {"4", "Shiau-Fan 2", 4}, {"5", "Stucki", 5}, {"6", "Burkes", 6},
                     {"7", "Sierra", 7}, {"8", "Atkinson", 8}},
         .usage = " -spet, --spatialerr-type\t> spatial error type 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Dither and error feedback", .label = "diffusion pattern",
         .help = "the pattern that spreads the error over the neighbours",
         .studio = true},
        {.id = O::nn_depth, .names = {"-nnd", "--nn-depth"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::reduction, &Reduction::nn_depth>(),
         .low = 1, .high = 20, .refusal = "error - invalid NN depth: %s\n",
         .usage = " -nnd, --nn-depth     > neural net depth 1-16\n",
         .group = "Advanced", .label = "map depth", .help = "method 5: training rounds, 2 to this power",
         .studio = true},
        {.id = O::nn_breadth, .names = {"-nnb", "--nn-breadth"}, .kind = K::number,
         .number_setting = field_at<&S::reduction, &Reduction::nn_breadth>, .low = 0.01, .high = 1, .step = 0.01,
         .refusal = "error - invalid NN breadth: %s (range 0.0 -> 1.0)\n",
         .usage = " -nnb, --nn-breadth   > neural net breadth 0.0-1.0\n",
         .group = "Advanced", .label = "map breadth", .help = "method 5: the share of pixels each round sees",
         .studio = true},
        {.id = O::nn_rate, .names = {"-nnr", "--nn-rate"}, .kind = K::number,
         .number_setting = field_at<&S::reduction, &Reduction::nn_rate>,
         .low = 0.0001, .high = 1, .step = 0.0001, .refusal = "error - invalid NN rate: %s (range 0.0 -> 1.0)\n",
         .usage = " -nnr, --nn-rate      > neural net rate 0.0-1.0\n",
         .group = "Advanced", .label = "map rate", .help = "method 5: how fast it learns", .studio = true},
        {.id = O::pfm_gamma, .names = {"-pfmg", "--pfm-gamma"}, .kind = K::number,
         .number_setting = field_at<&S::reduction, &Reduction::pfm_gamma>,
         .low = 0, .high = 100, .step = 0.1, .refusal = "error - invalid PFM gamma: %s\n",
         .usage = " -pfmg, --pfm-gamma\t> PFM gamma\n",
         .group = "Advanced", .label = "mask gamma", .help = "methods 3 to 7: how sharply busy areas count less",
         .studio = true},
        {.id = O::pfm_influence, .names = {"-pfmi", "--pfm-influence"}, .kind = K::number,
         .number_setting = field_at<&S::reduction, &Reduction::pfm_influence>, .low = 0, .high = 1, .step = 0.00001,
         .refusal = "error - invalid PFM influence: %s (range 0.0 -> 1.0)\n",
         .usage = " -pfmi\t\t\t> PFM influence\n",
         .group = "Advanced", .label = "mask influence", .help = "methods 3 to 7: how much busy areas count less",
         .studio = true},
        {.id = O::pfm_source, .names = {"-pfms", "--pfm-source"}, .kind = K::text,
         .text_setting = field_at<&S::reduction, &Reduction::pfm_source>,
         .usage = " -pfms, --pfm-source\t> PFM source PNG\n",
         .help = "a PNG whose red channel says how much each pixel's error matters"},

        {.id = O::pct_source, .names = {"-pct", "--pct-source"}, .kind = K::text,
         .text_setting = field_at<&S::pct_source>,
         .usage = " -pct, --pct-source\t> palette conversion table (.CSV)\n", .blank_line_before = true,
         .help = "a CSV file of which palette each register shows at each column"},
        {.id = O::dpt_source, .names = {"-dpt", "--dpt-source"}, .kind = K::text,
         .text_setting = field_at<&S::dpt_source>,
         .usage = " -dpt, --dpt-source\t> dynamic point table (.CSV)\n",
         .help = "a CSV file of the registers each column may not use"},
        {.id = O::timing, .names = {"--timing"}, .kind = K::word, .whole_name_only = true,
         .text_setting = field_at<&S::timing>, .refusal = "error - invalid timing: %s (%s)\n",
         .choices = timing_choices(),
         .usage = " --timing NAME\t\t> a display mode of our display program: %s\n",
         .usage_fill = UsageFill::timing_names,
         .group = "Machine and fields", .label = "display mode",
         .help = "the display mode: how many colours a line, and the screen's size",
         .studio = true},
        {.id = O::write_tables, .names = {"--write-tables"}, .kind = K::text, .whole_name_only = true,
         .text_setting = field_at<&S::tables_dir>,
         .usage = " --write-tables DIR\t> write the timing's PCT and DPT as CSV files there, then stop\n",
         .help = "write the display mode's two tables as CSV files in this folder, and convert nothing"},

        {.id = O::format, .names = {"--format"}, .kind = K::word, .whole_name_only = true,
         .integer_setting = integer_setting<&S::output, &OutputFormat::container>(),
         .refusal = "error - invalid format: %s (tsl, spu or spc)\n",
         .choices = {{"tsl", "our own picture file (.TSL)", 0},
                     {"spu", "Spectrum 512, uncompressed (.SPU)", 1, true, spectrum_file_implies()},
                     {"spc", "Spectrum 512, compressed (.SPC)", 2, true, spectrum_file_implies()}},
         .usage = " --format\t\t> tsl (default), spu or spc: a Spectrum 512 file (one ST field)\n",
         .group = "Machine and fields", .label = "file format",
         .help = "the kind of file written: ours, or Spectrum 512's, which every ST viewer reads (one field, ST colours)",
         .studio = true},

        {.id = O::crop, .names = {"--crop"}, .kind = K::geometry, .whole_name_only = true,
         .refusal = "error - invalid crop: %s (WxH+X+Y)\n",
         .usage = " --crop WxH+X+Y\t\t> use this part of the picture (source pixels)\n", .blank_line_before = true,
         .group = "Framing and tone", .label = "crop WxH+X+Y",
         .help = "convert only this part of the picture, in its own pixels",
         .studio = true},
        {.id = O::fit, .names = {"--fit"}, .kind = K::word, .whole_name_only = true,
         .integer_setting = integer_setting<&S::framing, &Framing::fit_mode>(),
         .refusal = "error - invalid fit: %s (stretch, fit or fill)\n",
         .choices = {{"stretch", "stretch to the screen", 0}, {"fit", "whole picture, black bars", 1},
                     {"fill", "fill the screen, centre cropped", 2}},
         .usage = " --fit\t\t\t> stretch (default), fit (black bars), fill (centred crop)\n",
         .group = "Framing and tone", .label = "fit", .help = "how a picture of another shape meets the screen",
         .studio = true},
        {.id = O::gamma, .names = {"--gamma"}, .kind = K::number, .whole_name_only = true, .whole_text = true,
         .number_setting = field_at<&S::framing, &Framing::gamma>, .low = 0.2, .high = 5, .step = 0.01,
         .refusal = "error - invalid gamma: %s (range 0.2 -> 5)\n",
         .usage = " --gamma\t\t> channel v -> v^(1/gamma), 0.2-5 (1)\n",
         .group = "Framing and tone", .label = "gamma", .help = "above 1 lightens the middle tones", .studio = true,
         .slider = true},
        {.id = O::contrast, .names = {"--contrast"}, .kind = K::number, .whole_name_only = true,
         .takes_negative_number = true, .whole_text = true, .number_setting = field_at<&S::framing, &Framing::contrast>,
         .low = -1,
         .high = 1, .step = 0.01,
         .refusal = "error - invalid contrast: %s (range -1 -> 1)\n",
         .usage = " --contrast\t\t> then spread around mid grey x (1+c), -1-1 (0)\n",
         .group = "Framing and tone", .label = "contrast", .help = "more or less difference between light and dark",
         .studio = true,
         .slider = true},
        {.id = O::brightness, .names = {"--brightness"}, .kind = K::number, .whole_name_only = true,
         .takes_negative_number = true, .whole_text = true,
         .number_setting = field_at<&S::framing, &Framing::brightness>, .low = -1,
         .high = 1, .step = 0.01,
         .refusal = "error - invalid brightness: %s (range -1 -> 1)\n",
         .usage = " --brightness\t\t> then + b, -1-1 (0)\n",
         .group = "Framing and tone", .label = "brightness", .help = "lighter or darker", .studio = true,
         .slider = true},
        {.id = O::saturation, .names = {"--saturation"}, .kind = K::number, .whole_name_only = true, .whole_text = true,
         .number_setting = field_at<&S::framing, &Framing::saturation>, .low = 0, .high = 2, .step = 0.01,
         .refusal = "error - invalid saturation: %s (range 0 -> 2)\n",
         .usage = " --saturation\t\t> then spread around the pixel's grey x s, 0-2 (1)\n",
         .group = "Framing and tone", .label = "saturation", .help = "0 is grey, 2 twice as colourful", .studio = true,
         .slider = true},

        {.id = O::colour_depth, .names = {"-cd", "--colour-depth"}, .kind = K::word,
         .integer_setting = integer_setting<&S::layout, &ScreenLayout::colour_depth>(),
         .refusal = "error - invalid native colour depth: %s\n",
         .choices = {{"ste", "STE (4096 colours)", 4}, {"st", "ST (512 colours)", 3}},
         .usage = " -cd, --colour-depth\t> st/3, ste/4\n", .blank_line_before = true,
         .group = "Machine and fields", .label = "machine", .help = "the machine the picture is for", .studio = true},
        {.id = O::xsize, .names = {"-x", "--xsize"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::layout, &ScreenLayout::xsize>(),
         // 32768 would overflow the 16-bit coordinates of the reduction units.
         .low = 2, .high = 32767, .refusal = "error - invalid x size: %s\n",
         .usage = " -x, --xsize\t\t> image width (320)\n", .help = "the screen's width in pixels"},
        {.id = O::ysize, .names = {"-y", "--ysize"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::layout, &ScreenLayout::ysize>(),
         .low = 2, .high = 32767, .refusal = "error - invalid y size: %s\n",
         .usage = " -y, --ysize\t\t> image height (200)\n", .help = "the screen's height in pixels"},
        {.id = O::storage, .names = {"-s", "--storage"}, .kind = K::integer,
         .integer_setting = integer_setting<&S::output, &OutputFormat::storage>(),
         .low = 0, .high = 4, .refusal = "error - invalid storage format: %s\n",
         .choices = {{"0", "compressed", 0}, {"1", "compressed (format 1)", 1}, {"2", "raw", 2},
                     {"3", "raw, without header", 3, false}, {"4", "header alone", 4, false}},
         .usage = " -s, --storage\t\t> output format 0-%d\n", .usage_fill = UsageFill::high,
         .group = "Advanced", .label = "storage", .help = "how the file stores the picture", .studio = true},
        {.id = O::outfile, .names = {"-o"}, .kind = K::text, .help = "the output file, for one input"},
        // (an extension, left out of the usage text, which stays as it was)
        {.id = O::options_json, .names = {"--options-json"}, .whole_name_only = true,
         .help = "print this table of options as JSON and stop"},
    };
    // clang-format on
}

// %g keeps six significant digits and drops trailing zeros, which hides the error of a float
// widened to double: 0.1f is about 0.1000000015 as a double and prints as 0.1, and 16 prints as
// 16. A very small value comes out with an exponent, 0.00001 as 1e-05.
std::string number_text(double value) {
    // The longest finite %g text, such as -1.79769e+308, has 13 characters, and snprintf cuts a
    // text rather than run past the size it is given.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// These words go out as "kind" in the JSON, so readers of the schema depend on their spelling. The
// kind none becomes "switch", which also covers help and --options-json: they take no value, but
// have no switch setting either. As there is no default label, a compiler can warn when a new
// ValueKind has no case here.
const char* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::none: return "switch";
        case ValueKind::integer: return "integer";
        case ValueKind::number: return "number";
        case ValueKind::percent: return "percent";
        case ValueKind::word: return "word";
        case ValueKind::geometry: return "geometry";
        case ValueKind::text: return "text";
    }
    // Reached only by a value that is none of the enumerators, which an enum class can hold after
    // a cast.
    return "";
}

}  // namespace

// A local static is built by the first call, and if several threads arrive together one builds it
// while the others wait. So line_timings() is not asked for the display modes before somebody
// needs the options. The vector is const and never grows afterwards, which keeps references and
// pointers to its rows valid for as long as it exists.
const std::vector<OptionRow>& tsl5_options() {
    static const std::vector<OptionRow> rows = make_rows();
    return rows;
}

// Flattens the table so that each spelling has an entry of its own: the colour depth row yields
// one for "-cd" and one for "--colour-depth", both with the same id and flags. It is kept in a
// static like the rows, so the flattening is done once and callers can hold on to the reference.
const std::vector<OptionSpec>& tsl5_option_names() {
    static const std::vector<OptionSpec> names = [] {
        std::vector<OptionSpec> walked;
        for (const OptionRow& row : tsl5_options()) {
            // The kind alone decides this. Switches, help and --options-json are of kind none; a
            // new option that reads a value must be given another kind, or it is entered here as
            // taking none.
            const bool takes_value = row.kind != ValueKind::none;
            for (const char* name : row.names) {
                // The last three arguments are all plain bools, so swapping two of them would
                // still compile. Their order has to match what OptionSpec expects.
                walked.emplace_back(name, row.id, takes_value, row.whole_name_only, row.takes_negative_number);
            }
        }
        return walked;
    }();
    return names;
}

// Walks the table from the top, so if two rows had the same id the first would win. The reference
// is to the table's own row, not to a copy.
const OptionRow& option_row(Tsl5Option id) {
    for (const OptionRow& row : tsl5_options()) {
        if (row.id == id) return row;
    }
    // This gives the function something to return after the loop. An id added to Tsl5Option
    // without a row would get the first row, help, with no error, so the two have to be added
    // together.
    return tsl5_options().front();  // every id has a row
}

// Compares the text with the first name alone: "-cd" finds the colour depth row, while
// "--colour-depth" gives nullptr, as an unknown name does. Callers have to test for nullptr before
// using the result. A row must have at least one name, since front() of an empty vector is
// undefined.
const OptionRow* option_row_named(const std::string& name) {
    for (const OptionRow& row : tsl5_options()) {
        if (name == row.names.front()) return &row;
    }
    return nullptr;
}

// Tries the accessors in turn, of which a row sets at most one, so a new option of an existing
// kind needs no code here. The kind then decides how the value is written, because one accessor
// serves several kinds: integer settings lie behind integer and word rows, number settings behind
// number and percent rows.
std::string default_text(const OptionRow& row) {
    // Not const, because the number, switch and text accessors take a record they could write to.
    // All calls share this one, so a write through such a reference would change the defaults
    // reported from then on.
    static ConversionSettings defaults;  // only read
    // This asks IntegerSetting's operator bool, which looks at set; integer_setting() fills in get
    // and set together.
    if (row.integer_setting) {
        const int32_t value = row.integer_setting.get(defaults);
        for (const OptionChoice& choice : row.choices) {
            // Turns the stored number back into its word: for --fit, 0 gives "stretch" and 2 gives
            // "fill". Integer rows with choices do not need this, as the values of their choices
            // are the digits themselves.
            if (row.kind == ValueKind::word && choice.number == value) return choice.value;
        }
        // A word row gets here only when its number matches none of its choices; the bare digits
        // are then returned.
        return std::to_string(value);
    }
    if (row.number_setting != nullptr) {
        const double value = row.number_setting(defaults);
        // The setting holds a fraction, the option a percentage. Multiplying by 1000, rounding and
        // dividing by 10 gives per cent to one decimal, which fits the row's step of 0.1: 0.999
        // becomes 999, then 99.9. The rounding also removes the small error a float brings along.
        // Plain numbers pass through as they are.
        return number_text(row.kind == ValueKind::percent ? std::round(value * 1000.0) / 10.0 : value);
    }
    // Of the rows with a text setting only --timing is a word. Those that name a file or folder
    // fail this test and end at the empty text below.
    if (row.text_setting != nullptr && row.kind == ValueKind::word) {
        // no display mode named: the first of them, the built-in one
        const std::string& value = row.text_setting(defaults);
        // The choices are tested before front() is called, as that is undefined on an empty
        // vector. With no choices the empty value itself is returned.
        return value.empty() && !row.choices.empty() ? row.choices.front().value : value;
    }
    if (row.switch_setting != nullptr) return row.switch_setting(defaults) ? "true" : "false";
    // What is left shows no default: help, --options-json, --crop, -o and the options that name a
    // file or folder.
    return "";
}

// The library sorts the keys of an object by name, so only the arrays carry an order: options
// follow the table, and choices follow their row. The keys min, max, step, slider, choices and
// implies are left out where they do not apply, so a reader of the schema has to allow for their
// absence.
std::string options_json() {
    // Made an array explicitly, since a json value starts as null and would be written as null if
    // nothing were added.
    nlohmann::json options = nlohmann::json::array();
    for (const OptionRow& row : tsl5_options()) {
        // Each inner list is a string followed by a value, which the library takes as a key and
        // its value, so the braces make an object. One element of another shape would turn the
        // whole list into an array. The names become an array of strings whose first equals
        // "name".
        nlohmann::json option = {{"name", row.names.front()},
                                 {"names", row.names},
                                 {"kind", kind_name(row.kind)},
                                 {"label", row.label},
                                 {"help", row.help},
                                 {"group", row.group},
                                 {"default", default_text(row)},
                                 {"studio", row.studio}};
        // Rows of the other kinds leave low and high at 0, which would look like a real range. For
        // a percent row the figures are in per cent, like the default beside them: -el gives 0,
        // 100 and 0.1. A row that sets no step gives 1.
        if (row.kind == ValueKind::integer || row.kind == ValueKind::number || row.kind == ValueKind::percent) {
            option["min"] = row.low;
            option["max"] = row.high;
            option["step"] = row.step;
        }
        if (row.slider) option["slider"] = true;
        if (!row.choices.empty()) {
            nlohmann::json choices = nlohmann::json::array();
            for (const OptionChoice& choice : row.choices) {
                // The studio flag here is the choice's own, apart from the row's: -s is open to
                // the studio as an option, but its choices 3 and 4 are marked false.
                nlohmann::json described = {{"value", choice.value}, {"label", choice.label}, {"studio", choice.studio}};
                // Indexing a null value by a key turns it into an object, so "implies" appears
                // only for a choice that sets other options. For spu it holds "--timing" as
                // "spectrum", "-f" as "1" and "-cd" as "st". A name listed twice would keep its
                // last value.
                for (const auto& [name, value] : choice.implies) described["implies"][name] = value;
                choices.push_back(described);
            }
            option["choices"] = choices;
        }
        options.push_back(option);
    }
    // A row belongs to a group by its text alone, so these must be spelled exactly as in the rows,
    // and a new group has to be added here as well. Rows that name no group carry an empty text,
    // which is not in this list.
    const std::vector<const char*> groups = {"Machine and fields", "Method", "Dither and error feedback",
                                             "Framing and tone", "Advanced"};
    // The argument 1 indents each level by one space; with none the text would be a single line.
    // dump throws on text that is not valid UTF-8, so the labels and helps in the rows, and the
    // display modes' names and summaries, have to be UTF-8.
    return nlohmann::json{{"program", "tsl5"}, {"groups", groups}, {"options", options}}.dump(1);
}

}  // namespace tsl
