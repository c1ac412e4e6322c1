/*
 * Runs a 68000 routine inside Unicorn against buffers kept in host memory, and turns each stray
 * access into a readable fault. The constructor maps the code and buffers and installs the hooks
 * once; each run then resets buffers and registers, emulates until the routine returns, and copies
 * the results out. The hooks and device callbacks share one Watch, whose first message stops the
 * emulator and outranks what Unicorn itself reports. The addresses, workspace offsets and register
 * arguments are a contract with the assembled code and must change together with it.
 */
#include "player/decoder_machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "player/decoder_image.h"

namespace tsl {

namespace {

constexpr uint32_t page = 0x1000;
constexpr uint32_t input_base = 0x00100000;
// The buffers hold either display mode (see hardware.inc).
constexpr uint32_t screen_buffer_bytes = 0xf800;
constexpr uint32_t scratch_bytes = 208 * 274;
constexpr uint32_t stream_buffer_bytes = 2 * 48 * 274 + 44;
constexpr uint32_t workspace_bytes = 38;  // WS_SIZE
constexpr uint32_t stack_bytes = page;
constexpr uint32_t return_address = 0x00300000;  // the decoder returns here

// What each mode leaves in its buffers.
struct ModeBuffers {
    uint32_t screen_bytes;
    uint32_t stream_words;
};
// Indexed by the mode word: 322 + 230 * 274 = 63342 screen bytes and 48 * 274 = 13152 palette
// words for mode 1, 199 * 48 + 16 = 9568 words for mode 2. Each must fit the mapped buffers, since
// read_back copies without checking.
constexpr ModeBuffers mode_buffers[] = {{32000, 9600}, {322 + 230 * 274, 48 * 274}, {32000, 199 * 48 + 16}};

// The workspace's buffer addresses (see hardware.inc).
constexpr uint32_t ws_screen0 = 0, ws_screen1 = 4, ws_stream0 = 8, ws_stream1 = 12, ws_scratch = 16, ws_fields = 20,
                   ws_mode = 36;

// Unicorn maps whole pages and at least one, so 0 and 38 bytes both give 4096, and 0xf800 gives
// 0x10000.
uint32_t rounded_up(uint32_t bytes) { return (std::max(bytes, 1u) + page - 1) / page * page; }

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%06llx", static_cast<unsigned long long>(value));
    return text;
}

std::string access_text(bool write, int size) {
    return std::string(write ? "write" : "read") + " of " + std::to_string(size) + " bytes";
}

// Records the first fault of a run and stops the emulator.
struct Watch {
    uc_engine* engine = nullptr;
    std::string fault;

    void stop(const std::string& why) {
        // Later faults can be mere consequences of the first, so they stop the run again but do
        // not replace its text.
        if (fault.empty()) fault = why;
        uc_emu_stop(engine);
    }
    bool odd_address(bool write, uint64_t address, int size) {
        if (size == 1 || (address & 1) == 0) return false;
        stop(access_text(write, size) + " at the odd address " + hex(address) + " (an address error on a 68000)");
        return true;
    }
    void outside(bool write, uint64_t address, int size) {
        stop(access_text(write, size) + " at " + hex(address) + ", outside every buffer");
    }
};

// A buffer the decoder reads or writes, kept on the host and mapped into the
// emulator as device memory: every access comes here, is checked, and then
// done on the host's bytes. (The emulator's own RAM takes a slow path on
// every write, to look for code written over; device memory does not.)
struct Buffer {
    const char* name;
    uint32_t base;
    uint32_t size;  // the bytes that may be touched
    bool writable;
    std::vector<uint8_t> bytes;  // the mapped pages
    Watch* watch = nullptr;

