#include "support/emulator.h"

#include <FreeImage.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "source/image_io.h"
#include "support/test_support.h"

namespace tsl::test {

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t big_endian_long(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The length of the PNG file starting at `at`, walked chunk by chunk up to
// its IEND chunk; 0 when it is cut short.
size_t png_length(const std::vector<uint8_t>& bytes, size_t at) {
    size_t position = at + sizeof(png_signature);
    while (position + 12 <= bytes.size()) {
        const size_t data = big_endian_long(&bytes[position]);
        const bool end = std::memcmp(&bytes[position + 4], "IEND", 4) == 0;
        position += 12 + data;
        if (end) return position <= bytes.size() ? position - at : 0;
    }
    return 0;
}

// Top-down RGB bytes of a bitmap the library loaded (bottom-up).
std::vector<uint8_t> rgb_bytes(FIBITMAP* loaded, int& width, int& height) {
    Bitmap bitmap(FreeImage_ConvertTo24Bits(loaded));
    width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, line += 3, out += 3) {
            out[0] = line[FI_RGBA_RED];
            out[1] = line[FI_RGBA_GREEN];
            out[2] = line[FI_RGBA_BLUE];
        }
    }
    return rgb;
}

// The emulator draws every screen pixel as 2 x 2 pixels: the frame at
// screen resolution, and whether every block was uniform.
ScreenFrame screen_pixels(const std::vector<uint8_t>& doubled, int width, bool& uniform) {
    ScreenFrame frame(static_cast<size_t>(screen_width) * screen_height * 3);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t* corner = &doubled[(static_cast<size_t>(2 * y) * width + 2 * x) * 3];
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    if (std::memcmp(corner + (dy * width + dx) * 3, corner, 3) != 0) uniform = false;
                }
            }
            std::memcpy(&frame[(static_cast<size_t>(y) * screen_width + x) * 3], corner, 3);
        }
    }
    return frame;
}

std::vector<ScreenFrame> frames_of_recording(const std::vector<uint8_t>& recording, bool& uniform) {
    image_io();  // the library is initialised
    std::vector<ScreenFrame> frames;
    size_t at = 0;
    while (true) {
        const auto found = std::search(recording.begin() + static_cast<std::ptrdiff_t>(at), recording.end(),
                                       std::begin(png_signature), std::end(png_signature));
        if (found == recording.end()) break;
        at = static_cast<size_t>(found - recording.begin());
        const size_t length = png_length(recording, at);
        if (length == 0) break;
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(&recording[at]), static_cast<DWORD>(length));
        Bitmap loaded(FreeImage_LoadFromMemory(FIF_PNG, memory, 0));
        FreeImage_CloseMemory(memory);
        at += length;
        if (!loaded) continue;
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = rgb_bytes(loaded.get(), width, height);
        if (width != 2 * screen_width || height != 2 * screen_height) {
            uniform = false;
            continue;
        }
        frames.push_back(screen_pixels(rgb, width, uniform));
    }
    return frames;
}

}  // namespace

EmulatorRun run_emulator(const std::filesystem::path& rom, Machine machine, int frames, bool press_keys) {
    TempDir scratch;  // the emulator keeps its settings in HOME
    const std::filesystem::path recording = scratch / "screen.avi";
    const std::string fifo = (scratch / "commands").string();
    std::string command =
        "HOME='" + scratch.path().string() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy hatari" +
        " --machine " + (machine == Machine::st ? "st" : "ste") + " --memsize 512 --tos '" + rom.string() + "'" +
        " --sound off --statusbar false --drive-led false --borders false --zoom 1 --fast-forward on" +
        " --frameskips 0 --confirm-quit false --natfeats true --avirecord --avi-vcodec png --png-level 1" +
        " --avi-file '" + recording.string() + "' --run-vbls " + std::to_string(frames) +
        (press_keys ? " --cmd-fifo '" + fifo + "'" : std::string()) + " </dev/null >'" + (scratch / "console").string() +
        "' 2>&1";
    if (press_keys) {
        // The emulator reads its command pipe between frames; keys pressed
        // while its keyboard processor still resets are lost, so keep pressing.
        command = "(" + command + ") & pid=$!; while kill -0 $pid 2>/dev/null; do [ -p '" + fifo +
                  "' ] && timeout 1 sh -c \"echo 'hatari-event keypress 57' > '" + fifo +
                  "'\"; sleep 0.02; done; wait $pid";
    }
    EmulatorRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.console = read_file_text(scratch / "console");
    run.frames = frames_of_recording(read_bytes(recording), run.pixels_doubled);
    return run;
}

std::vector<uint8_t> read_rgb_png(const std::filesystem::path& path, int& width, int& height) {
    image_io();  // the library is initialised
    Bitmap loaded(FreeImage_Load(FIF_PNG, path.string().c_str(), 0));
    if (!loaded) return {};
    return rgb_bytes(loaded.get(), width, height);
}

namespace {

// The emulator shows an ST's 3-bit level L as 34 L (the STE scale without
// its low bit); tslview writes round(255 L / 7). Same levels, another scale.
void to_emulator_st_scale(std::vector<uint8_t>& rgb) {
    for (uint8_t& value : rgb) value = static_cast<uint8_t>(34 * std::lround(value * 7.0 / 255.0));
}

size_t differing_pixels(const ScreenFrame& shown, const ScreenFrame& expected, std::string& first) {
    size_t count = 0;
    for (int y = 1; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const size_t at = (static_cast<size_t>(y) * screen_width + x) * 3;
            if (std::memcmp(&shown[at], &expected[at], 3) == 0) continue;
            if (count++ == 0) {
                first = std::to_string(x);
                first.append(", ").append(std::to_string(y));
            }
        }
    }
    return count;
}

}  // namespace

std::vector<ScreenFrame> predicted_fields(const std::filesystem::path& name, Machine machine) {
    std::vector<ScreenFrame> fields;
    for (int f = 0; f < 2; ++f) {
        std::filesystem::path png = name;
        png += ".field" + std::to_string(f) + ".png";
        if (!std::filesystem::exists(png)) break;
        int width = 0, height = 0;
        fields.push_back(read_rgb_png(png, width, height));
        if (width != screen_width || height != screen_height) return {};
        if (machine == Machine::st) to_emulator_st_scale(fields.back());
    }
    return fields;
}

std::string fields_shown_in_turn(const EmulatorRun& run, const std::vector<ScreenFrame>& fields, int latest_first,
                                 int count) {
    if (fields.empty()) return "no field images";
    if (run.frames.size() < static_cast<size_t>(latest_first + count)) return "too few frames recorded";
    int first = -1, field = 0;
    std::string where;
    for (int n = 0; n < latest_first && first < 0; ++n) {
        for (int f = 0; f < static_cast<int>(fields.size()) && first < 0; ++f) {
            if (differing_pixels(run.frames[n], fields[f], where) == 0) first = n, field = f;
        }
    }
    if (first < 0) return "no field on screen within " + std::to_string(latest_first) + " frames";
    for (int n = first; n < first + count; ++n) {
        const size_t differing = differing_pixels(run.frames[n], fields[field], where);
        if (differing != 0) {
            return "frame " + std::to_string(n) + " differs from field " + std::to_string(field) + " in " +
                   std::to_string(differing) + " pixels, the first at x, y = " + where;
        }
        field = (field + 1) % static_cast<int>(fields.size());
    }
    return {};
}

}  // namespace tsl::test
