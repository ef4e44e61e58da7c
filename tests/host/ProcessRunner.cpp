/*
 * Runs a command under a time limit and collects its output and exit code. The command is wrapped
 * in timeout and a small shell that redirects to a log file; the caller's thread polls until the
 * end, then reads and deletes the log.
 */
#include "host/ProcessRunner.h"

namespace hosttest
{

ProcessResult runProcess (const juce::StringArray& arguments, int timeoutSeconds, const juce::File& logFolder)
{
    ProcessResult result;
    logFolder.createDirectory();
    // Unique across test processes running side by side in the same folder.
    const auto log = logFolder.getChildFile ("process-" + juce::Uuid().toString() + ".log");

    // The second "sh" fills $0, so the log path is $1. After the shift, "$@" holds just the
    // program and its arguments, which exec passes on without splitting them at spaces.
    juce::StringArray command { "timeout", "-k", "10", juce::String (timeoutSeconds),
                                "sh", "-c", "log=$1; shift; exec \"$@\" > \"$log\" 2>&1", "sh",
                                log.getFullPathName() };
    command.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (command, 0))
    {
        result.output = "could not start " + arguments.joinIntoString (" ");
        return result;
    }

    // timeout ends the group itself; this limit only guards against timeout misbehaving.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * (timeoutSeconds + 30);

    while (process.isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (50);

    result.output = log.loadFileAsString();
    log.deleteFile();

    if (process.isRunning())
    {
        process.kill();
        result.output += "\n[killed at the time limit]";
        return result;
    }

    result.exitCode = (int) process.getExitCode();
    // 137 is 128 + 9, the code when timeout had to send KILL.
    result.finished = result.exitCode != 124 && result.exitCode != 137;
    return result;
}

} // namespace hosttest
