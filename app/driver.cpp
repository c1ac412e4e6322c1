/*
 * Carries a run from the command line to its exit status. run parses into one settings record,
 * checks the colour depth, drops the refused tasks and converts the others, either in this process
 * or in child processes. Both ways end in convert_task, which handles one picture. Parsing stops
 * and exhausted memory end the process on the spot instead of returning to run.
 */
#include "app/driver.h"

#include <cstdio>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "base/console.h"
#include "base/log.h"
#include "app/parallel_tasks.h"
#include "app/task_checks.h"
#include "base/settings.h"
#include "base/text_numbers.h"
#include "app/usage.h"
#include "image/tslimage.h"
#include "conversion/picture_file_conversion.h"
#include "source/image_io.h"

namespace tsl {

namespace {

// Reports the final colour depth; false when it is beyond what a screen holds.
bool report_colour_depth(const ConversionSettings& s) {
    if (s.verbose) {
        // The depth counts bits per channel, and three channels make the total: 5 gives 15 bit.
        switch (s.layout.colour_depth) {
            case 3: std::puts("colour depth: ST palette (9bit)"); break;
            case 4: std::puts("colour depth: STE palette (12bit)"); break;
            case 5: std::puts("colour depth: STE dual palette (15bit)"); break;
            case 6: std::puts("colour depth: Falcon030 (18bit) - not yet properly supported!"); break;
            default: std::printf("no obvious use case for %d-bit colour - are you sure?\n", 3 * s.layout.colour_depth);
        }
    }
    if (s.layout.colour_depth <= max_native_depth) return true;
    // With verbose on, depth 6 has already had its own line above, so the error text is left out;
    // the depth is refused all the same.
    if (s.layout.colour_depth != 6 || !s.verbose) {
        std::printf("error - colour depth of %d bits per channel is beyond the screen model (at most %d)\n",
                    s.layout.colour_depth, max_native_depth);
    }
    return false;
}

// Parses into `s`, printing on the console; ends the process on any stop.
void parse_command_line(int argc, const char* const* argv, ConversionSettings& s) {
    ConsoleLog log;
    const ParseOutcome stop = parse_arguments(argc, argv, s, log);
    // An empty outcome means the settings are complete; every other outcome ends in exit_process
    // below, even one with status 0.
    if (!stop) return;
    if (!stop->message.empty()) {
        std::fflush(stdout);  // a half-printed line stays ahead of the message
        std::fputs(stop->message.c_str(), stderr);
        std::fflush(stderr);
    }
    if (stop->prompt) log.line("press any key...");
    if (stop->wait_for_key) wait_for_key();
    exit_process(stop->status);
}

}  // namespace

// Also runs inside the child processes of convert_tasks_side_by_side, so whatever it prints there
// lands in that task's capture files.
bool convert_task(const ConversionSettings& settings, Log& log, const std::string& source_path,
                  const std::string& output_path) {
    const ImageIO& io = image_io();
    if (!log.quiet()) log.say("opened FreeImage... [%s]\n", io.version().c_str());
    const ConversionResult result = convert_picture(settings, log, source_path, output_path, FileDestination::to_path);
    // Ends the whole process, not only this task. In a child process the parent sees status 1,
    // which is neither of its two task results, and ends the run as well.
    if (result.error == ConversionError::out_of_memory) {
        log.line(result.message.c_str());
        wait_for_key();
        exit_process(1);
    }
    close_image_io();
    if (!log.quiet()) log.line("closed FreeImage...");
    return result.ok();
}

int run(int argc, const char* const* argv) {
    ConversionSettings s;
    parse_command_line(argc, argv, s);
    if (!s.quiet) std::puts(banner_text);
    // Stands before any conversion, so an unsupported depth writes no picture.
    if (!report_colour_depth(s)) return 1;
    if (s.verbose) {
        for (const ConversionTask& task : s.tasks) {
            std::printf("task: [%s->%s]\n", task.source_path.c_str(), task.output_path.c_str());
        }
    }
    bool all_converted = true;
    ConsoleLog log(Verbosity{s.quiet, s.verbose});  // one for the run: some warnings are said once in it
    // Tasks that would write over what they must not are refused before any is converted.
    const std::vector<std::string> refusals = task_refusals(s);
    std::vector<ConversionTask> allowed;
    // Refusals match the tasks by index, and an empty text means that the task may go ahead.
    for (size_t i = 0; i < s.tasks.size(); ++i) {
        if (refusals[i].empty()) {
            allowed.push_back(s.tasks[i]);
        } else {
            log.line(refusals[i].c_str());
            all_converted = false;
        }
    }
    // Both ways of converting read s.tasks, so replacing the list here is what keeps refused tasks
    // from being converted.
    s.tasks = std::move(allowed);
    const int jobs = effective_jobs(s);
    // A single task gains nothing from a child process and stays in this one.
    if (jobs > 1 && s.tasks.size() > 1) {
        all_converted = convert_tasks_side_by_side(s, jobs);
    } else {
        for (const ConversionTask& task : s.tasks) {
            // convert_task stands left of the && so that it still runs after an earlier task has
            // failed; the other way round, the first failure would skip the rest.
            all_converted = convert_task(s, log, task.source_path, task.output_path) && all_converted;
        }
    }
    if (!all_converted) {
        std::puts("error - press any key...");
        wait_for_key();
        return 1;  // a script or a build sees that something was not converted
    }
    if (!s.quiet) std::puts("complete!");
    if (s.wait_key) wait_for_key();
    return 0;
}

}  // namespace tsl
