/*
 * Boots a ROM image in the Hatari emulator through one shell command and turns what it leaves
 * behind, a video of PNG frames and a console log, into data that tests can compare.
 * `run_emulator` builds that command, weaves in a shell loop for input when the setup asks for it,
 * blocks until the process ends, and only then reads both files. The remaining functions build the
 * expected frames from PNG files, a picture file or netpbm, and compare them with the recorded
 * ones. Comparison is byte for byte, so both sides must share one size and one colour scale, where
 * an ST level L is 34 L.
 */
#include "support/emulator.h"

#include <FreeImage.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "source/image_io.h"
#include "support/test_support.h"

namespace tsl::test {

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its chunk lengths with the high byte first, whatever the host's byte order: 00 00 01
// 02 gives 258.
uint32_t big_endian_long(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The length of the PNG file starting at `at`, walked chunk by chunk up to
// its IEND chunk; 0 when it is cut short.
size_t png_length(const std::vector<uint8_t>& bytes, size_t at) {
    size_t position = at + sizeof(png_signature);
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes is
    // the smallest one. The test also keeps the reads of length and type inside the buffer.
    while (position + 12 <= bytes.size()) {
        const size_t data = big_endian_long(&bytes[position]);
        const bool end = std::memcmp(&bytes[position + 4], "IEND", 4) == 0;
        // A length that runs past the buffer is caught afterwards: by the loop condition for an
        // ordinary chunk, by the comparison below for IEND.
        position += 12 + data;
        if (end) return position <= bytes.size() ? position - at : 0;
    }
    return 0;
}

// Top-down RGB bytes of a bitmap the library loaded (bottom-up).
std::vector<uint8_t> rgb_bytes(FIBITMAP* loaded, int& width, int& height) {
    // The conversion makes a new bitmap, so `loaded` still belongs to the caller. It also
    // guarantees three bytes a pixel, which the loop below steps by.
    Bitmap bitmap(FreeImage_ConvertTo24Bits(loaded));
    width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, line += 3, out += 3) {
            // The library's byte order within a pixel depends on the platform; its index constants
            // hide that, and the output is red, green, blue everywhere.
            out[0] = line[FI_RGBA_RED];
            out[1] = line[FI_RGBA_GREEN];
            out[2] = line[FI_RGBA_BLUE];
        }
    }
    return rgb;
}

// The emulator draws every screen pixel as 2 x 2 pixels: the frame at
// screen resolution, and whether every block was uniform.
ScreenFrame screen_pixels(const std::vector<uint8_t>& doubled, int width, int height, bool& uniform) {
    const int shown_width = width / 2, shown_height = height / 2;
    ScreenFrame frame(static_cast<size_t>(shown_width) * shown_height * 3);
    for (int y = 0; y < shown_height; ++y) {
        for (int x = 0; x < shown_width; ++x) {
            // Top left pixel of the 2 x 2 block. At a width of 640, screen pixel (3, 1) starts at
            // (2 * 640 + 6) * 3 = 3858.
            const uint8_t* corner = &doubled[(static_cast<size_t>(2 * y) * width + 2 * x) * 3];
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // The flag is only ever cleared here, so one variable can gather the verdict
                    // over a whole recording; the caller has to start it as true.
                    if (std::memcmp(corner + (dy * width + dx) * 3, corner, 3) != 0) uniform = false;
                }
            }
            // The corner stands for the block even when the other three pixels differ; `uniform`
            // is then the one sign of it.
            std::memcpy(&frame[(static_cast<size_t>(y) * shown_width + x) * 3], corner, 3);
        }
    }
    return frame;
}

// Finds the frames by searching for PNG signatures instead of parsing the video container. Each
// search starts behind the previous image, so bytes inside a decoded frame are not taken for a new
// one.
void read_recording(const std::vector<uint8_t>& recording, EmulatorRun& run) {
    image_io();  // the library is initialised
    size_t at = 0;
    while (true) {
        const auto found = std::search(recording.begin() + static_cast<std::ptrdiff_t>(at), recording.end(),
                                       std::begin(png_signature), std::end(png_signature));
        if (found == recording.end()) break;
        at = static_cast<size_t>(found - recording.begin());
        const size_t length = png_length(recording, at);
        // An image cut short can only be the tail of the recording, so reading stops and the
        // frames before it are kept.
        if (length == 0) break;
        // The stream reads straight from `recording`, hence the cast, and the decoded bitmap no
        // longer needs the stream, which can be closed before the result is checked.
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(&recording[at]), static_cast<DWORD>(length));
        Bitmap loaded(FreeImage_LoadFromMemory(FIF_PNG, memory, 0));
        FreeImage_CloseMemory(memory);
        at += length;
        if (!loaded) continue;
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = rgb_bytes(loaded.get(), width, height);
        // The first image sets the size for the run: 640 x 400 gives 320 x 200. An odd size fails
        // the next test, because halving and doubling it loses a pixel, and since nothing is
        // stored the next image sets the size again.
        if (run.frames.empty()) run.frame_width = width / 2, run.frame_height = height / 2;
        // Every stored frame therefore has exactly frame_width * frame_height * 3 bytes, which
        // `fields_shown_in_turn` relies on when it indexes them.
        if (width != 2 * run.frame_width || height != 2 * run.frame_height) {
            run.pixels_doubled = false;
            continue;
        }
        run.frames.push_back(screen_pixels(rgb, width, height, run.pixels_doubled));
    }
}

