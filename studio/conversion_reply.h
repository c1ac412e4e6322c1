#pragma once
// What the page shows of a conversion, whichever back end ran it (the
// studio's server, or the converter in the browser): the picture file read
// back as the machine shows it, its views, its palette timeline and, later,
// its figures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/settings.h"
#include "conversion/conversion_task.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"

namespace tsl::studio {

// The last line of a conversion's messages that says "error", for a
// one-line reply ("the conversion failed" when none does).
std::string error_line(const std::string& messages);

// What the image library said while it read the picture (a file cut
// short, say), from its "*** FORMAT Format\nmessage ***" blocks in the
// messages: "JPEG: Premature end of JPEG file"; "" when it said nothing.
std::string library_warnings(const std::string& messages);

// A picture the page shows, named as in the reply: top-down RGB.
struct ShownView {
    std::string name;
    std::vector<uint8_t> rgb;
};

// A converted file as the page sees it.
struct ShownConversion {
    StoredPicture picture;
    DisplaySetup setup;
    // width, height, fields and the palette timeline
    nlohmann::json body;
    // the source ("source"), the eye's blend ("eye") and each field ("field0", "field1")
    std::vector<ShownView> views;
};

// How the machine shows a file converted with these settings.
DisplaySetup display_setup_of(const ConversionSettings& settings);

// A file converted with these settings read back: our own picture file, or
// a Spectrum 512 file when the settings wrote one.
std::optional<StoredPicture> read_converted_file(const ConversionSettings& settings, const std::vector<uint8_t>& file,
                                                 const DisplaySetup& setup, std::string& error);

// The conversion's file read back as the machine shows it, with the settings
// it was made with; nothing, with `error` set, when it does not read back.
std::optional<ShownConversion> shown_conversion(const ConversionSettings& settings, const ConversionResult& converted,
                                                std::string& error);

// The figures tslview --compare prints, on the rows it scores, and the map
// of the eye's error as heat (top-down RGB at the picture's size). Two
// fields' flicker is measured on a second thread where there is one.
nlohmann::json figures_of(const StoredPicture& picture, const DisplaySetup& setup, const std::vector<uint8_t>& source,
                          double samples_per_degree, std::vector<uint8_t>& heat);

}  // namespace tsl::studio