    // (Odd addresses are caught before, by the access hook.)
    bool allowed(bool write, uint64_t offset, unsigned size_bytes) {
        const uint64_t address = base + offset;
        const int size = static_cast<int>(size_bytes);
        // The emulator can still finish the current instruction after a fault; refusing its
        // further accesses leaves the buffers as the fault found them.
        if (!watch->fault.empty()) return false;
        // The mapped pages reach past the permitted bytes, so the limit is checked here: in the
        // 38-byte workspace a word at offset 36 passes and a long there is refused. The local size
        // hides the member, hence this->.
        if (offset + size_bytes > this->size) {
            watch->outside(write, address, size);
            return false;
        }
        if (write && !writable) {
            watch->stop("write to the " + std::string(name) + " at " + hex(address));
            return false;
        }
        return true;
    }
};

uint64_t on_buffer_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
    Buffer& buffer = *static_cast<Buffer*>(user);
    if (!buffer.allowed(false, offset, size)) return 0;
    uint64_t value = 0;
    // The bytes are joined in 68000 order, so 0x12 followed by 0x34 gives 0x1234 whatever the
    // host's own byte order.
    for (unsigned i = 0; i < size; ++i) value = value << 8 | buffer.bytes[offset + i];
    return value;
}

void on_buffer_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    Buffer& buffer = *static_cast<Buffer*>(user);
    if (!buffer.allowed(true, offset, size)) return;
    for (unsigned i = 0; i < size; ++i) buffer.bytes[offset + size - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every access to the buffers, before the device memory sees it (which
// splits an access at an odd address into bytes): at an even address.
void on_buffer_access(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    static_cast<Watch*>(user)->odd_address(type == UC_MEM_WRITE, address, size);
}

// Reads of the code's own pages (its tables): within the code, at even addresses.
struct CodeWatch {
    Watch* watch;
    uint32_t size;
};

void on_code_read(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    CodeWatch& code = *static_cast<CodeWatch*>(user);
    if (code.watch->odd_address(false, address, size)) return;
    // The code's last page is filled up to 4096 bytes and the rest of it is readable, so a table
    // read that runs over the end is caught only by this comparison.
    if (address + static_cast<uint64_t>(size) > uint64_t{decoder_image_base} + code.size) {
        code.watch->outside(false, address, size);
    }
}

// A write to the code, or any access to the return address's page.
bool on_protected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    Watch& watch = *static_cast<Watch*>(user);
    const bool write = type == UC_MEM_WRITE_PROT;
    if (watch.odd_address(write, address, size)) return false;
    // The code lies below return_address, so this tells a write to the code from one to the return
    // page. A write to the file does not come here: the file is device memory, and Buffer::allowed
    // refuses it.
    if (write && address < return_address) {
        watch.stop("write to the code at " + hex(address));
    } else {
        watch.outside(write, address, size);
    }
    // False tells Unicorn that nothing was repaired, so the access fails and the run ends; run
    // still reports the text stored here.
    return false;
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

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

// The callbacks hold raw pointers to this object's watch, code_watch and buffers, so it must stay
// at one address for as long as the emulator lives; DecoderMachine keeps it on the heap and cannot
// be copied.
struct DecoderMachine::Engine {
    uc_engine* engine = nullptr;
    std::string setup_failure;
    Watch watch;
    CodeWatch code_watch{&watch, 0};
    // Every buffer has a page of its own; the file's grows with the files.
    Buffer file{"file", input_base, 0, false, {}};
    // The bases are spaced so that the rounded-up sizes do not meet: a screen's 0xf800 bytes take
    // 0x10000, right up to the next base, and a stream's 26348 bytes take 0x7000 of their 0x8000.
    // A larger buffer may need new bases.
    Buffer screen0{"screen 0", 0x00200000, screen_buffer_bytes, true, {}};
    Buffer screen1{"screen 1", 0x00210000, screen_buffer_bytes, true, {}};
    Buffer scratch{"scratch", 0x00220000, scratch_bytes, true, {}};
    Buffer stream0{"palette stream 0", 0x00230000, stream_buffer_bytes, true, {}};
    Buffer stream1{"palette stream 1", 0x00238000, stream_buffer_bytes, true, {}};
    Buffer workspace{"workspace", 0x00240000, workspace_bytes, true, {}};
    Buffer stack{"stack", 0x00250000, stack_bytes, true, {}};

    std::vector<Buffer*> writable_buffers() {
        return {&screen0, &screen1, &scratch, &stream0, &stream1, &workspace, &stack};
    }
    bool map(Buffer& buffer, uint32_t capacity) {
        buffer.watch = &watch;
        buffer.bytes.assign(rounded_up(capacity), 0);
        return uc_mmio_map(engine, buffer.base, buffer.bytes.size(), on_buffer_read, &buffer, on_buffer_write, &buffer) ==
               UC_ERR_OK;
    }
    bool set_up(const unsigned char* code, size_t code_size);
    bool reset(const std::vector<uint8_t>& input);
    EmulatedDecoding read_back(uint32_t result);
};

bool DecoderMachine::Engine::set_up(const unsigned char* code, size_t code_size) {
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &engine) != UC_ERR_OK) {
        engine = nullptr;
        setup_failure = "the 68000 emulator cannot start";
        return false;
    }
    // Unicorn fixes the processor model at its first real use, so this comes before any mapping.
    uc_ctl_set_cpu_model(engine, UC_CPU_M68K_M68000);
    watch.engine = engine;
    code_watch.size = static_cast<uint32_t>(code_size);
    const uint32_t code_pages = rounded_up(static_cast<uint32_t>(code_size));
    // The code is written once, then may only be read and run; the return
    // address's page may only be run (reaching it ends the run).
    bool mapped = uc_mem_map(engine, decoder_image_base, code_pages, UC_PROT_ALL) == UC_ERR_OK &&
                  uc_mem_write(engine, decoder_image_base, code, code_size) == UC_ERR_OK &&
                  uc_mem_protect(engine, decoder_image_base, code_pages, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK &&
                  uc_mem_map(engine, return_address, page, UC_PROT_EXEC) == UC_ERR_OK && map(file, page);
    for (Buffer* buffer : writable_buffers()) mapped = mapped && map(*buffer, buffer->size);
    if (!mapped) {
        setup_failure = "the emulator's memory cannot be set up";
        return false;
    }
    uc_hook buffer_hook, code_hook, protected_hook, unmapped_hook, exception_hook;
    uc_hook_add(engine, &buffer_hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_buffer_access),
                &watch, input_base, return_address - 1);
    uc_hook_add(engine, &code_hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(on_code_read), &code_watch,
                decoder_image_base, decoder_image_base + code_pages - 1);
    // A begin above the end, here 1 and 0, is Unicorn's way to hook every address.
    uc_hook_add(engine, &protected_hook, UC_HOOK_MEM_PROT, reinterpret_cast<void*>(on_protected), &watch, 1, 0);
    uc_hook_add(engine, &unmapped_hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &watch, 1, 0);
    uc_hook_add(engine, &exception_hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_exception), &watch, 1, 0);
    return true;
}