const char* machine_name(Machine machine) {
    switch (machine) {
        case Machine::st: return "st";
        case Machine::ste: return "ste";
        case Machine::megaste: return "megaste";
        case Machine::tt: return "tt";
        case Machine::falcon: return "falcon";
    }
    return "ste";
}

// Shell text that sends one input event through the emulator's command pipe.
std::string send_event(const std::string& fifo, const std::string& event) {
    // Opening a pipe for writing blocks until somebody reads it, so the one-second limit keeps the
    // script from hanging on an emulator that has gone. The test for the pipe keeps the
    // redirection from creating an ordinary file in its place. The closing "; " lets the pieces be
    // joined end to end.
    return "[ -p '" + fifo + "' ] && timeout 1 sh -c \"echo 'hatari-event " + event + "' > '" + fifo + "'\"; ";
}

// Shell text that changes one of the emulator's options as it runs.
std::string send_option(const std::string& fifo, const std::string& option) {
    return "[ -p '" + fifo + "' ] && timeout 1 sh -c \"echo 'hatari-option " + option + "' > '" + fifo + "'\"; ";
}

// Shell text that is true while the console shows `marker` fewer than
// `count` times (read from standard input, grep counts 0 also before the
// console exists).
std::string fewer_than(const std::string& console, const std::string& marker, int count) {
    // grep counts lines, not occurrences, so a marker printed twice on one line counts once.
    return "[ \"$(cat '" + console + "' 2>/dev/null | grep -F -c '" + marker + "')\" -lt " + std::to_string(count) +
           " ]";
}

// Shell text that prints how many frames the emulator has recorded so far:
// each is one chunk of the recording's video stream.
std::string recorded_frames(const std::string& recording) {
    return "$(cat '" + recording + "' 2>/dev/null | grep -a -o '00dc' | wc -l)";
}

// Shell text that waits until the emulator (process $pid) has recorded
// `frames` more frames than it had when the wait began.
std::string wait_frames(const std::string& recording, int frames) {
    // `kill -0` sends no signal and only asks whether the process exists, so the wait also ends
    // when the emulator does. With 120 frames recorded at the start and `frames` at 5, it ends at
    // 125. The substitution is run anew on every pass, while `start` is fixed once.
    return "start=" + recorded_frames(recording) + "; while kill -0 $pid 2>/dev/null && [ " +
           recorded_frames(recording) + " -lt $((start + " + std::to_string(frames) +
           ")) ]; do sleep 0.01; done; ";
}

