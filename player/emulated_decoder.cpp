#include "player/emulated_decoder.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "output/picture_reader.h"
#include "player/decoder_image.h"
#include "player/rom_image.h"

namespace tsl {

namespace {

constexpr uint32_t page = 0x1000;
constexpr uint32_t input_base = 0x00100000;
// The buffers hold either display mode (see hardware.inc).
constexpr uint32_t screen_buffer_bytes = 0xf800;
constexpr uint32_t scratch_bytes = 208 * 274;
constexpr uint32_t stream_buffer_bytes = 2 * 48 * 274 + 44;
constexpr uint32_t workspace_bytes = 38;  // WS_SIZE

// What each mode leaves in its buffers.
struct ModeBuffers {
    uint32_t screen_bytes;
    uint32_t stream_words;
};
constexpr ModeBuffers mode_buffers[] = {{32000, 9600}, {322 + 230 * 274, 48 * 274}};
constexpr uint32_t stack_bytes = page;

// Where each buffer lies; every one starts on a page of its own.
struct Region {
    const char* name;
    uint32_t base;
    uint32_t size;   // the bytes that may be touched
    bool writable;
};

constexpr Region screen0{"screen 0", 0x00200000, screen_buffer_bytes, true};
constexpr Region screen1{"screen 1", 0x00210000, screen_buffer_bytes, true};
constexpr Region scratch{"scratch", 0x00220000, scratch_bytes, true};
constexpr Region stream0{"palette stream 0", 0x00230000, stream_buffer_bytes, true};
constexpr Region stream1{"palette stream 1", 0x00238000, stream_buffer_bytes, true};
constexpr Region workspace{"workspace", 0x00240000, workspace_bytes, true};
constexpr Region stack{"stack", 0x00250000, stack_bytes, true};
constexpr uint32_t return_address = 0x00300000;  // the decoder returns here

// The workspace's buffer addresses (see hardware.inc).
constexpr uint32_t ws_screen0 = 0, ws_screen1 = 4, ws_stream0 = 8, ws_stream1 = 12, ws_scratch = 16, ws_fields = 20,
                   ws_mode = 36;

uint32_t rounded_up(uint32_t bytes) { return (bytes + page - 1) / page * page; }

struct Watch {
    std::vector<Region> regions;
    std::string fault;
    uc_engine* engine = nullptr;

    void stop(const std::string& why) {
        if (fault.empty()) fault = why;
        uc_emu_stop(engine);
    }
};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%06llx", static_cast<unsigned long long>(value));
    return text;
}

void on_access(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    Watch& watch = *static_cast<Watch*>(user);
    const bool write = type == UC_MEM_WRITE;
    if (size > 1 && (address & 1) != 0) {
        watch.stop(std::string(write ? "write" : "read") + " of " + std::to_string(size) + " bytes at the odd address " +
                   hex(address) + " (an address error on a 68000)");
        return;
    }
    for (const Region& region : watch.regions) {
        if (address >= region.base && address + static_cast<uint64_t>(size) <= uint64_t{region.base} + region.size) {
            if (write && !region.writable) watch.stop("write to the " + std::string(region.name) + " at " + hex(address));
            return;
        }
    }
    watch.stop(std::string(write ? "write" : "read") + " of " + std::to_string(size) + " bytes at " + hex(address) +
               ", outside every buffer");
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    Watch& watch = *static_cast<Watch*>(user);
    const char* kind = type == UC_MEM_FETCH_UNMAPPED ? "instruction fetch" : type == UC_MEM_WRITE_UNMAPPED ? "write" : "read";
    watch.stop(std::string(kind) + " of " + std::to_string(size) + " bytes at unmapped " + hex(address));
    return false;
}

void on_exception(uc_engine*, uint32_t number, void* user) {
    static_cast<Watch*>(user)->stop("exception " + std::to_string(number));
}

void put_long(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

bool map_region(uc_engine* engine, uint32_t base, uint32_t size) {
    return uc_mem_map(engine, base, rounded_up(size == 0 ? 1 : size), UC_PROT_ALL) == UC_ERR_OK;
}

// How the overscan display reads its screen and palettes: lines 230 bytes
// apart below two lines of 162 and 160 bytes, the picture in the first 208
// bytes of each, the rest 0; each line's palettes in the order its kernel
// loads them (as long words of palettes 0, 1 and 2).
struct OverscanScreen {
    int32_t width = 416;
    int32_t lines = 274;
    size_t top_bytes = 322;
    size_t line_bytes = 230;
    size_t picture_line_bytes = 208;
};
constexpr OverscanScreen overscan_screen;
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
    std::vector<uint8_t> screen(o.top_bytes + o.line_bytes * static_cast<size_t>(o.lines), 0);
    const std::vector<uint8_t> picture = big_endian_bytes(bitmap);
    for (size_t y = 0; y < static_cast<size_t>(o.lines); ++y) {
        std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(y * o.picture_line_bytes), o.picture_line_bytes,
                    screen.begin() + static_cast<std::ptrdiff_t>(o.top_bytes + y * o.line_bytes));
    }
    return screen;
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
        if (i >= machine.size() || machine[i] != expected[i]) return i;
    }
    return npos;
}

}  // namespace

