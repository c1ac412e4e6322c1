#include "base/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tsl {

namespace {
thread_local MessageSink* thread_sink = nullptr;
thread_local double stage_start = 0.0;
thread_local double stage_end = 1.0;
}  // namespace

SinkBinding::SinkBinding(MessageSink* sink) : previous_(thread_sink) { thread_sink = sink; }

SinkBinding::~SinkBinding() { thread_sink = previous_; }

MessageSink* bound_sink() { return thread_sink; }

void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (thread_sink == nullptr) {
        std::vprintf(format, arguments);
        va_end(arguments);
        return;
    }
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length > 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        thread_sink->text(std::string(text.data(), static_cast<size_t>(length)));
    }
    va_end(arguments);
}

void say_line(const char* text) {
    if (thread_sink == nullptr) {
        std::puts(text);
        return;
    }
    thread_sink->text(std::string(text) + "\n");
}

void say_text(const char* text) {
    if (thread_sink == nullptr) {
        std::fputs(text, stdout);
        return;
    }
    thread_sink->text(text);
}

void report_progress(double fraction) {
    if (thread_sink != nullptr) thread_sink->progress(fraction);
}

ProgressStage::ProgressStage(double start, double end) : previous_start_(stage_start), previous_end_(stage_end) {
    stage_start = start;
    stage_end = end;
}

ProgressStage::~ProgressStage() {
    stage_start = previous_start_;
    stage_end = previous_end_;
}

void report_stage_progress(double fraction_of_stage) {
    if (thread_sink != nullptr) thread_sink->progress(stage_start + fraction_of_stage * (stage_end - stage_start));
}

bool stop_requested() { return thread_sink != nullptr && thread_sink->stop_requested(); }

ConversionContext current_conversion_context() { return {bound_settings(), thread_sink}; }

}  // namespace tsl
