#pragma once

#include <juce_core/juce_core.h>

namespace hosttest
{

struct ProcessResult
{
    bool finished = false;   // false: it could not start or was stopped at the time limit
    int exitCode = -1;       // 124 when coreutils' timeout stopped it
    juce::String output;     // standard output and standard error
};

/** Runs a program with coreutils' timeout around it, so that the program and everything it
    started are stopped after timeoutSeconds. The output goes through a file in logFolder: a
    silent, hanging child can never block the caller on a pipe. */
ProcessResult runProcess (const juce::StringArray& arguments, int timeoutSeconds, const juce::File& logFolder);

} // namespace hosttest