EmulatedDecoding run_decoder_code(const unsigned char* code, size_t code_size, const std::vector<uint8_t>& file,
                                  uint64_t instruction_budget) {
    EmulatedDecoding decoding;
    uc_engine* engine = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &engine) != UC_ERR_OK) {
        decoding.faulted = true;
        decoding.fault = "the 68000 emulator cannot start";
        return decoding;
    }
    uc_ctl_set_cpu_model(engine, UC_CPU_M68K_M68000);
    Watch watch;
    watch.engine = engine;
    const auto file_size = static_cast<uint32_t>(file.size());
    watch.regions = {Region{"code", decoder_image_base, static_cast<uint32_t>(code_size), false},
                     Region{"file", input_base, file_size, false},
                     screen0, screen1, scratch, stream0, stream1, workspace, stack};
    bool mapped = map_region(engine, decoder_image_base, static_cast<uint32_t>(code_size)) &&
                  map_region(engine, input_base, file_size) && map_region(engine, return_address, 2);
    for (const Region& region : {screen0, screen1, scratch, stream0, stream1, workspace, stack}) {
        mapped = mapped && map_region(engine, region.base, region.size);
    }
    std::vector<uint8_t> workspace_bytes_in(workspace_bytes, 0);
    put_long(workspace_bytes_in, ws_screen0, screen0.base);
    put_long(workspace_bytes_in, ws_screen1, screen1.base);
    put_long(workspace_bytes_in, ws_stream0, stream0.base);
    put_long(workspace_bytes_in, ws_stream1, stream1.base);
    put_long(workspace_bytes_in, ws_scratch, scratch.base);
    std::vector<uint8_t> return_frame = {uint8_t(return_address >> 24), uint8_t(return_address >> 16),
                                         uint8_t(return_address >> 8), uint8_t(return_address)};
    const uint32_t stack_pointer = stack.base + stack.size - 4;
    mapped = mapped && uc_mem_write(engine, decoder_image_base, code, code_size) == UC_ERR_OK &&
             (file.empty() || uc_mem_write(engine, input_base, file.data(), file.size()) == UC_ERR_OK) &&
             uc_mem_write(engine, workspace.base, workspace_bytes_in.data(), workspace_bytes_in.size()) == UC_ERR_OK &&
             uc_mem_write(engine, stack_pointer, return_frame.data(), 4) == UC_ERR_OK;
    if (!mapped) {
        uc_close(engine);
        decoding.faulted = true;
        decoding.fault = "the emulator's memory cannot be set up";
        return decoding;
    }
    uint32_t a0 = input_base, d0 = file_size, a5 = workspace.base, sp = stack_pointer, sr = 0x2700;
    uc_reg_write(engine, UC_M68K_REG_SR, &sr);  // first: it chooses which stack pointer A7 is
    uc_reg_write(engine, UC_M68K_REG_A0, &a0);
    uc_reg_write(engine, UC_M68K_REG_D0, &d0);
    uc_reg_write(engine, UC_M68K_REG_A5, &a5);
    uc_reg_write(engine, UC_M68K_REG_A7, &sp);
    uc_hook access_hook, unmapped_hook, exception_hook;
    uc_hook_add(engine, &access_hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_access), &watch, 1,
                0);
    uc_hook_add(engine, &unmapped_hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &watch, 1, 0);
    uc_hook_add(engine, &exception_hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_exception), &watch, 1, 0);

    const uc_err run = uc_emu_start(engine, decoder_image_base, return_address, 0, instruction_budget);
    uint32_t pc = 0, result = 0;
    uc_reg_read(engine, UC_M68K_REG_PC, &pc);
    uc_reg_read(engine, UC_M68K_REG_D0, &result);
    if (watch.fault.empty() && run != UC_ERR_OK) watch.fault = std::string("the emulator stopped: ") + uc_strerror(run);
    if (watch.fault.empty() && pc != return_address) watch.fault = "the instruction budget ran out at " + hex(pc);
    if (!watch.fault.empty()) {
        decoding.faulted = true;
        decoding.fault = watch.fault;
        uc_close(engine);
        return decoding;
    }
    decoding.result = static_cast<int>(result);
    if (result == 0) {
        uint8_t fields[2] = {0, 0}, mode[2] = {0, 0};
        uc_mem_read(engine, workspace.base + ws_fields, fields, 2);
        uc_mem_read(engine, workspace.base + ws_mode, mode, 2);
        decoding.fields = fields[0] << 8 | fields[1];
        decoding.mode = mode[0] << 8 | mode[1];
        const ModeBuffers& sizes = mode_buffers[decoding.mode == 1 ? 1 : 0];
        for (int f = 0; f < 2; ++f) {
            decoding.screens[f].resize(sizes.screen_bytes);
            uc_mem_read(engine, (f == 0 ? screen0 : screen1).base, decoding.screens[f].data(), sizes.screen_bytes);
            const uint32_t stream_bytes = 2 * sizes.stream_words;
            std::vector<uint8_t> stream(stream_bytes);
            uc_mem_read(engine, (f == 0 ? stream0 : stream1).base, stream.data(), stream_bytes);
            decoding.streams[f].resize(stream_bytes / 2);
            for (size_t i = 0; i < decoding.streams[f].size(); ++i) {
                decoding.streams[f][i] = static_cast<uint16_t>(stream[2 * i] << 8 | stream[2 * i + 1]);
            }
        }
    }
    uc_close(engine);
    return decoding;
}

