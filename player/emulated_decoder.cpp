/*
 * Runs the decoder routine on a file and checks its buffers against what the host's reader makes
 * of the same file. The reader gives bitmaps and palettes as 16-bit words, so the helpers first
 * rebuild the bytes and the palette order that each display mode needs. decoding_disagreement then
 * compares in steps, shown or refused, field count, mode, screen, palettes, and returns at the
 * first mismatch, so later steps can rely on the earlier ones.
 */
#include "player/emulated_decoder.h"

#include <algorithm>
#include <optional>

#include "output/picture_format.h"
#include "output/picture_reader.h"
#include "player/decoder_image.h"
#include "player/rom_image.h"

namespace tsl {

namespace {

// How the overscan display reads its screen and palettes: lines 230 bytes
// apart below two lines of 162 and 160 bytes, the picture in the first 208
// bytes of each, the rest 0; each line's palettes in the order its kernel
// loads them (as long words of palettes 0, 1 and 2).
struct OverscanScreen {
    int32_t width = 416;
    int32_t lines = 274;
    // These are the 162 + 160 bytes of the top lines; the whole screen is 322 + 230 * 274 = 63342
    // bytes, the size DecoderMachine reads back for mode 1.
    size_t top_bytes = 322;
    size_t line_bytes = 230;
    size_t picture_line_bytes = 208;
};
constexpr OverscanScreen overscan_screen;
// The entries count long words within a line's 48 palette words: 0 to 7 are palette 0, 8 to 15
// palette 1, 16 to 23 palette 2. The first entry, 8, is therefore words 16 and 17, colours 0 and 1
// of palette 1.
constexpr int overscan_long_order[] = {8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 21, 22, 23, 16, 17, 18, 19, 20};
constexpr size_t npos = static_cast<size_t>(-1);

std::vector<uint8_t> big_endian_bytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * words.size());
    for (uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word >> 8));
        bytes.push_back(static_cast<uint8_t>(word));
    }
    return bytes;
}

std::vector<uint8_t> overscan_screen_bytes(const std::vector<uint16_t>& bitmap) {
    const OverscanScreen& o = overscan_screen;
    // The zero fill matters: the top lines and the last 22 bytes of each line are compared as
    // well.
    std::vector<uint8_t> screen(o.top_bytes + o.line_bytes * static_cast<size_t>(o.lines), 0);
    const std::vector<uint8_t> picture = big_endian_bytes(bitmap);
    for (size_t y = 0; y < static_cast<size_t>(o.lines); ++y) {
        std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(y * o.picture_line_bytes), o.picture_line_bytes,
                    screen.begin() + static_cast<std::ptrdiff_t>(o.top_bytes + y * o.line_bytes));
    }
    return screen;
}

// The Spectrum display reads lines 1 to 199's palettes in the file's order,
// then a black palette 0 for a line after the last.
std::vector<uint16_t> spectrum_stream(const std::vector<uint16_t>& palettes) {
    std::vector<uint16_t> stream(palettes.begin() + 48, palettes.end());
    stream.resize(stream.size() + 16, 0);
    return stream;
}

std::vector<uint16_t> overscan_stream(const std::vector<uint16_t>& palettes) {
    std::vector<uint16_t> stream;
    stream.reserve(palettes.size());
    for (size_t line = 0; line + 48 <= palettes.size(); line += 48) {
        for (int at : overscan_long_order) {
            stream.push_back(palettes[line + 2 * static_cast<size_t>(at)]);
            stream.push_back(palettes[line + 2 * static_cast<size_t>(at) + 1]);
        }
    }
    return stream;
}

size_t first_difference(const std::vector<uint8_t>& machine, const std::vector<uint8_t>& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        // A machine buffer that is too short differs at its first absent byte; extra bytes at its
        // end are not looked at.
        if (i >= machine.size() || machine[i] != expected[i]) return i;
    }
    return npos;
}

}  // namespace

EmulatedDecoding run_decoder_code(const unsigned char* code, size_t code_size, const std::vector<uint8_t>& file,
                                  uint64_t instruction_budget) {
    // Each call sets up a whole emulator; to run many files, keep one DecoderMachine and call its
    // run.
    return DecoderMachine(code, code_size).run(file, instruction_budget);
}

EmulatedDecoding decode_on_emulated_68000(const std::vector<uint8_t>& file, uint64_t instruction_budget) {
    return run_decoder_code(decoder_image_bytes, decoder_image_size, file, instruction_budget);
}

int host_verdict(const std::vector<uint8_t>& file) {
    const std::optional<std::string> reason = rom_refusal(file);
    if (!reason) return 0;
    // The class is found by words in rom_refusal's messages, so rewording those can change the
    // verdict. A reason that matches nothing here counts as 5.
    const auto says = [&](const char* text) { return reason->find(text) != std::string::npos; };
    if (says("too short")) return 1;
    // A size refusal also speaks of timing, in "--timing overscan", but not of "line timing", so
    // it goes on to class 3.
    if (says("line timing")) return 6;
    if (says("not a picture file") || says("no header")) return 2;
    if (says("the picture is")) return 3;
    if (says("storage format")) return 4;
    return 5;
}

std::string decoding_disagreement(const std::vector<uint8_t>& file, const EmulatedDecoding& machine) {
    if (machine.faulted) return "the machine's decoder faulted: " + machine.fault;
    // Whether the host shows the file is all that is compared; the class of
    // its refusal (which tries every other palette layout) is worked out
    // only to report a disagreement.
    const std::optional<StoredPicture> picture = read_shown_picture(file);
    // read_shown_picture lets a headerless file through, so it is ruled out here, as rom_refusal
    // does.
    const bool host_shows = picture && picture->storage != storage_raw_headerless;
    if (host_shows != (machine.result == 0)) {
        const int host = host_verdict(file);
        return "the machine " + std::string(machine.result == 0 ? "decodes" : "refuses") + " (result " +
               std::to_string(machine.result) + ") what the host " + (host == 0 ? "shows" : "refuses") + " (class " +
               std::to_string(host) + ")";
    }
    // Both refuse, which counts as agreement even if their reasons differ.
    if (!host_shows) return {};
    if (machine.fields != picture->field_count) {
        return "fields: machine " + std::to_string(machine.fields) + ", host " + std::to_string(picture->field_count);
    }
    const bool overscan = picture->width == overscan_screen.width;
    const bool spectrum = picture->container != PictureContainer::tsl;
    if (machine.mode != (spectrum ? 2 : overscan ? 1 : 0)) {
        return "the machine chose display mode " + std::to_string(machine.mode);
    }
    for (int f = 0; f < picture->field_count; ++f) {
        const std::vector<uint8_t> expected_screen =
            overscan ? overscan_screen_bytes(picture->bitmaps[f]) : big_endian_bytes(picture->bitmaps[f]);
        const size_t differs = first_difference(machine.screens[f], expected_screen);
        if (differs != npos) return "field " + std::to_string(f) + ": screen byte " + std::to_string(differs) + " differs";
        const std::vector<uint16_t> expected_stream = overscan ? overscan_stream(picture->palettes[f])
                                                      : spectrum ? spectrum_stream(picture->palettes[f])
                                                                 : picture->palettes[f];
        if (machine.streams[f] != expected_stream) return "field " + std::to_string(f) + ": palettes differ";
    }
    return {};
}

}  // namespace tsl
