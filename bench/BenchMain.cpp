// The benchmarks' main: one JUCE GUI environment for the whole run, shut down before main returns.
// Left to a static destructor, the framework's shutdown would run after its own function-local
// statics (the shutdown list among them) are gone, and crash at exit.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
