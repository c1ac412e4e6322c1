#include "base/text_numbers.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace tsl {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_space(const std::string& text, size_t pos) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    return pos;
}

size_t skip_digits(const std::string& text, size_t pos) {
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos;
}

}  // namespace

int64_t read_leading_integer(const std::string& text) {
    size_t pos = skip_space(text, 0);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        const int digit = text[pos] - '0';
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

// Where the decimal number (sign, digits, fraction, exponent) that starts at
// `start` ends; `start` when there is none.
size_t number_end(const std::string& text, size_t start) {
    size_t pos = start;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const size_t integer_end = skip_digits(text, pos);
    size_t end = integer_end;
    bool has_digits = integer_end > pos;
    if (end < text.size() && text[end] == '.') {
        const size_t fraction_end = skip_digits(text, end + 1);
        has_digits = has_digits || fraction_end > end + 1;
        end = fraction_end;
    }
    if (!has_digits) return start;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) end = exponent_end;
    }
    return end;
}

}  // namespace

double read_leading_number(const std::string& text) {
    const size_t start = skip_space(text, 0);
    const size_t end = number_end(text, start);
    if (end == start) return 0.0;
    const std::string number = text.substr(start, end - start);
    return std::strtod(number.c_str(), nullptr);
}

std::optional<double> read_whole_number(const std::string& text) {
    if (text.empty() || number_end(text, 0) != text.size()) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::optional<int64_t> read_whole_integer(const std::string& text) {
    const size_t digits = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (digits >= text.size() || skip_digits(text, digits) != text.size()) return std::nullopt;
    return read_leading_integer(text);
}

std::optional<int64_t> read_leading_hex(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 16);
    if (end == begin) return std::nullopt;
    return value;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int32_t saturate_to_int32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace tsl
