#include "app/option_values.h"

#include <cstdio>

#include "base/colour_depth_text.h"
#include "base/log.h"
#include "base/text_numbers.h"
#include "tables/line_timings.h"

namespace tsl {

namespace {

struct IntegerRange {
    int32_t ConversionSettings::*field;
    int64_t low;
    int64_t high;
    const char* message;
};

struct NumberRange {
    float ConversionSettings::*field;
    double low;
    double high;
    const char* message;
};

// Both bounds inclusive; a NaN never passes.
bool within(double value, double low, double high) { return value >= low && value <= high; }

bool apply_integer(ConversionSettings& s, const IntegerRange& range, const std::string& value, Log& log) {
    const int64_t number = read_leading_integer(value);
    if (number < range.low || number > range.high) {
        log.say(range.message, value.c_str());
        return false;
    }
    s.*range.field = static_cast<int32_t>(number);
    return true;
}

bool apply_number(ConversionSettings& s, const NumberRange& range, const std::string& value, Log& log) {
    const float number = static_cast<float>(read_leading_number(value));
    if (!within(number, range.low, range.high)) {
        log.say(range.message, value.c_str());
        return false;
    }
    s.*range.field = number;
    return true;
}

bool apply_error_level(ConversionSettings& s, const std::string& value, Log& log) {
    const float percent = static_cast<float>(read_leading_number(value));
    if (!within(percent, 0.0, 100.0)) {
        log.say("error - invalid error level: %s%%\n", value.c_str());
        return false;
    }
    float fraction = percent / 100.0f;
    if (fraction < 0.0f) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    s.error_level = fraction;
    return true;
}

bool apply_fit(ConversionSettings& s, const std::string& value, Log& log) {
    static const char* const modes[] = {"stretch", "fit", "fill"};
    for (int32_t mode = 0; mode < 3; ++mode) {
        if (value == modes[mode]) {
            s.fit_mode = mode;
            return true;
        }
    }
    log.say("error - invalid fit: %s (stretch, fit or fill)\n", value.c_str());
    return false;
}

bool apply_timing(ConversionSettings& s, const std::string& value, Log& log) {
    if (find_line_timing(value) == nullptr) {
        log.say("error - invalid timing: %s (%s)\n", value.c_str(), line_timing_names().c_str());
        return false;
    }
    s.timing = value;
    return true;
}

// One whole decimal number of 1 to 5 digits at `at`, moved past.
bool read_geometry_number(const std::string& text, size_t& at, int32_t& number) {
    const size_t first = at;
    number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 5) {
        number = number * 10 + (text[at++] - '0');
    }
    return at > first && (at == text.size() || text[at] < '0' || text[at] > '9');
}

// WxH+X+Y, as image tools write geometry: a width and height of at least 1
// and an offset from the top left corner.
bool apply_crop(ConversionSettings& s, const std::string& value, Log& log) {
    size_t at = 0;
    int32_t numbers[4] = {0, 0, 0, 0};
    const char separators[3] = {'x', '+', '+'};
    bool valid = true;
    for (int i = 0; i < 4 && valid; ++i) {
        valid = read_geometry_number(value, at, numbers[i]);
        if (valid && i < 3) valid = at < value.size() && value[at++] == separators[i];
    }
    if (!valid || at != value.size() || numbers[0] < 1 || numbers[1] < 1) {
        log.say("error - invalid crop: %s (WxH+X+Y)\n", value.c_str());
        return false;
    }
    s.crop_given = true;
    s.crop_width = numbers[0];
    s.crop_height = numbers[1];
    s.crop_x = numbers[2];
    s.crop_y = numbers[3];
    return true;
}

bool apply_colour_depth(ConversionSettings& s, const std::string& value, Log& log) {
    const std::string lowered = ascii_lower(value);
    const int depth = colour_depth_from_text(lowered);
    if (depth == 0) {
        log.say("error - invalid native colour depth: %s\n", lowered.c_str());
        return false;
    }
    s.colour_depth = depth;
    return true;
}

const IntegerRange* integer_range(OptionId option) {
    using S = ConversionSettings;
    static const IntegerRange storage{&S::storage, 0, 4, "error - invalid storage format: %s\n"};
    static const IntegerRange fields{&S::fields, 0, 2, "error - invalid field count: %s\n"};
    static const IntegerRange fieldmode{&S::fieldmode, 0, 2, "error - invalid field mode: %s\n"};
    static const IntegerRange method{&S::method, 0, 7, "error - invalid method: %s\n"};
    static const IntegerRange lace{&S::lace_type, 0, 6, "error - invalid interlace type: %s\n"};
    static const IntegerRange dither{&S::dither_type, 0, 8, "error - invalid dither type: %s\n"};
    static const IntegerRange error{&S::error_type, 0, 2, "error - invalid error diffusion type: %s\n"};
    static const IntegerRange iters{&S::error_iters, 1, 49,
                                    "error - invalid error number of error iterations: %s\n"};
    static const IntegerRange spatial{&S::spatialerr_type, 0, 8, "error - invalid error diffusion type: %s\n"};
    static const IntegerRange depth{&S::nn_depth, 1, 20, "error - invalid NN depth: %s\n"};
    // 32768 would overflow the 16-bit coordinates of the reduction units.
    static const IntegerRange xsize{&S::xsize, 2, 32767, "error - invalid x size: %s\n"};
    static const IntegerRange ysize{&S::ysize, 2, 32767, "error - invalid y size: %s\n"};
    static const IntegerRange jobs{&S::jobs, 0, max_jobs, "error - invalid job count: %s\n"};
    switch (option) {
        case OptionId::storage: return &storage;
        case OptionId::fields: return &fields;
        case OptionId::fieldmode: return &fieldmode;
        case OptionId::method: return &method;
        case OptionId::lace_type: return &lace;
        case OptionId::dither_type: return &dither;
        case OptionId::error_type: return &error;
        case OptionId::error_iters: return &iters;
        case OptionId::spatialerr_type: return &spatial;
        case OptionId::nn_depth: return &depth;
        case OptionId::xsize: return &xsize;
        case OptionId::ysize: return &ysize;
        case OptionId::jobs: return &jobs;
        default: return nullptr;
    }
}

const NumberRange* number_range(OptionId option) {
    using S = ConversionSettings;
    static const NumberRange dither{&S::dither_level, -8.0, 8.0, "error - invalid dither level: %s\n"};
    static const NumberRange breadth{&S::nn_breadth, 0.01, 1.0,
                                     "error - invalid NN breadth: %s (range 0.0 -> 1.0)\n"};
    static const NumberRange rate{&S::nn_rate, 0.0001, 1.0, "error - invalid NN rate: %s (range 0.0 -> 1.0)\n"};
    static const NumberRange gamma{&S::pfm_gamma, 0.0, 100.0, "error - invalid PFM gamma: %s\n"};
    static const NumberRange influence{&S::pfm_influence, 0.0, 1.0,
                                       "error - invalid PFM influence: %s (range 0.0 -> 1.0)\n"};
    // The search's work grows with the square of the kernel: 64 (a picture
    // seen from about 2.4 m) takes some 16 times as long as 16.
    static const NumberRange geometry{&S::samples_per_degree, 1.0, 64.0,
                                      "error - invalid samples per degree: %s (range 1 -> 64)\n"};
    static const NumberRange brightness{&S::brightness, -1.0, 1.0,
                                        "error - invalid brightness: %s (range -1 -> 1)\n"};
    static const NumberRange contrast{&S::contrast, -1.0, 1.0, "error - invalid contrast: %s (range -1 -> 1)\n"};
    static const NumberRange saturation{&S::saturation, 0.0, 2.0,
                                        "error - invalid saturation: %s (range 0 -> 2)\n"};
    static const NumberRange gamma_range{&S::gamma, 0.2, 5.0, "error - invalid gamma: %s (range 0.2 -> 5)\n"};
    switch (option) {
        case OptionId::brightness: return &brightness;
        case OptionId::contrast: return &contrast;
        case OptionId::saturation: return &saturation;
        case OptionId::gamma: return &gamma_range;
        case OptionId::samples_per_degree: return &geometry;
        case OptionId::dither_level: return &dither;
        case OptionId::nn_breadth: return &breadth;
        case OptionId::nn_rate: return &rate;
        case OptionId::pfm_gamma: return &gamma;
        case OptionId::pfm_influence: return &influence;
        default: return nullptr;
    }
}

}  // namespace

