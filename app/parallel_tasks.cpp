/*
 * Converts several tasks at once, each in a forked child process, while the console output still
 * appears in task order. Every child prints into two temporary files, which the parent copies out
 * when that task's turn comes. The exit status carries the result back: converted, failed, or a
 * fatal stop that kills the other children and ends the run.
 */
#include "app/parallel_tasks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "base/console.h"
#include "base/log.h"
#include "app/driver.h"

namespace tsl {

namespace {

// A child's exit status: converted, failed as a task; anything else is the
// status of a fatal stop that ends the whole run.
constexpr int task_converted = 0;
// Must differ from 1, the status convert_task exits with when memory runs out, because that has to
// end the run and not just one task.
constexpr int task_failed = 3;

// There is one slot per task, at the task's own index. pid stays -1 until the start, and status
// means something only once finished is set.
struct RunningTask {
    pid_t pid = -1;
    std::FILE* out = nullptr;  // what the task printed on each stream
    std::FILE* err = nullptr;
    bool finished = false;
    int status = -1;
};

// Must not return: the child would carry on in the parent's loop and start tasks of its own.
[[noreturn]] void run_child(const ConversionSettings& s, const ConversionTask& task, RunningTask& slot) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Redirecting the descriptors themselves catches everything written to the two streams,
    // including output that does not go through the log.
    if (dup2(fileno(slot.out), STDOUT_FILENO) < 0 || dup2(fileno(slot.err), STDERR_FILENO) < 0) _exit(1);
    int status = task_failed;
    try {
        ConsoleLog log(Verbosity{s.quiet, s.verbose});
        if (convert_task(s, log, task.source_path, task.output_path)) status = task_converted;
    } catch (const std::bad_alloc&) {
        fail_allocation("conversion data");  // as the whole program reports it
    }
    // _exit does not flush the C streams, so without these two calls the end of the task's output
    // would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool start(const ConversionSettings& s, const ConversionTask& task, RunningTask& slot) {
    slot.out = std::tmpfile();
    slot.err = std::tmpfile();
    if (slot.out == nullptr || slot.err == nullptr) return false;
    std::fflush(stdout);  // nothing buffered may be printed twice
    std::fflush(stderr);
    slot.pid = fork();
    if (slot.pid == 0) run_child(s, task, slot);
    return slot.pid > 0;
}

void copy_stream(std::FILE* from, std::FILE* to) {
    // The child wrote through the same open file, so the shared position stands at the end of its
    // output.
    std::rewind(from);
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), from)) > 0) std::fwrite(buffer, 1, got, to);
    std::fflush(to);
    std::fclose(from);
}

// Waits for any child and records its status; false when none is left.
bool reap_one(std::vector<RunningTask>& slots) {
    int raw = 0;
    const pid_t pid = waitpid(-1, &raw, 0);
    if (pid <= 0) return false;
    for (RunningTask& slot : slots) {
        if (slot.pid != pid) continue;
        slot.finished = true;
        // A child ended by a signal gets 128 plus the signal number, such as 137 for signal 9.
        // That is neither task status, so it counts as a fatal stop.
        slot.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    }
    return true;
}

[[noreturn]] void end_run(std::vector<RunningTask>& slots, int status) {
    for (RunningTask& slot : slots) {
        // Finished children are left out because their process numbers may already belong to
        // another process.
        if (slot.pid > 0 && !slot.finished) kill(slot.pid, SIGKILL);
    }
    while (reap_one(slots)) {
    }
    exit_process(status);
}

}  // namespace

// Diagnostics force one job, whatever number was asked for. The core count can be reported as 0
// when it is unknown, which also gives one job.
int effective_jobs(const ConversionSettings& s) {
    if (s.diagnostics) return 1;
    if (s.jobs > 0) return s.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

bool convert_tasks_side_by_side(const ConversionSettings& s, int jobs) {
    const std::vector<ConversionTask>& tasks = s.tasks;
    std::vector<RunningTask> slots(tasks.size());
    // running counts children started but not yet reaped, and next_to_print never passes
    // next_to_start.
    size_t next_to_start = 0, next_to_print = 0, running = 0;
    bool all_converted = true;
    while (next_to_print < tasks.size()) {
        while (running < static_cast<size_t>(jobs) && next_to_start < tasks.size()) {
            if (!start(s, tasks[next_to_start], slots[next_to_start])) {
                std::puts("error - could not start a task process!");
                end_run(slots, 1);
            }
            ++next_to_start;
            ++running;
        }
        // With two jobs and three tasks, if the second ends first it is reaped and the third
        // starts, but nothing is printed until the first has finished. The slot waited for has
        // been started, since with no child running the loop above starts the next task.
        if (!slots[next_to_print].finished) {
            if (!reap_one(slots)) end_run(slots, 1);
            --running;
            continue;
        }
        RunningTask& done = slots[next_to_print++];
        copy_stream(done.out, stdout);
        copy_stream(done.err, stderr);
        // Comes after the copying, so that the message of a fatal stop is seen before the run ends
        // with the same status. A task that merely failed lets the others go on.
        if (done.status != task_converted && done.status != task_failed) end_run(slots, done.status);
        all_converted = done.status == task_converted && all_converted;
    }
    return all_converted;
}

}  // namespace tsl