// A shell loop that feeds the emulator (process $pid) the user's input
// through its command pipe.
std::string input_script(const EmulatorSetup& setup, const std::string& fifo, const std::string& console,
                         const std::string& recording) {
    // Steps take precedence over `input`. Without steps, `input` must hold at least one event,
    // since its last one is taken unconditionally; `run_emulator` calls this only when one of the
    // two lists is filled.
    std::string script;
    // This wait comes first in the script, so no input is sent before the switch to the machine's
    // own speed.
    if (!setup.real_time_after.empty()) {
        script += "while kill -0 $pid 2>/dev/null && " +
                  fewer_than(console, setup.real_time_after, setup.real_time_after_count) + "; do sleep 0.01; done; " +
                  send_option(fifo, "--fast-forward off");
    }
    if (!setup.input_steps.empty()) {
        for (const EmulatorSetup::InputStep& step : setup.input_steps) {
            // For a step with count 1, this waits for one line with the marker and then for the
            // delay; the loop below sends the event until a second such line appears. If that line
            // is already there, the event is not sent at all.
            script += "while kill -0 $pid 2>/dev/null && " + fewer_than(console, setup.input_after, step.count) +
                      "; do sleep 0.01; done; " + wait_frames(recording, setup.input_delay_frames);
            // Sent once, and again only when a second of the machine's time
            // has passed without the program taking it: a second copy must
            // not reach the next show.
            script += "while kill -0 $pid 2>/dev/null && " + fewer_than(console, setup.input_after, step.count + 1) +
                      "; do " + send_event(fifo, step.event) + "sent=" + recorded_frames(recording) +
                      "; while kill -0 $pid 2>/dev/null && [ " + recorded_frames(recording) +
                      " -lt $((sent + 50)) ] && " + fewer_than(console, setup.input_after, step.count + 1) +
                      "; do sleep 0.01; done; done; ";
        }
        return script;
    }
    if (!setup.input_after.empty()) {
        script += "while kill -0 $pid 2>/dev/null && " +
                  fewer_than(console, setup.input_after, setup.input_after_count) + "; do sleep 0.01; done; ";
    }
    script += wait_frames(recording, setup.input_delay_frames);
    // Keys pressed while the keyboard processor still resets are lost, so
    // the last event goes on being sent.
    for (size_t i = 0; i + 1 < setup.input.size(); ++i) {
        // The gap of 5 recorded frames keeps successive events apart in the machine's time.
        script += send_event(fifo, setup.input[i]) + wait_frames(recording, 5);
    }
    if (setup.input_repeats) {
        // Nothing but the end of the emulator stops this loop, which the limit on vertical blanks
        // in the command brings about.
        script += "while kill -0 $pid 2>/dev/null; do " + send_event(fifo, setup.input.back()) + "sleep 0.02; done; ";
    } else {
        script += send_event(fifo, setup.input.back());
    }
    return script;
}

// The options of a run under a real TOS: its drives, the program it starts,
// its console, and no memory test at boot.
std::string real_tos_options(const EmulatorSetup& setup) {
    std::string options;
    if (!setup.floppy.empty()) options += " --disk-a '" + setup.floppy.string() + "'";
    if (!setup.hard_drive.empty()) options += " --harddrive '" + setup.hard_drive.string() + "'";
    if (!setup.autostart.empty()) options += " --auto '" + setup.autostart + "'";
    if (setup.console_output) options += " --conout 2";
    // Depends on the options gathered above: a setup that leaves all of them unset adds nothing to
    // the command line.
    if (!options.empty()) options += " --fast-boot true";
    return options;
}

}  // namespace

EmulatorRun run_emulator(const std::filesystem::path& rom, const EmulatorSetup& setup) {
    // Holds the recording, the console log and the command pipe, so it must live until both files
    // have been read at the end.
    TempDir scratch;  // the emulator keeps its settings in HOME
    const std::filesystem::path recording = scratch / "screen.avi";
    const std::string fifo = (scratch / "commands").string();
    const std::string console = (scratch / "console").string();
    // A TT or Falcon gets no memory option, so `memory_kb` has no effect for them.
    const bool small_memory = setup.machine != Machine::tt && setup.machine != Machine::falcon;
    // The dummy SDL drivers let the emulator run without a display or sound device, and
    // `--run-vbls` ends it by itself. Standard error joins standard output in the console file,
    // which the input script polls while the run goes on.
    std::string command =
        "HOME='" + scratch.path().string() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy hatari" +
        " --machine " + machine_name(setup.machine) +
        (small_memory ? " --memsize " + std::to_string(setup.memory_kb) : "") + " --tos '" + rom.string() + "'" +
        " --cpuclock " + std::to_string(setup.cpu_mhz) + real_tos_options(setup) +
        (setup.wake_state == 0 ? std::string() : " --video-timing ws" + std::to_string(setup.wake_state) + " --cpu-exact on") +
        " --sound off --statusbar false --drive-led false --borders " + (setup.borders ? "true" : "false") +
        " --zoom 1 --fast-forward on --frameskips 0 --confirm-quit false --natfeats true --avirecord"
        " --avi-vcodec png --png-level 1 --avi-file '" + recording.string() + "' --run-vbls " +
        std::to_string(setup.frames) + (setup.trace.empty() ? std::string() : " --trace " + setup.trace) +
        (setup.input.empty() && setup.input_steps.empty() ? std::string() : " --cmd-fifo '" + fifo + "'") +
        " </dev/null >'" + console + "' 2>&1";
    if (!setup.input.empty() || !setup.input_steps.empty()) {
        // The emulator goes to the background so that the script can feed it, with `$pid` as the
        // handle for all its loops. The final `wait` makes the shell return the emulator's exit
        // status and not that of the last input command.
        command = "(" + command + ") & pid=$!; " + input_script(setup, fifo, console, recording.string()) + "wait $pid";
    }
    EmulatorRun run;
    const int raw = std::system(command.c_str());
    // -1 stands for a shell that could not be started or did not exit normally.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.console = read_file_text(console);
    read_recording(read_bytes(recording), run);
    return run;
}

