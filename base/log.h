#pragma once
// Where a conversion's messages, progress and stop request go. Every stage
// takes the log it writes to as a parameter: tsl5 hands it a log that
// prints on standard output exactly as written; a program that runs
// conversions side by side (the studio) hands each its own, which collects
// the text, watches the progress and can ask the conversion to stop.

#include <set>
#include <string>

namespace tsl {

// Quiet leaves out the step lines, the banner and the library lines;
// verbose adds the detail lines. The two are independent: "-q -v" gives the
// details without the steps.
struct Verbosity {
    bool quiet = false;
    bool verbose = false;
};

class Log {
public:
    explicit Log(Verbosity verbosity = {}) : verbosity_(verbosity) {}
    virtual ~Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    Verbosity verbosity() const { return verbosity_; }
    void set_verbosity(Verbosity verbosity) { verbosity_ = verbosity; }
    bool quiet() const { return verbosity_.quiet; }
    bool verbose() const { return verbosity_.verbose; }

    // printf, puts and fputs(stdout) of the conversion.
    [[gnu::format(printf, 2, 3)]] void say(const char* format, ...);
    void line(const char* text);
    void text(const char* text);
    // A warning printed on its own stream (the error stream, for the console),
    // after everything said so far.
    [[gnu::format(printf, 2, 3)]] void warning_say(const char* format, ...);
    // Shows what was said so far (a progress line without its line break).
    virtual void flush() {}
    // True the first time `warning` is asked about: such a warning is said
    // once for everything converted with this log (tsl5 keeps one log for
    // its whole batch).
    bool first_time(const std::string& warning) { return said_once_.insert(warning).second; }

    // How far the conversion is, 0 to 1.
    virtual void progress(double) {}
    // Asked at the conversion's safe points: true ends it early (it fails).
    virtual bool stop_requested() { return false; }

    // The part of the whole conversion a stage covers, from `start` to
    // `end`: within it, stage_progress(t) reports start + t (end - start).
    class Stage {
    public:
        Stage(Log& log, double start, double end);
        ~Stage();
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;

    private:
        Log& log_;
        double previous_start_, previous_end_;
    };
    void stage_progress(double fraction_of_stage) {
        progress(stage_start_ + fraction_of_stage * (stage_end_ - stage_start_));
    }

protected:
    // A piece of console text, with its line breaks.
    virtual void write(const char* piece, size_t length) = 0;
    // The same for a warning; by default with the rest.
    virtual void write_warning(const char* piece, size_t length) { write(piece, length); }

private:
    Verbosity verbosity_;
    std::set<std::string> said_once_;
    double stage_start_ = 0.0;
    double stage_end_ = 1.0;
};

// Prints on standard output as it comes, warnings on the error stream.
class ConsoleLog : public Log {
public:
    using Log::Log;
    void flush() override;

protected:
    void write(const char* piece, size_t length) override;
    void write_warning(const char* piece, size_t length) override;
};

// Keeps the text; progress and stop requests are ignored.
class CollectingLog : public Log {
public:
    using Log::Log;
    const std::string& messages() const { return messages_; }

protected:
    void write(const char* piece, size_t length) override { messages_.append(piece, length); }

private:
    std::string messages_;
};

}  // namespace tsl
