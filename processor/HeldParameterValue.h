#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Our parameters must refuse a non-finite value before the framework's classes store it: a host
// that sends NaN or infinity would otherwise leave NaN in the linear ranges, send a switch off and
// push a logarithmic range to its end. The framework's setValue is private and does nothing but
// store and report, so the overrides do the same themselves on the value the framework keeps,
// reached here by the standard's explicit-instantiation rule for naming private members.

namespace held_value_detail
{
template <typename Tag, typename Tag::Member member>
struct Access
{
    friend typename Tag::Member heldValueMember (Tag) { return member; }
};

template <typename Parameter>
struct Tag
{
    using Member = std::atomic<float> Parameter::*;
    friend Member heldValueMember (Tag);
};

template struct Access<Tag<juce::AudioParameterFloat>, &juce::AudioParameterFloat::value>;
template struct Access<Tag<juce::AudioParameterBool>, &juce::AudioParameterBool::value>;
template struct Access<Tag<juce::AudioParameterChoice>, &juce::AudioParameterChoice::value>;
} // namespace held_value_detail

/** The value the framework's parameter class holds (plain for floats and choices, normalised for
    switches), for writing as its own setValue does. */
template <typename Parameter>
std::atomic<float>& heldParameterValue (Parameter& parameter) noexcept
{
    return parameter.*heldValueMember (held_value_detail::Tag<Parameter> {});
}
