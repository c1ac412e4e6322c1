#pragma once
// tsl5's options as one table of data. From it come the names the command
// line's walker matches, the checks of each value with their messages, the
// usage text, the machine-readable schema (tsl5 --options-json, served by
// the studio, whose page builds its controls from it) and the studio's
// allow-list. An option is one row here plus the code that uses its setting.

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/arg_iterator.h"
#include "base/settings.h"

namespace tsl {

enum class Tsl5Option {
    help, verbose, quiet, wait_key, diagnostics, jobs, max_megapixels, fields, fieldmode, method, samples_per_degree, lace_type,
    dither_type, dither_level, error_type, error_level, error_iters, spatialerr_type, nn_depth, nn_breadth, nn_rate,
    pfm_gamma, pfm_influence, pfm_source, pct_source, dpt_source, timing, write_tables, crop, fit, gamma, contrast,
    brightness, saturation, colour_depth, xsize, ysize, storage, format, outfile, options_json
};

// What kind of value an option takes, and so how it is read and checked.
enum class ValueKind {
    none,      // a switch, or help
    integer,   // a leading integer, within [low, high]
    number,    // a leading number, within [low, high]
    percent,   // a leading number of per cent, within [low, high], kept as a fraction
    word,      // one of the choices' words
    geometry,  // WxH+X+Y
    text,      // a name (a file, a folder)
};

// A value an option offers by name; `number` is what an integer setting
// holds for it. `studio` is false for values the studio cannot show.
struct OptionChoice {
    const char* value;
    const char* label;
    int32_t number = 0;
    bool studio = true;
    // Other options this value sets itself, as option name and value (a
    // Spectrum 512 file: its timing, one field, ST colours); a page shows
    // them set and does not send them.
    std::vector<std::pair<const char*, const char*>> implies = {};
};

// Reads and writes one integer setting, whatever its type: a number, or
// one of the named choices of base/conversion_kinds.h.
struct IntegerSetting {
    int32_t (*get)(const ConversionSettings&) = nullptr;
    void (*set)(ConversionSettings&, int32_t) = nullptr;
    explicit operator bool() const { return set != nullptr; }
};

// The field reached from the settings by a path of members: a field of the
// record itself, or a field of one of its groups.
template <auto first, auto... rest, typename Object>
auto& reach(Object& object) {
    if constexpr (sizeof...(rest) == 0) {
        return object.*first;
    } else {
        return reach<rest...>(object.*first);
    }
}

template <auto... path>
auto& field_at(ConversionSettings& s) {
    return reach<path...>(s);
}

template <auto... path>
constexpr IntegerSetting integer_setting() {
    using Value = std::remove_cvref_t<decltype(reach<path...>(std::declval<ConversionSettings&>()))>;
    return {[](const ConversionSettings& s) { return static_cast<int32_t>(reach<path...>(s)); },
            [](ConversionSettings& s, int32_t value) { reach<path...>(s) = static_cast<Value>(value); }};
}

// What a usage line fills in: nothing, the row's highest value, or the display modes' names.
enum class UsageFill { none, high, timing_names };

struct OptionRow {
    Tsl5Option id;
    std::vector<const char*> names{};  // the first is the one the page and its command line use
    ValueKind kind = ValueKind::none;
    bool whole_name_only = false;
    bool takes_negative_number = false;
    // The value must be wholly a number ("2abc" and "banana" are refused):
    // the newer options. The first ones read the number that leads the
    // text, as they always did.
    bool whole_text = false;
    // Where the value goes: one of these, by kind.
    IntegerSetting integer_setting{};
    float& (*number_setting)(ConversionSettings&) = nullptr;
    bool& (*switch_setting)(ConversionSettings&) = nullptr;
    std::string& (*text_setting)(ConversionSettings&) = nullptr;
    // Set when the option is given at all (method 7 chooses its own otherwise).
    bool ConversionSettings::*given_flag = nullptr;
    double low = 0;
    double high = 0;
    double step = 1;
    // The message of a value that is refused (printf, with the value as %s).
    const char* refusal = nullptr;
    std::vector<OptionChoice> choices{};
    // The usage text: this row's line (nullptr for none), what it fills in,
    // and whether a blank line comes before it.
    const char* usage = nullptr;
    UsageFill usage_fill = UsageFill::none;
    bool blank_line_before = false;
    // The schema: the group the option is shown in, its name on a page and a
    // one-line help in plain words, and whether the studio's page may give it.
    const char* group = "";
    const char* label = "";
    const char* help = "";
    bool studio = false;
    // A slider suits it (tone), rather than a number field.
    bool slider = false;
};

// Every option of tsl5, in the order of its usage text.
const std::vector<OptionRow>& tsl5_options();

// The walker's table: every name of every row.
const std::vector<OptionSpec>& tsl5_option_names();

// The row of an option.
const OptionRow& option_row(Tsl5Option id);

// The row whose first name is `name`, or nothing.
const OptionRow* option_row_named(const std::string& name);

// The value a default record holds for a row, as the command line writes it
// ("4", "ste", "99.9", "stretch"; empty for none).
std::string default_text(const OptionRow& row);

// The schema of every option as JSON text: the groups in the order a page
// shows them, then for each option its name, other names, help, kind, range
// and step or choices, default, group, and whether the studio takes it.
std::string options_json();

}  // namespace tsl