bool DecoderMachine::Engine::reset(const std::vector<uint8_t>& input) {
    const auto file_size = static_cast<uint32_t>(input.size());
    // The mapping only grows: a 5000-byte file takes 8192 bytes, and a later one of 3000 reuses
    // them.
    if (file_size > file.bytes.size()) {
        if (uc_mem_unmap(engine, file.base, file.bytes.size()) != UC_ERR_OK || !map(file, file_size)) return false;
    }
    // An earlier, longer file leaves its tail in the pages, but reads past file.size are refused,
    // so the decoder cannot see it.
    file.size = file_size;
    if (!input.empty()) std::memcpy(file.bytes.data(), input.data(), input.size());
    // The clearing comes before the pointers and the return address are written, since the
    // workspace and the stack are among these buffers.
    for (Buffer* buffer : writable_buffers()) std::memset(buffer->bytes.data(), 0, buffer->bytes.size());
    put_long(workspace.bytes, ws_screen0, screen0.base);
    put_long(workspace.bytes, ws_screen1, screen1.base);
    put_long(workspace.bytes, ws_stream0, stream0.base);
    put_long(workspace.bytes, ws_stream1, stream1.base);
    put_long(workspace.bytes, ws_scratch, scratch.base);
    // The return address takes the top long, at 0x00250ffc, as if the routine had been called with
    // a jsr; its final rts then lands on return_address and ends the run.
    const uint32_t stack_pointer = stack.base + stack.size - 4;
    put_long(stack.bytes, stack_pointer - stack.base, return_address);
    // Every register as at power on, then the decoder's arguments.
    const uint32_t zero = 0, sr = 0x2700;
    uc_reg_write(engine, UC_M68K_REG_SR, &sr);  // first: it chooses which stack pointer A7 is
    for (int reg = UC_M68K_REG_A0; reg <= UC_M68K_REG_A7; ++reg) uc_reg_write(engine, reg, &zero);
    for (int reg = UC_M68K_REG_D0; reg <= UC_M68K_REG_D7; ++reg) uc_reg_write(engine, reg, &zero);
    const uint32_t a0 = input_base, d0 = file_size, a5 = workspace.base;
    uc_reg_write(engine, UC_M68K_REG_A0, &a0);
    uc_reg_write(engine, UC_M68K_REG_D0, &d0);
    uc_reg_write(engine, UC_M68K_REG_A5, &a5);
    uc_reg_write(engine, UC_M68K_REG_A7, &stack_pointer);
    // Without this, Buffer::allowed would refuse every access of a run that follows a faulted one.
    watch.fault.clear();
    return true;
}

