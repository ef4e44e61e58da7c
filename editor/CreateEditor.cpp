#include "processor/FerrinProcessor.h"

// The processor's editor is the editor layer's to make: the processor knows nothing of it.
juce::AudioProcessorEditor* FerrinProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
