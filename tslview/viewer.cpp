/*
 * Turns each picture file named on the command line into PNGs of its display, or prints a summary
 * or scores against a source instead. run_viewer parses the command line into one ViewerOptions,
 * reads the colour table once into a DisplaySetup and passes both to view_file for each input.
 * view_file may replace that setup with one recognised from the file's own bytes, decodes the
 * picture, and then describes, compares or writes it. Failures are printed to stderr and passed
 * back as return values, so one bad file does not stop the others.
 */
#include "tslview/viewer.h"

#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/arg_iterator.h"
#include "base/colour_depth_text.h"
#include "base/file_identity.h"
#include "base/file_names.h"
#include "base/log.h"
#include "base/program_options.h"
#include "base/settings.h"
#include "base/text_numbers.h"
#include "diag/perceptual_measures.h"
#include "diag/picture_measures.h"
#include "diag/speckle_measure.h"
#include "image/eye_model.h"
#include "image/tslimage.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "output/spectrum_file.h"
#include "output/timing_recognition.h"
#include "picture/decoded_picture.h"
#include "source/image_io.h"
#include "source/rgb_rows.h"
#include "source/source_intake.h"
#include "tables/line_tables.h"
#include "tslview/own_pictures.h"

namespace tsl {

namespace {

// Each value ties a row of viewer_options to its case in parse_viewer_options. The boolean in a
// row must be true exactly when that case reads args.value().
enum class OptionId { help, quiet, outfile, field_images, info, compare, samples_per_degree, pct_source, colour_depth,
                      fields, xsize };

// Built on the first call and kept for the whole run. The parser and the usage text both read
// these rows, so the accepted names and the help cannot drift apart.
const std::vector<ProgramOption>& viewer_options() {
    static const std::vector<ProgramOption> rows = {
        {{"-?", "-h", "--help"}, OptionId::help, false, " -?, -h, --help\t\t> show help/usage\n"},
        {{"-q", "--quiet"}, OptionId::quiet, false, " -q, --quiet\t\t> no progress lines\n"},
        {{"-o"}, OptionId::outfile, true, " -o <outfile.png>\t> output name (one input only)\n"},
        {{"--fields"}, OptionId::field_images, false, " --fields\t\t> also write each field as its own PNG\n"},
        {{"--info"}, OptionId::info, false, " --info\t\t\t> print a summary instead of writing PNGs\n"},
        {{"--compare"}, OptionId::compare, true,
         " --compare <source>\t> print PSNR, blurred PSNR, SSIM, S-CIELAB and speckle of the display\n"
         "\t\t\t  against the source, and the flicker of two fields (a .png input: another converter's screen)\n"},
        {{"--spd"}, OptionId::samples_per_degree, true,
         " --spd <n>\t\t> viewing distance for S-CIELAB: samples a degree (16)\n"},
        {{"-pct", "--pct-source"}, OptionId::pct_source, true, " -pct, --pct-source\t> the PCT (.CSV) the conversion used\n"},
        {{"-cd", "--colour-depth"}, OptionId::colour_depth, true,
         " -cd, --colour-depth\t> st/3 or ste/4 (default) levels\n"},
        {{"-f", "--fields-stored"}, OptionId::fields, true,
         " -f, --fields-stored\t> 1 or 2: fields of a file without header (-s 3)\n"},
        {{"-x", "--xsize"}, OptionId::xsize, true,
         " -x, --xsize\t\t> the width given to tsl5 with a PCT without profile row (320)\n"},
    };
    return rows;
}

void print_usage() {
    std::puts("tslview - show what a picture file puts on the Atari ST/STE screen");
    std::puts("usage:");
    std::puts(" tslview [opts] [-o <outfile.png>] file.TSL... (or Spectrum 512 .SPU, .SPC files)");
    std::puts("");
    write_option_usage(viewer_options(), stdout);
}

// What the command line asked for. The *_given flags record that an option was present, because
// its default value is also a value the user may type.
struct ViewerOptions {
    bool quiet = false;
    bool field_images = false;
    bool info = false;
    std::string compare_source;  // the picture the file was converted from
    std::string outfile;
    std::string pct_source;
    ShownLevels levels = ShownLevels::ste;
    // Spectrum 512 files default to ST levels and other files to STE, so the value of levels alone
    // cannot tell a request for STE from no request.
    bool levels_given = false;
    // 0 means that -f was not given; the parser lets only 1 or 2 replace it.
    int32_t headerless_fields = 0;
    int32_t width = 320;
    // An explicit -x 320 equals the default width but still switches off timing recognition in
    // view_file.
    bool width_given = false;
    double samples_per_degree = default_samples_per_degree;
    std::vector<std::string> inputs;
};

// Prints the message and returns status 2, so a caller can report and leave in one return
// statement.
int usage_error(const std::string& text) {
    std::fprintf(stderr, "tslview: %s (see tslview -h)\n", text.c_str());
    return 2;
}

// Returns -1 to go on, or the exit status.
int parse_viewer_options(int argc, const char* const* argv, ViewerOptions& options) {
    const std::vector<OptionSpec> names = option_names(viewer_options());
    ArgIterator args(argc, argv, names);
    while (args.next()) {
        if (args.error() != ArgError::none) return usage_error("invalid argument: " + args.reported_text());
        switch (args.option_id<OptionId>()) {
            case OptionId::help: print_usage(); return 0;
            case OptionId::quiet: options.quiet = true; break;
            case OptionId::field_images: options.field_images = true; break;
            case OptionId::info: options.info = true; break;
            case OptionId::compare: options.compare_source = args.value(); break;
            case OptionId::outfile: options.outfile = args.value(); break;
            case OptionId::pct_source: options.pct_source = args.value(); break;
            case OptionId::samples_per_degree: {
                // Text that is not a whole number becomes 0, which lies outside the range and so
                // gets the same message as a number out of range.
                const double spd = read_whole_number(args.value()).value_or(0.0);
                if (!(spd >= least_samples_per_degree && spd <= most_samples_per_degree)) {
                    return usage_error("samples per degree must be 1 to 200: " + args.value());
                }
                options.samples_per_degree = spd;
                break;
            }
            case OptionId::xsize: {
                const int64_t width = read_whole_integer(args.value()).value_or(0);
                // The limits are tested on the 64-bit value, before the cast: 4294967616 would
                // become a plausible 320 if it were narrowed first.
                if (width < 2 || width > max_picture_side) return usage_error("invalid width: " + args.value());
                options.width = static_cast<int32_t>(width);
                options.width_given = true;
                break;
            }
            case OptionId::fields: {
                const int64_t fields = read_whole_integer(args.value()).value_or(0);
                if (fields != 1 && fields != 2) return usage_error("field count must be 1 or 2: " + args.value());
                options.headerless_fields = static_cast<int32_t>(fields);
                break;
            }
            case OptionId::colour_depth: {
                // Lower-cased first, so STE and ste are read alike.
                const int depth = colour_depth_from_text(ascii_lower(args.value()));
                if (depth != 3 && depth != 4) return usage_error("colour depth must be st/3 or ste/4: " + args.value());
                options.levels = depth == 3 ? ShownLevels::st : ShownLevels::ste;
                options.levels_given = true;
                break;
            }
            default: break;
        }
    }
    options.inputs = args.inputs();
    // These checks wait until the loop has ended, since the number of inputs and the presence of
    // -o are known only after the last argument. Help has returned by then and needs no input
    // file.
    if (options.inputs.empty()) return usage_error("no input files");
    if (options.inputs.size() > 1 && !options.outfile.empty()) return usage_error("-o takes one input file only");
    return -1;
}

// The PNG name of an input: its extension replaced (or ".png" added), with
// `suffix` before the new extension.
std::string png_name(const std::string& input, const std::string& suffix) {
    // For example, pic.TSL with the suffix ".field0" gives pic.field0.png, and with an empty
    // suffix pic.png.
    return with_extension(input, suffix + ".png");
}

// Expects width x height x 3 bytes, top row first. On failure it returns false with the cause in
// `reason`, which the caller prints.
bool save_rgb_png(const std::vector<uint8_t>& rgb, int width, int height, const std::string& path,
                  std::string& reason) {
    image_io();
    Bitmap bitmap(bitmap_from_rgb_top_down(rgb.data(), width, height));
    if (!bitmap) {
        reason = "out of memory";
        return false;
    }
    // The mark has to be set before saving: is_our_picture looks for it in the file on a later
    // run, and without it view_file would refuse to replace this picture.
    mark_as_ours(bitmap.get());
    return image_io().save_png(bitmap.get(), path, reason);
}

const char* storage_name(int32_t storage) {
    switch (storage) {
        case 0: return "compressed";
        case 1: return "compressed (format 1)";
        case 2: return "raw";
        default: return "raw, no header";
    }
}

// `timing` may be null, when the user gave a table or width or no timing was recognised; the
// timing line is then left out.
void print_info(const std::string& path, const StoredPicture& picture, const DisplaySetup& setup,
                const LineTiming* timing) {
    if (picture.container == PictureContainer::tsl) {
        std::printf("%s: %d x %d, %d field%s, storage format %d (%s)\n", path.c_str(), picture.width, picture.height,
                    picture.field_count, picture.field_count == 2 ? "s" : "", picture.storage,
                    storage_name(picture.storage));
    } else {
        std::printf("%s: %d x %d, 1 field, Spectrum 512 (%s)\n", path.c_str(), picture.width, picture.height,
                    picture.container == PictureContainer::spc ? ".SPC, compressed" : ".SPU, uncompressed");
    }
    if (picture.field_count == 2) {
        std::printf("  second field: bitmap %s, palette %s\n", picture.bitmap_delta ? "as delta" : "in full",
                    picture.palette_delta ? "as delta" : "in full");
    }
    std::printf("  sections:");
    for (size_t bytes : picture.section_bytes) std::printf(" %zu", bytes);
    std::printf(" bytes\n");
    // Field -1 asks for the whole display, as in the main PNG; 0 and 1 ask for a single field.
    const std::vector<uint8_t> rgb = render_picture(picture, setup, -1);
    size_t least = SIZE_MAX, most = 0, total = 0;
    // Row 0 is left out, so the mean below divides by height - 1: a picture of 200 rows is counted
    // over 199.
    for (int y = 1; y < picture.height; ++y) {
        std::set<uint32_t> colours;
        const uint8_t* line = rgb.data() + static_cast<size_t>(y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            // Packs the three channels into one number so that the set counts distinct colours:
            // (255, 128, 0) becomes 0xFF8000.
            colours.insert(uint32_t{line[3 * x]} << 16 | uint32_t{line[3 * x + 1]} << 8 | line[3 * x + 2]);
        }
        least = std::min(least, colours.size());
        most = std::max(most, colours.size());
        total += colours.size();
    }
    std::printf("  colours per line (as shown): min %zu, mean %.1f, max %zu\n", least,
                static_cast<double>(total) / (picture.height - 1), most);
    if (timing != nullptr) std::printf("  timing: %s (%s)\n", timing->name, timing->summary);
}

// The source as the converter sees it: loaded by the converter's rules and
// sanitised to the picture's size (what it writes as srcref.png).
std::vector<uint8_t> sanitised_source(const std::string& source, int width, int height) {
    // An unknown file type, a failed load and a failed framing all give an empty vector, which is
    // the only failure sign the callers test.
    const int32_t type = picture_file_type(source);
    if (type < 0) return {};
    ConsoleLog log(Verbosity{true, false});
    Bitmap picture = load_picture(source, type, log);
    if (!picture) return {};
    // Framing to the size asked for is what lets the measures compare the two pictures pixel by
    // pixel.
    std::optional<RgbPicture> framed = frame_for_screen(decoded_picture(std::move(picture)), width, height, Framing{}, log);
    if (!framed) return {};
    return std::move(framed->pixels);
}

// Rows 1 to the last but one: row 0 has no line above it in the line timing,
// and the comparisons with other converters are scored on these rows.
constexpr int first_scored_row = 1;

// Both pictures must be width x height x 3 bytes; nothing here checks it. Each figure is printed
// as a name and a value on its own line, the same for picture files and for PNGs of other
// converters.
void print_figures(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& reference, int width, int height,
                   double samples_per_degree) {
    // With 200 rows this is 198, so rows 1 to 198 are scored.
    const int last_row = height - 2;
    const PictureMeasures m = measure_picture(shown, reference, width, height, first_scored_row, last_row);
    std::printf("psnr %.2f\nblurred_psnr %.2f\nssim %.4f\n", m.psnr, m.blurred_psnr, m.ssim);
    std::printf("scielab %.4f\n", scielab_difference(shown, reference, width, first_scored_row, last_row, samples_per_degree));
    std::printf("speckle %.2f\n", speckle_percentage(shown, reference, width, height, first_scored_row, last_row));
}

// The source is framed to the size of the decoded picture, not the other way round, so the display
// is scored as it stands, without scaling.
bool print_comparison(const std::string& path, const StoredPicture& picture, const DisplaySetup& setup,
                      const std::string& source, double samples_per_degree) {
    const std::vector<uint8_t> reference = sanitised_source(source, picture.width, picture.height);
    if (reference.empty()) {
        std::fprintf(stderr, "tslview: %s: cannot read the source picture %s\n", path.c_str(), source.c_str());
        return false;
    }
    print_figures(render_picture(picture, setup, -1), reference, picture.width, picture.height, samples_per_degree);
    // Flicker compares the two fields with each other and not with the source, so each is rendered
    // alone; a picture of one field prints no such line.
    if (picture.field_count == 2) {
        std::printf("flicker %.4f\n", field_flicker(render_picture(picture, setup, 0), render_picture(picture, setup, 1),
                                                   picture.width, first_scored_row, picture.height - 2,
                                                   samples_per_degree));
    }
    return true;
}

// The length is tested first because size() - 4 would wrap around for a shorter name such as
// "a.p", and compare would then throw.
bool ends_with_png(const std::string& path) {
    const std::string lower = ascii_lower(path);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
}

// Another converter's picture, as its screen shows it (a PNG), scored as a
// picture file's display is: the figures of different converters side by side.
bool print_picture_comparison(const std::string& path, const std::string& source, double samples_per_degree) {
    ConsoleLog log(Verbosity{true, false});
    Bitmap loaded = image_io().load_png(path, log);
    if (!loaded) {
        std::fprintf(stderr, "tslview: %s: cannot read the picture\n", path.c_str());
        return false;
    }
    const int width = static_cast<int>(FreeImage_GetWidth(loaded.get()));
    const int height = static_cast<int>(FreeImage_GetHeight(loaded.get()));
    // This first load serves only to learn the size. The pixels come from sanitised_source below,
    // so that both pictures pass through the same loading and framing.
    loaded.reset();
    // At least three rows are needed because the first and last are not scored: height 3 leaves
    // row 1, while height 2 would leave none.
    if (width < 2 || height < 3 || width > max_picture_side || height > max_picture_side) {
        std::fprintf(stderr, "tslview: %s: a picture of %d x %d cannot be scored\n", path.c_str(), width, height);
        return false;
    }
    const std::vector<uint8_t> shown = sanitised_source(path, width, height);
    const std::vector<uint8_t> reference = sanitised_source(source, width, height);
    if (shown.empty() || reference.empty()) {
        std::fprintf(stderr, "tslview: %s: cannot read the source picture %s\n", path.c_str(),
                     (shown.empty() ? path : source).c_str());
        return false;
    }
    print_figures(shown, reference, width, height, samples_per_degree);
    return true;
}

// Returns false once it has printed why the file could not be shown; run_viewer then goes on with
// the next input.
bool view_file(const std::string& path, const ViewerOptions& options, const DisplaySetup& given_setup) {
    // A PNG is scored as it is, so it branches off before timing and decoding. Without --compare,
    // a .png name is read like other picture files.
    if (!options.compare_source.empty() && ends_with_png(path)) {
        return print_picture_comparison(path, options.compare_source, options.samples_per_degree);
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!read_whole_file(path, bytes, reason)) {
        std::fprintf(stderr, "tslview: %s: cannot read the file: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    // Without a PCT of the user's, the file's own display mode says how to
    // show it; a file no mode reads gets the default's messages.
    DisplaySetup setup = given_setup;
    const LineTiming* timing = nullptr;
    if (options.pct_source.empty() && !options.width_given) {
        timing = recognise_timing(bytes, options.headerless_fields);
        // The recognised timing supplies the table and the layout; the colour levels stay those of
        // the command line.
        if (timing != nullptr) setup = {timing->pct, timing_layout(*timing, options.headerless_fields), setup.levels};
    }
    std::string error;
    // The file name alone decides the container. For Spectrum files the branch below replaces the
    // whole setup, including a table given with -pct or a width given with -x.
    const PictureContainer container = container_of_file_name(path);
    if (container != PictureContainer::tsl) {
        // a Spectrum 512 file: its own timing, and ST colours unless asked otherwise
        timing = find_line_timing("spectrum");
        setup = {timing->pct, timing_layout(*timing), options.levels_given ? options.levels : ShownLevels::st};
    }
    const std::optional<StoredPicture> picture = container == PictureContainer::tsl
                                                     ? read_picture(bytes, setup.layout, error)
                                                     : read_spectrum_file(bytes, container, error);
    if (!picture) {
        std::fprintf(stderr, "tslview: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // Despite its name, headerless_width is checked for files with a header too, since it holds
    // the number of columns the table describes. A 416 pixel picture with a table for 320 columns
    // stops here, before it is rendered.
    if (picture->width != setup.layout.headerless_width) {
        std::fprintf(stderr, "tslview: %s: the picture is %d pixels wide but the PCT describes %d columns\n",
                     path.c_str(), picture->width, setup.layout.headerless_width);
        return false;
    }
    // A summary goes before a comparison when both are asked for, and in either case no PNG is
    // written.
    if (options.info) {
        print_info(path, *picture, setup, timing);
        return true;
    }
    if (!options.compare_source.empty()) {
        return print_comparison(path, *picture, setup, options.compare_source, options.samples_per_degree);
    }
    const std::string output = options.outfile.empty() ? png_name(path, "") : options.outfile;
    // Each entry pairs an output name with the field to render, where -1 is the whole display.
    std::vector<std::pair<std::string, int>> images = {{output, -1}};
    if (options.field_images) {
        // The names are built from the output and not from the input: -o out.png gives
        // out.field0.png and out.field1.png.
        for (int f = 0; f < picture->field_count; ++f) images.emplace_back(png_name(output, ".field" + std::to_string(f)), f);
    }
    // All names are checked before the first picture is saved, so a refusal for one of them does
    // not leave part of the set written.
    for (const auto& [name, field] : images) {
        // This holds for a name given with -o as well: writing there would destroy the picture
        // file being shown.
        if (same_file(name, path)) {
            std::fprintf(stderr, "%s\n", output_is_input_message(name).c_str());
            return false;
        }
        // A name the viewer chose itself never replaces a picture it did not write (photo.png beside photo.TSL).
        const bool chosen_here = options.outfile.empty() || name != output;
        // Only the exact -o name may replace a foreign file. Field images count as chosen here
        // even with -o, because the user did not type their names.
        if (chosen_here && std::filesystem::exists(name) && !is_our_picture(name)) {
            std::fprintf(stderr, "tslview: %s: %s exists and tslview did not write it; give another name with -o\n",
                         path.c_str(), name.c_str());
            return false;
        }
    }
    for (const auto& [name, field] : images) {
        std::string reason;
        if (!save_rgb_png(render_picture(*picture, setup, field), picture->width, picture->height, name, reason)) {
            std::fprintf(stderr, "tslview: %s: cannot write %s: %s\n", path.c_str(), name.c_str(), reason.c_str());
            return false;
        }
        if (!options.quiet) std::printf("%s -> %s\n", path.c_str(), name.c_str());
    }
    return true;
}

}  // namespace

int run_viewer(int argc, const char* const* argv) {
    ViewerOptions options;
    // Parsing gives -1 to go on, so the 0 that follows a help request ends the run here too,
    // before a table is read.
    if (const int status = parse_viewer_options(argc, argv, options); status >= 0) return status;

    ConversionSettings s;
    s.quiet = true;  // the table reader's lines are not the viewer's
    s.pct_source = options.pct_source;
    s.layout.xsize = options.width;
    ConsoleLog table_log;
    // A result here means the reader stopped. That ends the run with status 1, before any input is
    // opened.
    if (const ParseOutcome stop = read_pct(s, table_log)) {
        std::fputs(stop->message.c_str(), stderr);  // what the reader found wrong, when it is a fatal input error
        return 1;
    }
    // A missing table is put down to the width asked for, so it counts as bad usage with status 2.
    if (s.layout.pct_table == nullptr) return usage_error("no PCT for this width");
    // The setup every input starts from; view_file works on a copy, so a timing recognised for one
    // file does not carry over to the next.
    const DisplaySetup setup{
        s.layout.pct_table,
        PictureLayout{s.layout.npalettes, s.layout.nskips, s.layout.xsize, options.headerless_fields}, options.levels};

    bool all_shown = true;
    // view_file stands on the left of && so that it runs for each input; the other way round, the
    // first failure would skip the files after it.
    for (const std::string& input : options.inputs) all_shown = view_file(input, options, setup) && all_shown;
    // Closed only after the last input, since view_file loads and saves PNGs through the image
    // library.
    close_image_io();
    return all_shown ? 0 : 1;
}

}  // namespace tsl