// With `press_keys`, the defaults of the setup apply: the space bar is sent from the start and
// repeated until the run ends.
EmulatorRun run_emulator(const std::filesystem::path& rom, Machine machine, int frames, bool press_keys) {
    EmulatorSetup setup;
    setup.machine = machine;
    setup.frames = frames;
    if (press_keys) setup.input = {space_bar};
    return run_emulator(rom, setup);
}

void write_rom_image(const std::filesystem::path& path, std::vector<uint8_t> image, Machine machine) {
    // `image` is a copy, so the patch does not reach the caller. Bytes 2 and 3 of a TOS header
    // hold the version, and an image too short to have them is written as it is.
    if (image.size() > 3 && (machine == Machine::tt || machine == Machine::falcon)) {
        image[2] = machine == Machine::tt ? 0x03 : 0x04;  // TOS 3.06 or 4.04
        image[3] = machine == Machine::tt ? 0x06 : 0x04;
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

std::vector<uint8_t> read_rgb_png(const std::filesystem::path& path, int& width, int& height) {
    image_io();  // the library is initialised
    Bitmap loaded(FreeImage_Load(FIF_PNG, path.string().c_str(), 0));
    // On failure `width` and `height` keep the caller's values. Callers here set them to 0 first,
    // so their size check also catches a file that could not be read.
    if (!loaded) return {};
    return rgb_bytes(loaded.get(), width, height);
}

namespace {

// The emulator shows an ST's 3-bit level L as 34 L (the STE scale without
// its low bit); tslview writes round(255 L / 7). Same levels, another scale.
void to_emulator_st_scale(std::vector<uint8_t>& rgb) {
    // Undoes the 255 / 7 scale by rounding back to the level: level 3 is stored as 109, 109 * 7 /
    // 255 is 2.99, which rounds to 3 and gives 102. The top level, 255, becomes 238.
    for (uint8_t& value : rgb) value = static_cast<uint8_t>(34 * std::lround(value * 7.0 / 255.0));
}

// Both frames must hold width * height * 3 bytes; the caller checks that. `first` receives the
// position of the first difference in reading order and is left alone when there is none.
size_t differing_pixels(const ScreenFrame& shown, const ScreenFrame& expected, int width, int height,
                        std::string& first) {
    size_t count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 3;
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
        // Appends to the name without replacing an extension: "a.spu" becomes "a.spu.field0.png".
        png += ".field" + std::to_string(f) + ".png";
        // The first missing file ends the list, so a picture with a single field gives one frame
        // and a name without images gives none.
        if (!std::filesystem::exists(png)) break;
        int width = 0, height = 0;
        fields.push_back(read_rgb_png(png, width, height));
        // One image of the wrong size discards the fields already read too, so a caller never gets
        // half a pair.
        if (width != screen_width || height != screen_height) return {};
        if (machine == Machine::st) to_emulator_st_scale(fields.back());
    }
    return fields;
}

std::vector<ScreenFrame> predicted_overscan_fields(const std::filesystem::path& name,
                                                   const std::filesystem::path& file, Machine machine) {
    constexpr int width = 416, height = 274, window_height = 276, top_lines = 2, hidden_columns = 4;
    constexpr size_t palette_words_a_line = 48, last_palette = 32;
    std::string error;
    const std::optional<StoredPicture> picture = read_picture(read_bytes(file), PictureLayout{3, 0, width, 0}, error);
    if (!picture || picture->width != width || picture->height != height) return {};
    const ShownLevels levels = machine == Machine::st ? ShownLevels::st : ShownLevels::ste;
    std::vector<ScreenFrame> frames;
    for (int f = 0; f < picture->field_count; ++f) {
        std::filesystem::path png = name;
        png += ".field" + std::to_string(f) + ".png";
        int png_width = 0, png_height = 0;
        const std::vector<uint8_t> field = read_rgb_png(png, png_width, png_height);
        if (png_width != width || png_height != height) return {};
        // The frame starts out black; the rows above `top_lines` are never written and stay so.
        ScreenFrame frame(static_cast<size_t>(width) * window_height * 3, 0);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = &frame[static_cast<size_t>(y + top_lines) * width * 3];
            // Columns 4 to 415 of the picture move to columns 0 to 411 of the window, which leaves
            // the last four columns for the border colour.
            std::memcpy(row, &field[(static_cast<size_t>(y) * width + hidden_columns) * 3],
                        static_cast<size_t>(width - hidden_columns) * 3);
            const uint16_t border = picture->palettes[f][static_cast<size_t>(y) * palette_words_a_line + last_palette];
            const std::array<uint8_t, 3> rgb = shown_rgb(border, levels);
            for (int x = width - hidden_columns; x < width; ++x) std::memcpy(row + x * 3, rgb.data(), 3);
        }
        // Has to follow the border fill, because picture and border are rescaled together here;
        // black stays 0.
        if (machine == Machine::st) to_emulator_st_scale(frame);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string fields_shown_in_turn(const EmulatorRun& run, const std::vector<ScreenFrame>& fields, int latest_first,
                                 int count) {
    if (fields.empty()) return "no field images";
    // The match may come as late as frame latest_first - 1 and `count` frames are read from there,
    // so this check keeps the second loop inside the recording.
    if (run.frames.size() < static_cast<size_t>(latest_first + count)) return "too few frames recorded";
    const size_t frame_bytes = static_cast<size_t>(run.frame_width) * run.frame_height * 3;
    for (const ScreenFrame& field : fields) {
        if (field.size() != frame_bytes) return "the fields are not the size of the recorded frames";
    }
    const auto differing = [&run](const ScreenFrame& shown, const ScreenFrame& expected, std::string& where) {
        return differing_pixels(shown, expected, run.frame_width, run.frame_height, where);
    };
    int first = -1, field = 0;
    std::string where;
    // The earliest matching frame wins, and within it the lowest field; setting `first` ends both
    // loops.
    for (int n = 0; n < latest_first && first < 0; ++n) {
        for (int f = 0; f < static_cast<int>(fields.size()) && first < 0; ++f) {
            if (differing(run.frames[n], fields[f], where) == 0) first = n, field = f;
        }
    }
    if (first < 0) return "no field on screen within " + std::to_string(latest_first) + " frames";
    // The matching frame counts as the first of the `count` frames. With two fields and a match of
    // field 1 at frame 3, frame 4 must show field 0 and frame 5 field 1 again; a single field must
    // simply stay on screen.
    for (int n = first; n < first + count; ++n) {
        const size_t wrong_pixels = differing(run.frames[n], fields[field], where);
        if (wrong_pixels != 0) {
            return "frame " + std::to_string(n) + " differs from field " + std::to_string(field) + " in " +
                   std::to_string(wrong_pixels) + " pixels, the first at x, y = " + where;
        }
        field = (field + 1) % static_cast<int>(fields.size());
    }
    return {};
}

}  // namespace tsl::test

namespace tsl::test {

std::vector<int> frames_showing(const EmulatorRun& run, const std::vector<ScreenFrame>& fields) {
    std::vector<int> showing;
    for (size_t n = 0; n < run.frames.size(); ++n) {
        for (const ScreenFrame& field : fields) {
            // Compares whole vectors, so a field of another size just does not match. Leaving the
            // loop at the first hit lists a frame once even when both fields are alike.
            if (run.frames[n] == field) {
                showing.push_back(static_cast<int>(n));
                break;
            }
        }
    }
    return showing;
}

ScreenFrame netpbm_spectrum_picture(const std::filesystem::path& folder, const std::string& file) {
    // `file` must not be empty, and only a capital C at its end selects the compressed format.
    const RunResult decoded = run_command(file.back() == 'C' ? "spctoppm" : "sputoppm", {file}, folder);
    int width = 0, height = 0, maxval = 0, consumed = 0;
    // `%n` is not counted in the result, so 3 means that all the numbers were read. Output that is
    // missing or not a P6 header fails here, and a maximum other than 7 would not be an ST level.
    if (std::sscanf(decoded.out.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 7) {
        return {};
    }
    ScreenFrame frame(static_cast<size_t>(width) * height * 3);
    // One whitespace byte separates the header from the samples. After "P6\n320 200\n7\n",
    // `consumed` is 12 and the samples start at byte 13.
    if (decoded.out.size() < static_cast<size_t>(consumed) + 1 + frame.size()) return {};
    for (size_t i = 0; i < frame.size(); ++i) {
        // The cast keeps the sample unsigned before it is scaled; level 7 gives 238, the same as
        // `to_emulator_st_scale`.
        frame[i] = static_cast<uint8_t>(34 * static_cast<uint8_t>(decoded.out[static_cast<size_t>(consumed) + 1 + i]));
    }
    return frame;
}

}  // namespace tsl::test
