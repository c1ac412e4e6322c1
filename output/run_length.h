#pragma once
// The run-length code of the picture file's sections. A section is a 16-bit
// big-endian code count followed by the codes; bitmap sections are coded in
// byte units, palette sections in 16-bit word units.
//
//   0x00 hi lo u      run of (hi,lo) units, 128 or more
//   0x01 hi lo u...   literal block of (hi,lo) units, 128 or more
//   0x02..0x7F u      run of that many units
//   0x80..0xFF u...   literal block of 256 - byte units

#include <cstddef>
#include <cstdint>

namespace tsl {

class Log;

inline constexpr size_t bitmap_pending_limit = 32000;  // bytes
inline constexpr size_t palette_pending_limit = 16000;  // words

// Codes `count` bytes at `dest`; returns the section length in bytes.
size_t encode_bytes(const uint8_t* units, size_t count, uint8_t* dest);

// Codes `count` words (written big-endian) at `dest`; returns the section length in bytes.
size_t encode_words(const uint16_t* units, size_t count, uint8_t* dest);

// Decodes the section at `section` and compares it with the units it was made
// from, saying the details of the first difference. True when they agree.
bool verify_bytes(const uint8_t* section, const uint8_t* units, size_t count, Log& log);
bool verify_words(const uint8_t* section, const uint16_t* units, size_t count, Log& log);

// The framebuffer reordered plane by plane (all plane-0 words, then plane 1,
// 2 and 3), each word big-endian: the bytes a bitmap section codes.
void reorder_planes(const uint16_t* framebuffer, size_t words, uint8_t* bytes);

// A compressed bitmap section of `words` framebuffer words; 0 when verification failed.
size_t compress_bitmap(const uint16_t* framebuffer, size_t words, uint8_t* dest, bool verify, Log& log);

// A compressed palette section of `count` words; 0 when verification failed.
size_t compress_palette(const uint16_t* words, uint8_t* dest, size_t count, bool verify, Log& log);

}  // namespace tsl