EmulatedDecoding DecoderMachine::Engine::read_back(uint32_t result) {
    EmulatedDecoding decoding;
    decoding.result = static_cast<int>(result);
    if (result != 0) return decoding;
    decoding.fields = word_at(workspace.bytes, ws_fields);
    decoding.mode = word_at(workspace.bytes, ws_mode);
    // An unknown mode word takes the sizes of mode 0 instead of indexing past the table;
    // decoding.mode keeps the word as read, so a caller can still see it.
    const ModeBuffers& sizes = mode_buffers[decoding.mode == 1 || decoding.mode == 2 ? decoding.mode : 0];
    const Buffer* screens[2] = {&screen0, &screen1};
    const Buffer* streams[2] = {&stream0, &stream1};
    for (int f = 0; f < 2; ++f) {
        decoding.screens[f].assign(screens[f]->bytes.begin(), screens[f]->bytes.begin() + sizes.screen_bytes);
        decoding.streams[f].resize(sizes.stream_words);
        for (size_t i = 0; i < sizes.stream_words; ++i) decoding.streams[f][i] = word_at(streams[f]->bytes, 2 * i);
    }
    return decoding;
}

DecoderMachine::DecoderMachine(const unsigned char* code, size_t code_size) : engine_(std::make_unique<Engine>()) {
    // A failure is not thrown: set_up keeps its text, and each run returns it as a fault.
    engine_->set_up(code, code_size);
}

DecoderMachine::~DecoderMachine() {
    if (engine_->engine != nullptr) uc_close(engine_->engine);
}

EmulatedDecoding DecoderMachine::run(const std::vector<uint8_t>& file, uint64_t instruction_budget) {
    Engine& e = *engine_;
    if (!e.setup_failure.empty() || !e.reset(file)) {
        EmulatedDecoding failed;
        failed.faulted = true;
        failed.fault = e.setup_failure.empty() ? "the emulator's memory cannot be set up" : e.setup_failure;
        return failed;
    }
    // The 0 sets no time limit, so only the instruction count bounds a run, and Unicorn takes a
    // count of 0 as no limit.
    const uc_err run = uc_emu_start(e.engine, decoder_image_base, return_address, 0, instruction_budget);
    uint32_t pc = 0, result = 0;
    uc_reg_read(e.engine, UC_M68K_REG_PC, &pc);
    uc_reg_read(e.engine, UC_M68K_REG_D0, &result);
    std::string& fault = e.watch.fault;
    // The tests go from the most to the least specific cause. A stop from a hook and a spent
    // budget both can return UC_ERR_OK, so the watch's text has to be looked at first and the
    // program counter last.
    if (fault.empty() && run != UC_ERR_OK) fault = std::string("the emulator stopped: ") + uc_strerror(run);
    if (fault.empty() && pc != return_address) fault = "the instruction budget ran out at " + hex(pc);
    if (!fault.empty()) {
        EmulatedDecoding faulted;
        faulted.faulted = true;
        faulted.fault = fault;
        return faulted;
    }
    return e.read_back(result);
}

}  // namespace tsl