bool apply_option(ConversionSettings& s, OptionId option, const std::string& value, std::string& outfile,
                  Log& log) {
    if (option == OptionId::error_type) s.error_type_given = true;
    if (option == OptionId::error_level) s.error_level_given = true;
    if (option == OptionId::dither_type) s.dither_type_given = true;
    if (option == OptionId::dither_level) s.dither_level_given = true;
    if (const IntegerRange* range = integer_range(option)) return apply_integer(s, *range, value, log);
    if (const NumberRange* range = number_range(option)) return apply_number(s, *range, value, log);
    switch (option) {
        case OptionId::verbose: s.verbose = true; return true;
        case OptionId::quiet: s.quiet = true; return true;
        case OptionId::wait_key: s.wait_key = true; return true;
        case OptionId::diagnostics: s.diagnostics = true; return true;
        case OptionId::colour_depth: return apply_colour_depth(s, value, log);
        case OptionId::fit: return apply_fit(s, value, log);
        case OptionId::crop: return apply_crop(s, value, log);
        case OptionId::timing: return apply_timing(s, value, log);
        case OptionId::write_tables: s.tables_dir = value; return true;
        case OptionId::error_level: return apply_error_level(s, value, log);
        case OptionId::pfm_source: s.pfm_source = value; return true;
        case OptionId::pct_source: s.pct_source = value; return true;
        case OptionId::dpt_source: s.dpt_source = value; return true;
        case OptionId::outfile: outfile = value; return true;
        default: return true;  // help is handled by the parser before values are applied
    }
}

}  // namespace tsl
