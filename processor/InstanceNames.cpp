#include "processor/InstanceNames.h"

juce::String makeInstanceDisplayName (const juce::String& instanceName,
                                      const juce::String& trackName,
                                      int32_t displayNumber)
{
    if (instanceName.isNotEmpty())
        return instanceName;

    if (trackName.isNotEmpty())
        return trackName;

    return juce::String (defaultInstanceNamePrefix) + " " + juce::String (displayNumber);
}

juce::String makeInstanceDisplayName (const juce::String& instanceName,
                                      const juce::String& trackName,
                                      InstanceRegistry& registry,
                                      int32_t instanceId)
{
    if (instanceName.isNotEmpty() || trackName.isNotEmpty())
        return makeInstanceDisplayName (instanceName, trackName, 0);

    return makeInstanceDisplayName (instanceName, trackName, findDisplayNumber (registry, instanceId));
}

juce::String cleanInstanceName (const juce::String& typedName)
{
    // Trim first, then cut: a cut name may end in a space, which is what the user typed.
    return typedName.trim().substring (0, maxInstanceNameLength);
}

juce::String hostTrackName (const juce::AudioProcessor::TrackProperties& properties)
{
    // JUCE 7 carries the name as a plain string that is empty when the host gave none.
    return properties.name;
}
