#pragma once

#include "processor/InstanceRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Product name shown for an instance that has neither a user name nor a track name. */
inline constexpr const char* defaultInstanceNamePrefix = "VEK-FERRIN";

/** Longest user instance name kept by the rename dialog, in characters. */
inline constexpr int maxInstanceNameLength = 24;

/** The name other instances show: the user's name, else the host track name, else
    "VEK-FERRIN <display number>". */
juce::String makeInstanceDisplayName (const juce::String& instanceName,
                                      const juce::String& trackName,
                                      int32_t displayNumber);

/** The same rule with the display number looked up in the registry only when it is needed.
    Pass copies of the names taken under the processor's name lock and call this after leaving
    it, so the name lock is never held while the registry lock is taken. */
juce::String makeInstanceDisplayName (const juce::String& instanceName,
                                      const juce::String& trackName,
                                      InstanceRegistry& registry,
                                      int32_t instanceId);

/** A typed instance name as it is stored: white space trimmed at both ends, then cut to its
    first 24 characters. */
juce::String cleanInstanceName (const juce::String& typedName);

/** The host's track name carried by the properties; empty when the host gave none. */
juce::String hostTrackName (const juce::AudioProcessor::TrackProperties& properties);
