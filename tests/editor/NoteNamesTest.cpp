/*
 * Checks the text that frequencyToNoteName gives for a frequency. A table of ordinary and
 * out-of-range inputs feeds one parameterised test, and two plain tests cover ties between notes
 * and non-finite input. The ties need inputs that land exactly on a half note number, so a search
 * finds them first.
 */
#include "editor/NoteNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct NoteCase
{
    float frequencyHz;
    bool withCents;
    const char* expected;
};

// 435 Hz lies 19.79 cents below A4, hence -20c, while 466.16 Hz is within 0.02 cents of A#4 and
// gets no suffix.
const NoteCase noteCases[] = {
    { 440.0f,   false, "A4" },
    { 440.0f,   true,  "A4" },       // no deviation, no suffix
    { 445.0f,   true,  "A4 +20c" },  // 19.56 cents
    { 445.0f,   false, "A4" },
    { 435.0f,   true,  "A4 -20c" },
    { 261.63f,  false, "C4" },       // middle C, note 60
    { 27.5f,    false, "A0" },
    { 20.0f,    false, "D#0" },      // s = 15.49
    { 8.1758f,  false, "C-1" },      // MIDI note 0
    { 5.0f,     false, "D#-2" },     // below note 0 the octave still counts down
    { 19912.1f, false, "D#10" },
    { 466.16f,  true,  "A#4" },
    { 0.0f,     true,  "" },
    { -100.0f,  false, "" },
};

class NoteNamesTable : public ::testing::TestWithParam<NoteCase> {};

TEST_P (NoteNamesTable, GivesNearestNote)
{
    const auto& c = GetParam();
    EXPECT_EQ (frequencyToNoteName (c.frequencyHz, c.withCents), juce::String (c.expected))
        << c.frequencyHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (NoteNames, NoteNamesTable, ::testing::ValuesIn (noteCases));

// The float nearest to where the note number computes to exactly k + 0.5.
float frequencyHalfwayAbove (float k)
{
    float f = 440.0f * std::pow (2.0f, (k - 69.0f) / 12.0f);

    for (int i = 0; i < 4000; ++i)
    {
        const float s = std::log2 (f / 440.0f) * 12.0f + 69.0f;
        if (s == k)
            return f;
        // Rounding in pow and log2 can leave s slightly off k, so f moves towards it one float at
        // a time.
        f = std::nextafter (f, s < k ? 1.0e9f : 0.0f);
    }

    // 0 stands for a failed search, which the caller catches with ASSERT_GT.
    return 0.0f;
}

TEST (NoteNames, HalfwayBetweenNotesRoundsToEvenNote)
{
    const float belowA4 = frequencyHalfwayAbove (68.5f);  // between G#4 (68) and A4 (69)
    const float aboveA4 = frequencyHalfwayAbove (69.5f);  // between A4 (69) and A#4 (70)
    ASSERT_GT (belowA4, 0.0f);
    ASSERT_GT (aboveA4, 0.0f);

    EXPECT_EQ (frequencyToNoteName (belowA4, false), "G#4");
    EXPECT_EQ (frequencyToNoteName (aboveA4, false), "A#4");
    // The cents count from the even note chosen: 68.5 - 68 gives +50, 69.5 - 70 gives -50.
    EXPECT_EQ (frequencyToNoteName (belowA4, true), "G#4 +50c");
    EXPECT_EQ (frequencyToNoteName (aboveA4, true), "A#4 -50c");
}

TEST (NoteNames, NonFiniteFrequenciesGiveEmptyText)
{
    EXPECT_EQ (frequencyToNoteName (std::nanf (""), true), "");
    EXPECT_EQ (frequencyToNoteName (INFINITY, true), "");
}

} // namespace
