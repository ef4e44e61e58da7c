#include "editor/NoteNames.h"

#include <cmath>

juce::String frequencyToNoteName (float frequencyHz, bool withCents)
{
    // The negated test also turns NaN away.
    if (! (frequencyHz > 0.0f) || ! std::isfinite (frequencyHz))
        return {};

    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // MIDI note number as a real number; std::rint rounds ties to the even note.
    const float semitones = std::log2 (frequencyHz / 440.0f) * 12.0f + 69.0f;
    const int note = (int) std::rint (semitones);
    const int pitchClass = ((note % 12) + 12) % 12;
    // Floor division, so notes below MIDI 0 (under 8.2 Hz) land in octave -2, not -1.
    const int octave = (note - pitchClass) / 12 - 1;

    juce::String name (names[pitchClass]);
    name << octave;

    if (withCents)
    {
        const int cents = (int) std::rint ((semitones - (float) note) * 100.0f);

        if (cents != 0)
            name << " " << (cents > 0 ? "+" : "") << cents << "c";
    }

    return name;
}
