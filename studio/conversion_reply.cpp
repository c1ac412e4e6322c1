#include "studio/conversion_reply.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "diag/perceptual_measures.h"
#include "diag/picture_measures.h"
#include "diag/speckle_measure.h"
#include "output/spectrum_file.h"

namespace tsl::studio {

std::string error_line(const std::string& messages) {
    std::string found = "the conversion failed";
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        const std::string line = messages.substr(start, end - start);
        if (line.find("error") != std::string::npos) found = line;
        start = end + 1;
    }
    return found;
}

std::string library_warnings(const std::string& messages) {
    std::string warnings;
    for (size_t start = messages.find("*** "); start != std::string::npos; start = messages.find("*** ", start)) {
        const size_t end = messages.find(" ***", start + 4);
        if (end == std::string::npos) break;
        std::string text = messages.substr(start + 4, end - start - 4);
        const size_t format_end = text.find(" Format\n");
        if (format_end != std::string::npos) text = text.substr(0, format_end) + ": " + text.substr(format_end + 8);
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        if (!warnings.empty()) warnings += "; ";
        warnings += text;
        start = end + 4;
    }
    return warnings;
}

namespace {

// The S-CIELAB error of each pixel as heat: black where the eye sees no
// difference, red at 5 Delta E, yellow at 10, white from 15; the rows
// that are not scored black.
std::vector<uint8_t> heat_of(const std::vector<double>& map, int width, int height, int first_row) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (size_t i = 0; i < map.size(); ++i) {
        const double level = std::min(1.0, map[i] / 15.0) * 3.0;
        uint8_t* pixel = &rgb[(static_cast<size_t>(first_row) * width + i) * 3];
        pixel[0] = static_cast<uint8_t>(std::lround(std::min(1.0, level) * 255));
        pixel[1] = static_cast<uint8_t>(std::lround(std::clamp(level - 1.0, 0.0, 1.0) * 255));
        pixel[2] = static_cast<uint8_t>(std::lround(std::clamp(level - 2.0, 0.0, 1.0) * 255));
    }
    return rgb;
}

// Each line's palettes as the machine shows them ("#rrggbb", 16 a palette),
// field by field, and the columns where each register takes each palette.
nlohmann::json timeline_of(const StoredPicture& picture, const DisplaySetup& setup) {
    const int palettes = setup.layout.npalettes;
    nlohmann::json fields = nlohmann::json::array();
    for (int field = 0; field < picture.field_count; ++field) {
        nlohmann::json lines = nlohmann::json::array();
        for (int y = 0; y < picture.height; ++y) {
            nlohmann::json colours = nlohmann::json::array();
            for (int i = 0; i < palettes * 16; ++i) {
                const auto rgb = shown_rgb(picture.palettes[field][static_cast<size_t>(y) * palettes * 16 + i], setup.levels);
                char text[8];
                std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
                colours.push_back(text);
            }
            lines.push_back(colours);
        }
        fields.push_back(lines);
    }
    nlohmann::json changes = nlohmann::json::array();
    for (int reg = 0; reg < 16; ++reg) {
        nlohmann::json columns = nlohmann::json::array();
        for (int palette = 0; palette < palettes; ++palette) {
            nlohmann::json from = nullptr;
            for (int x = 0; x < picture.width; ++x) {
                if (setup.pct[x * 16 + reg] == palette) {
                    from = x;
                    break;
                }
            }
            columns.push_back(from);
        }
        changes.push_back(columns);
    }
    return {{"palettes", fields}, {"changes", changes}};
}

}  // namespace

nlohmann::json figures_of(const StoredPicture& picture, const DisplaySetup& setup, const std::vector<uint8_t>& source,
                          double samples_per_degree, std::vector<uint8_t>& heat) {
    const int width = picture.width, height = picture.height;
    const int first_row = 1, last_row = height - 2;
    double flicker = 0;
    const auto measure_flicker = [&] {
        flicker = field_flicker(render_picture(picture, setup, 0), render_picture(picture, setup, 1), width, first_row,
                                last_row, samples_per_degree);
    };
    std::thread flicker_thread;
    bool flicker_measured = picture.field_count != 2;
    if (!flicker_measured) {
        try {
            flicker_thread = std::thread(measure_flicker);
        } catch (const std::system_error&) {
            measure_flicker();  // no second thread to be had: one after the other
            flicker_measured = true;
        }
    }
    const std::vector<uint8_t> shown = render_picture(picture, setup, -1);
    const PictureMeasures m = measure_picture(shown, source, width, height, first_row, last_row);
    const std::vector<double> map = scielab_map(shown, source, width, first_row, last_row, samples_per_degree);
    double sum = 0.0;  // as scielab_difference sums the map
    for (const double difference : map) sum += difference;
    nlohmann::json figures = {{"psnr", m.psnr},
                              {"blurred_psnr", m.blurred_psnr},
                              {"ssim", m.ssim},
                              {"scielab", map.empty() ? 0.0 : sum / static_cast<double>(map.size())},
                              {"speckle", speckle_percentage(shown, source, width, height, first_row, last_row)}};
    heat = heat_of(map, width, height, first_row);
    if (flicker_thread.joinable()) flicker_thread.join();
    if (picture.field_count == 2) figures["flicker"] = flicker;
    return figures;
}


DisplaySetup display_setup_of(const ConversionSettings& settings) {
    return DisplaySetup{settings.layout.pct_table,
                        PictureLayout{settings.layout.npalettes, settings.layout.nskips, settings.layout.xsize, 0},
                        settings.layout.colour_depth == 3 ? ShownLevels::st : ShownLevels::ste};
}

std::optional<StoredPicture> read_converted_file(const ConversionSettings& settings, const std::vector<uint8_t>& file,
                                                 const DisplaySetup& setup, std::string& error) {
    const PictureContainer container = settings.output.container;
    if (container == PictureContainer::tsl) return read_picture(file, setup.layout, error);
    return read_spectrum_file(file, container, error);
}

std::optional<ShownConversion> shown_conversion(const ConversionSettings& settings, const ConversionResult& converted,
                                                std::string& error) {
    const DisplaySetup setup = display_setup_of(settings);
    std::optional<StoredPicture> picture = read_converted_file(settings, converted.file, setup, error);
    if (!picture) return std::nullopt;
    ShownConversion shown{std::move(*picture), setup, nullptr, {}};
    const StoredPicture& stored = shown.picture;
    shown.body = {{"width", stored.width},
                  {"height", stored.height},
                  {"fields", stored.field_count},
                  {"timeline", timeline_of(stored, setup)}};
    shown.views = {{"source", converted.source_rgb}, {"eye", render_picture(stored, setup, -1)}};
    for (int field = 0; field < stored.field_count; ++field) {
        shown.views.push_back({"field" + std::to_string(field), converted.shown_fields[static_cast<size_t>(field)]});
    }
    return shown;
}

}  // namespace tsl::studio
