#include "editor/FerrinEditor.h"
#include "processor/FerrinProcessor.h"

// Defined here rather than in processor/ so that the processor never depends on the editor.
juce::AudioProcessorEditor* FerrinProcessor::createEditor()
{
    return new FerrinEditor (*this);
}