EmulatedDecoding decode_on_emulated_68000(const std::vector<uint8_t>& file, uint64_t instruction_budget) {
    return run_decoder_code(decoder_image_bytes, decoder_image_size, file, instruction_budget);
}

int host_verdict(const std::vector<uint8_t>& file) {
    const std::optional<std::string> reason = rom_refusal(file);
    if (!reason) return 0;
    const auto says = [&](const char* text) { return reason->find(text) != std::string::npos; };
    if (says("too short")) return 1;
    if (says("line timing")) return 6;
    if (says("not a picture file") || says("no header")) return 2;
    if (says("the picture is")) return 3;
    if (says("storage format")) return 4;
    return 5;
}

std::string decoding_disagreement(const std::vector<uint8_t>& file, const EmulatedDecoding& machine) {
    if (machine.faulted) return "the machine's decoder faulted: " + machine.fault;
    const int host = host_verdict(file);
    if ((host == 0) != (machine.result == 0)) {
        return "the machine " + std::string(machine.result == 0 ? "decodes" : "refuses") + " (result " +
               std::to_string(machine.result) + ") what the host " + (host == 0 ? "shows" : "refuses") + " (class " +
               std::to_string(host) + ")";
    }
    if (host != 0) return {};
    const std::optional<StoredPicture> picture = read_shown_picture(file);
    if (!picture) return "the host shows a file it cannot read";
    if (machine.fields != picture->field_count) {
        return "fields: machine " + std::to_string(machine.fields) + ", host " + std::to_string(picture->field_count);
    }
    const bool overscan = picture->width == overscan_screen.width;
    if (machine.mode != (overscan ? 1 : 0)) return "the machine chose display mode " + std::to_string(machine.mode);
    for (int f = 0; f < picture->field_count; ++f) {
        const std::vector<uint8_t> expected_screen =
            overscan ? overscan_screen_bytes(picture->bitmaps[f]) : big_endian_bytes(picture->bitmaps[f]);
        const size_t differs = first_difference(machine.screens[f], expected_screen);
        if (differs != npos) return "field " + std::to_string(f) + ": screen byte " + std::to_string(differs) + " differs";
        const std::vector<uint16_t> expected_stream =
            overscan ? overscan_stream(picture->palettes[f]) : picture->palettes[f];
        if (machine.streams[f] != expected_stream) return "field " + std::to_string(f) + ": palettes differ";
    }
    return {};
}

}  // namespace tsl
