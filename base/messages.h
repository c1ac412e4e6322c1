#pragma once
// Where a conversion's messages and progress go. tsl5 prints them on
// standard output exactly as written; a program that runs conversions side
// by side in one process (the studio) hands each its own sink, which
// collects them, watches the progress and can ask the conversion to stop.

#include <string>

#include "base/settings.h"

namespace tsl {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A piece of console text, with its line breaks.
    virtual void text(const std::string& piece) = 0;
    // How far the conversion is, 0 to 1.
    virtual void progress(double) {}
    // Asked at the conversion's safe points: true ends it early (it fails).
    virtual bool stop_requested() { return false; }
};

// Makes `sink` this thread's for the binding's life.
class SinkBinding {
public:
    explicit SinkBinding(MessageSink* sink);
    ~SinkBinding();
    SinkBinding(const SinkBinding&) = delete;
    SinkBinding& operator=(const SinkBinding&) = delete;

private:
    MessageSink* previous_;
};

// This thread's sink, or nothing (standard output).
MessageSink* bound_sink();

// printf, puts and fputs(stdout) of the conversion: to this thread's sink,
// or to standard output.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...);
void say_line(const char* text);
void say_text(const char* text);

// Progress and stop requests through this thread's sink (none without one).
void report_progress(double fraction);
bool stop_requested();

// The part of the whole conversion a stage covers, from `start` to `end`:
// within it, report_stage_progress(t) reports start + t (end - start).
class ProgressStage {
public:
    ProgressStage(double start, double end);
    ~ProgressStage();
    ProgressStage(const ProgressStage&) = delete;
    ProgressStage& operator=(const ProgressStage&) = delete;

private:
    double previous_start_, previous_end_;
};
void report_stage_progress(double fraction_of_stage);

// What a thread started by a conversion needs to carry on in its name: the
// settings and the sink of the thread that starts it, bound again there.
struct ConversionContext {
    ConversionSettings* settings = nullptr;
    MessageSink* sink = nullptr;
};
ConversionContext current_conversion_context();

class ContextBinding {
public:
    explicit ContextBinding(const ConversionContext& context)
        : settings_(context.settings), sink_(context.sink) {}

private:
    SettingsBinding settings_;
    SinkBinding sink_;
};

}  // namespace tsl
