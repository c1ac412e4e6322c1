/*
 * Stores the value of one option in the settings, guided by that option's table row. apply_option
 * picks a helper by the row's value kind; the helper converts the text, tests it against the row's
 * limits or choices, and writes through the setter or reference the row supplies. A value that
 * fails is reported with the row's own message and false comes back, which makes the parser stop.
 */
#include "app/option_values.h"

#include <cstdio>

#include <algorithm>

#include "app/tsl5_options.h"
#include "base/colour_depth_text.h"
#include "base/log.h"
#include "base/text_numbers.h"
#include "tables/line_timings.h"

namespace tsl {

namespace {

// Both bounds inclusive; a NaN never passes.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// The row's message is the format string and gets the value as its one text argument, so a message
// used here must not ask for more.
bool refuse(const OptionRow& row, const std::string& value, Log& log) {
    log.say(row.refusal, value.c_str());
    return false;
}

// Rows marked whole_text refuse a value that does not read as a number in full; other rows take
// the number the text begins with.
bool apply_integer(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    const std::optional<int64_t> whole = read_whole_integer(value);
    if (row.whole_text && !whole) return refuse(row, value, log);
    const int64_t number = row.whole_text ? *whole : read_leading_integer(value);
    // The range is tested on 64 bits, before narrowing. Narrowed first, 4294967301 would turn into
    // 5 and could pass.
    if (!within(static_cast<double>(number), row.low, row.high)) return refuse(row, value, log);
    row.integer_setting.set(s, static_cast<int32_t>(number));
    return true;
}

bool apply_number(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    const std::optional<double> whole = read_whole_number(value);
    if (row.whole_text && !whole) return refuse(row, value, log);
    const float number = static_cast<float>(row.whole_text ? *whole : read_leading_number(value));
    // Tests the float that will be stored, not the double it was rounded from.
    if (!within(number, row.low, row.high)) return refuse(row, value, log);
    row.number_setting(s) = number;
    return true;
}

bool apply_percent(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    const float percent = static_cast<float>(read_leading_number(value));
    // The row's limits are in percent, while the setting holds a fraction: 25 is stored as 0.25.
    // The clamp holds the result to 1 even where a row lets more than 100 through.
    if (!within(percent, row.low, row.high)) return refuse(row, value, log);
    row.number_setting(s) = std::clamp(percent / 100.0f, 0.0f, 1.0f);
    return true;
}

bool apply_timing(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    // write_tables in the command line code dereferences the result of this same look-up without a
    // test, so an unknown name must not get past this point.
    if (find_line_timing(value) == nullptr) {
        // Unlike the messages used by refuse, this one takes two texts: the value and the list of
        // known timings.
        log.say(row.refusal, value.c_str(), line_timing_names().c_str());
        return false;
    }
    row.text_setting(s) = value;
    return true;
}

bool apply_colour_depth(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    // any of the words and numbers that name a depth, not only the choices offered
    const std::string lowered = ascii_lower(value);
    const int depth = colour_depth_from_text(lowered);
    // Zero is the look-up's answer for a text that names no depth. The message shows the lowered
    // text, not the one typed.
    if (depth == 0) return refuse(row, lowered, log);
    row.integer_setting.set(s, depth);
    return true;
}

// Timing and colour depth have look-ups of their own; for the other words the match is exact,
// including case.
bool apply_word(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    if (row.id == Tsl5Option::timing) return apply_timing(s, row, value, log);
    if (row.id == Tsl5Option::colour_depth) return apply_colour_depth(s, row, value, log);
    for (const OptionChoice& choice : row.choices) {
        if (value == choice.value) {
            row.integer_setting.set(s, choice.number);
            return true;
        }
    }
    return refuse(row, value, log);
}

// One whole decimal number of 1 to 5 digits at `at`, moved past.
bool read_geometry_number(const std::string& text, size_t& at, int32_t& number) {
    const size_t first = at;
    number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 5) {
        number = number * 10 + (text[at++] - '0');
    }
    // Fails without a digit, and also when a sixth one follows: "123456" stops after 12345 with
    // the 6 still ahead. Five digits at most keep the number well inside 32 bits.
    return at > first && (at == text.size() || text[at] < '0' || text[at] > '9');
}

// WxH+X+Y, as image tools write geometry: a width and height of at least 1
// and an offset from the top left corner.
bool apply_crop(ConversionSettings& s, const OptionRow& row, const std::string& value, Log& log) {
    size_t at = 0;
    int32_t numbers[4] = {0, 0, 0, 0};
    const char separators[3] = {'x', '+', '+'};
    bool valid = true;
    for (int i = 0; i < 4 && valid; ++i) {
        valid = read_geometry_number(value, at, numbers[i]);
        // The comparison also steps over the separator. "320x200+10+0" passes x, + and + in turn
        // and leaves 320, 200, 10 and 0; the fourth number has no separator after it.
        if (valid && i < 3) valid = at < value.size() && value[at++] == separators[i];
    }
    // Text left after the fourth number is refused. Offsets may be zero but not negative, since
    // the number reader accepts no sign.
    if (!valid || at != value.size() || numbers[0] < 1 || numbers[1] < 1) return refuse(row, value, log);
    // The crop fields are written only once the whole value has passed, so a refused crop leaves
    // them as they were.
    s.framing.crop_given = true;
    s.framing.crop_width = numbers[0];
    s.framing.crop_height = numbers[1];
    s.framing.crop_x = numbers[2];
    s.framing.crop_y = numbers[3];
    return true;
}

}  // namespace

bool apply_option(ConversionSettings& s, Tsl5Option option, const std::string& value, std::string& outfile,
                  Log& log) {
    const OptionRow& row = option_row(option);
    // Set before the value is checked, which does no harm because a refusal ends the parsing. It
    // tells an option given with its default value from one left out.
    if (row.given_flag != nullptr) s.*row.given_flag = true;
    switch (row.kind) {
        case ValueKind::none:
            // A switch without a setting is accepted and changes nothing here; the parser still
            // notes it among the given options.
            if (row.switch_setting != nullptr) row.switch_setting(s) = true;
            return true;  // help is handled by the parser before values are applied
        case ValueKind::integer: return apply_integer(s, row, value, log);
        case ValueKind::number: return apply_number(s, row, value, log);
        case ValueKind::percent: return apply_percent(s, row, value, log);
        case ValueKind::word: return apply_word(s, row, value, log);
        case ValueKind::geometry: return apply_crop(s, row, value, log);
        case ValueKind::text:
            if (row.text_setting != nullptr) {
                row.text_setting(s) = value;
            } else {
                outfile = value;  // -o: not a setting of the conversion
            }
            return true;
    }
    return true;
}

}  // namespace tsl
