/*
 * Builds the printed block for one job by plain string appending, from its last published state
 * and a summary rendered earlier. The summary goes in verbatim, so it must bring its own tabs and
 * line ends.
 */
#include "JobPrintout.h"

namespace JobPrintout {

// For uid 1000 and label "demo" the first line is "gui/1000/demo = {".
std::string render(uid_t uid, std::string_view label, const JobState& state, std::string_view summary) {
    const bool running = state.job.isRunning();
    std::string text = "gui/" + std::to_string(uid) + '/';
    text += label;
    text += " = {\n";
    text +=
        running ? "\tactive count = 1\n\tstate = running\n" : "\tactive count = 0\n\tstate = not running\n";
    // Readers take the first "pid = " line; it comes before anything quoted from the job.
    if (running)
        text += "\tpid = " + std::to_string(state.job.pid) + '\n';
    text += summary;
    text += "\truns = " + std::to_string(state.runs) + '\n';
    // A signal takes precedence, so at most one kind of ending is shown.
    if (state.lastSignal)
        text += "\tlast terminating signal = " + std::to_string(*state.lastSignal) + '\n';
    else if (state.lastExitCode)
        text += "\tlast exit code = " + std::to_string(*state.lastExitCode) + '\n';
    else
        text += "\tlast exit code = (never exited)\n";
    return text + "}\n";
}

} // namespace JobPrintout
