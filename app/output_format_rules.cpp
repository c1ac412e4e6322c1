/*
 * Decides which kind of file a run writes and fits the settings to it. apply_output_format weighs
 * --format against the extension of the output name, then has spectrum_conflict look for given
 * options that a Spectrum 512 file cannot hold, and finally sets the timing, field count and depth
 * such a file implies. It needs the options already applied, because it compares their stored
 * values.
 */
#include "app/output_format_rules.h"

#include <optional>

#include "base/log.h"
#include "base/text_numbers.h"

namespace tsl {

namespace {

constexpr const char* spectrum_timing = "spectrum";

const char* container_word(PictureContainer container) {
    switch (container) {
        case PictureContainer::spu: return "spu";
        case PictureContainer::spc: return "spc";
        case PictureContainer::tsl: break;
    }
    return "tsl";
}

// The kind of file an output name asks for by its extension, if it names one.
std::optional<PictureContainer> container_of_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A slash after the last dot means that the dot belongs to a directory: "out.spu/pic" names no
    // kind of file.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return std::nullopt;
    const std::string extension = ascii_lower(name.substr(dot));
    if (extension == ".tsl") return PictureContainer::tsl;
    if (extension == ".spu") return PictureContainer::spu;
    if (extension == ".spc") return PictureContainer::spc;
    return std::nullopt;
}

// A given option the file cannot hold: the option as given and why.
struct Conflict {
    // Holds its own string because the text is put together from the option and its value; the
    // reason points to a literal.
    std::string option;
    const char* reason;
};

// Returns the first conflict in the order of the tests. An option counts only if it was given and
// its value does not fit, so a default that does not fit raises no error, and neither does giving
// a value the file holds anyway, such as one field.
std::optional<Conflict> spectrum_conflict(const ConversionSettings& s, const std::set<Tsl5Option>& given) {
    const auto was_given = [&](Tsl5Option option) { return given.count(option) != 0; };
    const auto as_given = [](Tsl5Option option, int32_t value) {
        // Shows the first name in the option's row, which may differ from the spelling that was
        // typed.
        return std::string(option_row(option).names.front()) + " " + std::to_string(value);
    };
    const ScreenLayout& layout = s.layout;
    if (was_given(Tsl5Option::fields) && layout.fields != 1) {
        return Conflict{as_given(Tsl5Option::fields, layout.fields), "holds one field"};
    }
    if (was_given(Tsl5Option::fieldmode) && layout.fieldmode != FieldMode::own_bitmaps) {
        return Conflict{as_given(Tsl5Option::fieldmode, static_cast<int32_t>(layout.fieldmode)),
                        "holds one field with one palette a line"};
    }
    if (was_given(Tsl5Option::colour_depth) && layout.colour_depth != 3) {
        return Conflict{as_given(Tsl5Option::colour_depth, layout.colour_depth), "holds ST colours (3 bits a channel)"};
    }
    if (was_given(Tsl5Option::xsize) && layout.xsize != 320) {
        return Conflict{as_given(Tsl5Option::xsize, layout.xsize), "is 320 x 200 pixels"};
    }
    if (was_given(Tsl5Option::ysize) && layout.ysize != 200) {
        return Conflict{as_given(Tsl5Option::ysize, layout.ysize), "is 320 x 200 pixels"};
    }
    // Refused with any value, unlike the options above.
    if (was_given(Tsl5Option::storage)) return Conflict{"-s", "has a storage of its own"};
    // The table sources and the timing are judged by their text, where empty means not set, and
    // not by the set of given options.
    if (!s.pct_source.empty()) return Conflict{"-pct", "has a line timing of its own"};
    if (!s.dpt_source.empty()) return Conflict{"-dpt", "has a line timing of its own"};
    if (!s.timing.empty() && s.timing != spectrum_timing) {
        return Conflict{"--timing " + s.timing, "has a line timing of its own (--timing spectrum)"};
    }
    return std::nullopt;
}

}  // namespace

const char* container_extension(PictureContainer container) {
    switch (container) {
        case PictureContainer::spu: return ".SPU";
        case PictureContainer::spc: return ".SPC";
        case PictureContainer::tsl: break;
    }
    return ".TSL";
}

ParseOutcome apply_output_format(ConversionSettings& s, const std::set<Tsl5Option>& given, const std::string& outfile,
                                 Log& log) {
    const std::optional<PictureContainer> named = container_of_name(outfile);
    // Without --format the output name decides, and a name with no known extension leaves the
    // container as it is. With --format the container is already set, so the name can only agree
    // or be refused: "-o a.spu" with the spc format stops here.
    if (!given.count(Tsl5Option::format)) {
        if (named) s.output.container = *named;
    } else if (named && *named != s.output.container) {
        log.say("error - -o %s names a %s file, but --format is %s\n", outfile.c_str(), container_extension(*named),
                container_word(s.output.container));
        return option_error();
    }
    // The remaining rules concern Spectrum 512 files alone.
    if (s.output.container == PictureContainer::tsl) return std::nullopt;
    if (const std::optional<Conflict> conflict = spectrum_conflict(s, given)) {
        log.say("error - %s: a Spectrum 512 %s file %s\n", conflict->option.c_str(),
                container_extension(s.output.container), conflict->reason);
        return option_error();
    }
    // These come after the conflict check on purpose: set earlier, they would overwrite a given
    // depth of 4 with 3 and the check would find nothing to refuse. With one field,
    // apply_combination_rules later sets the interlace type to no_unit.
    s.timing = spectrum_timing;
    s.layout.fields = 1;
    s.layout.colour_depth = 3;
    return std::nullopt;
}

}  // namespace tsl
