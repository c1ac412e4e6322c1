#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tsl {

namespace {

std::vector<char> formatted(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return {};
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();  // the terminating zero
    return text;
}

}  // namespace

void Log::say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::vector<char> text = formatted(format, arguments);
    va_end(arguments);
    if (!text.empty()) write(text.data(), text.size());
}

void Log::warning_say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::vector<char> text = formatted(format, arguments);
    va_end(arguments);
    if (!text.empty()) write_warning(text.data(), text.size());
}

void Log::line(const char* text) {
    write(text, std::strlen(text));
    write("\n", 1);
}

void Log::text(const char* text) { write(text, std::strlen(text)); }

Log::Stage::Stage(Log& log, double start, double end)
    : log_(log), previous_start_(log.stage_start_), previous_end_(log.stage_end_) {
    log_.stage_start_ = start;
    log_.stage_end_ = end;
}

Log::Stage::~Stage() {
    log_.stage_start_ = previous_start_;
    log_.stage_end_ = previous_end_;
}

void ConsoleLog::write(const char* piece, size_t length) { std::fwrite(piece, 1, length, stdout); }

void ConsoleLog::write_warning(const char* piece, size_t length) {
    std::fflush(stdout);  // what was said before stays before it
    std::fwrite(piece, 1, length, stderr);
}

void ConsoleLog::flush() { std::fflush(stdout); }

}  // namespace tsl
