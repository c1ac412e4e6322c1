#pragma once
// Number readers. The leading-prefix ones read in the manner of the C
// library's atoi/strtod: leading white space and one sign are allowed,
// reading stops at the first character that does not fit, and trailing text
// is ignored. The whole-text ones take only a text that is a number.

#include <cstdint>
#include <optional>
#include <string>

namespace tsl {

// The longest leading decimal integer; 0 when there are no digits.
// Values beyond 64 bits saturate, so range tests see them as out of range.
int64_t read_leading_integer(const std::string& text);

// The longest leading decimal number (digits, optional fraction and exponent);
// 0.0 when there is none. Hexadecimal, "inf" and "nan" forms are not numbers here.
double read_leading_number(const std::string& text);

// The whole text as a decimal number or a decimal integer (an optional sign
// and nothing else around it), or nothing: for the options that refuse
// "2abc" and "banana" instead of reading what leads them.
std::optional<double> read_whole_number(const std::string& text);
std::optional<int64_t> read_whole_integer(const std::string& text);

// The leading hexadecimal number (optional sign and "0x" prefix), or nothing
// when the text holds no number at all.
std::optional<int64_t> read_leading_hex(const std::string& text);

// ASCII capitals A to Z turned into small letters; other bytes unchanged.
std::string ascii_lower(std::string text);

// Saturates a wide integer into the signed 32-bit range.
int32_t saturate_to_int32(int64_t value);

}  // namespace tsl
