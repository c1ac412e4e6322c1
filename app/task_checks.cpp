/*
 * Works out, task by task, why a conversion has to be refused, and returns the reasons as text,
 * leaving it to the caller to act on them. The checks run in a fixed order and the first that
 * matches gives the message. A task is compared only with the ones before it, so of two tasks with
 * the same output the earlier one keeps it.
 */
#include "app/task_checks.h"

#include <filesystem>

#include "base/file_identity.h"

namespace tsl {

namespace {

// The pictures diagnostics write in the current folder.
constexpr const char* diagnostic_pictures[] = {"srcref.png",   "pcfmask.png",  "bias.png",   "linerrnv.png",
                                               "vecerrnv.png", "linerr8b.png", "vecerr8b.png", "field0.png",
                                               "field1.png",   "final.png"};

// Two output names that are one file: the same file when it exists already,
// the same path otherwise.
bool same_output(const std::string& first, const std::string& second) {
    if (same_file(first, second)) return true;
    std::error_code ignored;
    const auto a = std::filesystem::weakly_canonical(first, ignored);
    const auto b = std::filesystem::weakly_canonical(second, ignored);
    // A path that cannot be resolved comes back empty, so without the emptiness test two failures
    // would count as one file.
    return !a.empty() && a == b;
}

std::string refusal_of(const ConversionSettings& s, size_t index) {
    const ConversionTask& task = s.tasks[index];
    for (const std::string* read : {&s.pct_source, &s.dpt_source, &s.reduction.pfm_source}) {
        if (!read->empty() && same_file(task.output_path, *read)) return output_is_input_message(task.output_path);
    }
    // An earlier task claims its output even if it was itself refused.
    for (size_t earlier = 0; earlier < index; ++earlier) {
        if (same_output(task.output_path, s.tasks[earlier].output_path)) {
            return "error - " + task.source_path + " would write " + task.output_path + ", which " +
                   s.tasks[earlier].source_path + " writes: it is not converted";
        }
    }
    if (s.diagnostics) {
        for (const char* picture : diagnostic_pictures) {
            if (same_file(task.source_path, picture)) {
                return "error - the diagnostics would write over the source " + task.source_path +
                       ": convert it from another folder, or without -dg";
            }
        }
    }
    return "";
}

}  // namespace

// An accepted task adds an empty string too, so entry i belongs to task i.
std::vector<std::string> task_refusals(const ConversionSettings& s) {
    std::vector<std::string> refusals;
    for (size_t i = 0; i < s.tasks.size(); ++i) refusals.push_back(refusal_of(s, i));
    return refusals;
}

}  // namespace tsl
