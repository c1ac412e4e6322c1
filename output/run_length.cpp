/*
 * Codes the sections of a picture file as runs and literal blocks, and decodes them again to check
 * them. One encoder and one checker serve both bytes and words; the functions outside the inner
 * namespace fix the unit and its pending limit. Bitmaps are first regrouped by plane, so that
 * bytes of one plane lie side by side, while palettes are coded in the order they come. The
 * compress functions return the section's length, or 0 when a requested check fails; a real
 * section cannot have length 0, as it holds at least its two count bytes.
 */
#include "output/run_length.h"

#include <cstdio>
#include <memory>

#include "base/allocation.h"
#include "base/log.h"

namespace tsl {

namespace {

// Counts up to 127 fit in the code byte itself; from 128 on the three-byte form is used.
constexpr size_t short_code_limit = 127;
constexpr size_t longest_literal_run = 3;  // runs this short stay in literal blocks

// Units are written and read big-endian.
uint8_t* put_unit(uint8_t* out, uint8_t unit) {
    *out++ = unit;
    return out;
}

uint8_t* put_unit(uint8_t* out, uint16_t unit) {
    *out++ = static_cast<uint8_t>(unit >> 8);
    *out++ = static_cast<uint8_t>(unit);
    return out;
}

template <typename Unit>
Unit get_unit(const uint8_t* in) {
    if constexpr (sizeof(Unit) == 1) {
        return in[0];
    } else {
        return static_cast<Unit>(in[0] << 8 | in[1]);
    }
}

uint8_t* put_long_count(uint8_t* out, uint8_t form, size_t count) {
    *out++ = form;
    *out++ = static_cast<uint8_t>(count >> 8);
    *out++ = static_cast<uint8_t>(count);
    return out;
}

// The count must be at least 1. A block of 1 gets the code FF and one of 127 gets 81; 128 units
// take the long form 01 00 80.
template <typename Unit>
uint8_t* put_literal(uint8_t* out, const Unit* units, size_t count) {
    if (count <= short_code_limit) {
        *out++ = static_cast<uint8_t>(256 - count);
    } else {
        out = put_long_count(out, 0x01, count);
    }
    for (size_t i = 0; i < count; ++i) out = put_unit(out, units[i]);
    return out;
}

// A short count of 0 or 1 would read back as the mark of a long form. encode avoids this by making
// runs of 4 units or more.
template <typename Unit>
uint8_t* put_run(uint8_t* out, Unit unit, size_t count) {
    if (count <= short_code_limit) {
        *out++ = static_cast<uint8_t>(count);
    } else {
        out = put_long_count(out, 0x00, count);
    }
    return put_unit(out, unit);
}

// Gathers units until a run worth coding ends, the limit is reached or the input is over, then
// writes what is pending. For A B C C C C D, the four C's end with `pending` at 6 and `run` at 4,
// so A B goes out as a block and C as a run; D follows as a block. The section is 00 03, FE A B,
// 04 C, FF D: 9 bytes for byte units.
template <typename Unit>
size_t encode(const Unit* units, size_t count, size_t limit, uint8_t* dest) {
    uint8_t* out = dest + 2;
    unsigned codes = 0;
    if (count == 0) {
        // An empty input still gives one literal unit, which verification then
        // rejects: an empty section is never passed off as a valid one.
        const Unit zero = 0;
        out = put_literal(out, &zero, 1);
        codes = 1;
    }
    size_t start = 0;  // the pending units are units[start..j]
    size_t run = 1;    // length of the run of equal units that ends at j
    for (size_t j = 0; j < count; ++j) {
        const size_t pending = j - start + 1;
        // The limit keeps each count within 16 bits. A run cut off here starts again at length 1
        // with the next unit.
        if (j + 1 < count && pending < limit) {
            if (units[j + 1] == units[j]) {
                ++run;
                continue;
            }
            // A short run that has ended stays pending as literal units; a longer one falls
            // through and is written.
            if (run <= longest_literal_run) {
                run = 1;
                continue;
            }
        }
        if (run <= longest_literal_run) {
            out = put_literal(out, units + start, pending);
            ++codes;
        } else {
            // The units ahead of the run must go out first, or the decoder would put them after
            // it.
            if (pending > run) {
                out = put_literal(out, units + start, pending - run);
                ++codes;
            }
            out = put_run(out, units[j], run);
            ++codes;
        }
        start = j + 1;
        run = 1;
    }
    dest[0] = static_cast<uint8_t>(codes >> 8);  // stored modulo 65536
    dest[1] = static_cast<uint8_t>(codes);
    return static_cast<size_t>(out - dest);
}

struct Code {
    bool is_run;
    size_t count;
    size_t header;  // bytes before the unit(s)
};

// The reverse of put_literal and put_run: 7F is a run of 127, FF a block of 1. The code 80 reads
// as a block of 128, though put_literal uses the long form for that count.
Code read_code(const uint8_t* code) {
    const uint8_t form = code[0];
    if (form == 0x00) return {true, size_t{code[1]} << 8 | code[2], 3};
    if (form == 0x01) return {false, size_t{code[1]} << 8 | code[2], 3};
    if (form < 0x80) return {true, form, 1};
    return {false, 256u - form, 1};
}

// No section length is passed, so the walk is bounded by the stored code count and by the size of
// the expected units. With more than 65535 codes the stored count wraps, the walk ends early and
// the final size test fails.
template <typename Unit>
bool verify(const uint8_t* section, const Unit* units, size_t count, Log& log) {
    const size_t unit_size = sizeof(Unit);
    const size_t size_in = count * unit_size;
    const unsigned codes = section[0] << 8 | section[1];
    const uint8_t* in = section + 2;
    size_t offset = 0;
    for (unsigned i = 0; i < codes; ++i) {
        const Code code = read_code(in);
        const uint8_t* body = in + code.header;
        const char* form = code.is_run ? "run" : "block";
        const size_t next = offset + code.count * unit_size;
        if (next > size_in) {
            log.say("overrun failure @ [%s] code=%u, offset=%zu, runsize=%zu, overrun=%zu\n", form, i, offset,
                        code.count, next - size_in);
            // Keeping the overlong offset makes the size test after the loop fail and puts the
            // decoded size in its message.
            offset = next;
            break;
        }
        const Unit* expected = units + offset / unit_size;
        for (size_t r = 0; r < code.count; ++r) {
            // A run compares its one stored unit again and again; a block moves on through its
            // units.
            const Unit decoded = get_unit<Unit>(body + (code.is_run ? 0 : r * unit_size));
            if (decoded != expected[r]) {
                log.say("chksum failure @ [%s] code=%u, offset=%zu, runsize=%zu, runpos=%zu\n", form, i, offset,
                            code.count, r);
                log.say("error - decompression verify failed checksum: sizein=%zu, sizeout=%zu\n", size_in, offset);
                return false;
            }
        }
        in = body + (code.is_run ? 1 : code.count) * unit_size;
        offset = next;
    }
    if (offset != size_in) {
        log.say("error - decompression verify failed bounds: sizein=%zu, sizeout=%zu\n", size_in, offset);
        return false;
    }
    return true;
}

}  // namespace

size_t encode_bytes(const uint8_t* units, size_t count, uint8_t* dest) {
    return encode(units, count, bitmap_pending_limit, dest);
}

size_t encode_words(const uint16_t* units, size_t count, uint8_t* dest) {
    return encode(units, count, palette_pending_limit, dest);
}

bool verify_bytes(const uint8_t* section, const uint8_t* units, size_t count, Log& log) {
    return verify(section, units, count, log);
}

bool verify_words(const uint8_t* section, const uint16_t* units, size_t count, Log& log) {
    return verify(section, units, count, log);
}

// Each group of four words holds one word per plane. With 16000 words there are 4000 groups, so
// framebuffer[1], the first word of plane 1, goes to byte (1 * 4000 + 0) * 2 = 8000. Words left
// over beyond a multiple of four are not copied.
void reorder_planes(const uint16_t* framebuffer, size_t words, uint8_t* bytes) {
    const size_t groups = words / 4;
    for (size_t plane = 0; plane < 4; ++plane) {
        for (size_t g = 0; g < groups; ++g) {
            const uint16_t word = framebuffer[g * 4 + plane];
            uint8_t* out = bytes + (plane * groups + g) * 2;
            out[0] = static_cast<uint8_t>(word >> 8);
            out[1] = static_cast<uint8_t>(word);
        }
    }
}

// The check compares with the reordered bytes, so it covers the run-length coding but not the
// reordering.
size_t compress_bitmap(const uint16_t* framebuffer, size_t words, uint8_t* dest, bool verify_section, Log& log) {
    std::unique_ptr<uint8_t[]> reordered(allocate_buffer<uint8_t>(words * 2 + 8, "reformat buffer"));
    reorder_planes(framebuffer, words, reordered.get());
    const size_t length = encode_bytes(reordered.get(), words * 2, dest);
    if (!verify_section) return length;
    if (log.verbose()) log.line("verifying...");
    return verify_bytes(dest, reordered.get(), words * 2, log) ? length : 0;
}

// Here `dest` comes before the count, the other way round from compress_bitmap.
size_t compress_palette(const uint16_t* words, uint8_t* dest, size_t count, bool verify_section, Log& log) {
    const size_t length = encode_words(words, count, dest);
    if (!verify_section) return length;
    return verify_words(dest, words, count, log) ? length : 0;
}

}  // namespace tsl
