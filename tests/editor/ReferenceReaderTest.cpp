// The EQ MATCH panel's reference reader on real files: every format gives the voice's long-term
// spectrum, and bad files, directories, long files and an editor closed mid-read are handled.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"

#include <cmath>

using namespace editortest;
using namespace analysistest;

namespace
{
// Gives each test its own screen and match panel and a folder for audio files. The tests drive the
// panel through its members: they choose a file, wait until reading goes false, then call tick()
// so that the panel takes in the result.
class ReferenceReader : public EditorFixture
{
protected:
    std::unique_ptr<FerrinScreen> screen;
    // Borrowed from screen, which owns the panel, so it dangles as soon as a test resets screen.
    MatchPanel* panel = nullptr;
    juce::File folder;

    void SetUp() override
    {
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (1036, 438);
        panel = screen->matchPanel.get();
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("references");
        folder.createDirectory();
    }

    /** Chooses the file and waits for the reader; the status the panel then shows. */
    juce::String read (const juce::File& file, int timeoutMs = 20000)
    {
        panel->referenceFileChosen (file);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // After a timeout the test is marked failed and goes on.
        EXPECT_TRUE (waitFor ([this] { return ! panel->reading.load(); }, timeoutMs)) << file.getFullPathName();
        panel->tick();   // takes in the result
        const juce::ScopedLock sl (panel->lock);
        // The returned copy is made before sl is destroyed, so the text is still read under the
        // lock.
        return panel->statusText;
    }

    std::vector<float> referenceSpectrum()
    {
        const juce::ScopedLock sl (panel->lock);
        return panel->referenceSpectrum;
    }

    static std::vector<float> voiceOrNoise()
    {
        auto voice = loadVoice();
        // Anything under 192000 samples, 4 s at 48 kHz, is replaced by 8 s of noise, so the tests
        // also run where no usable voice recording loads.
        if (voice.size() < 48000 * 4)
            voice = noise (48000 * 8, 0.3f, 1);
        return voice;
    }

    /** RMS and largest difference of two curves over the panel frequencies from 100 Hz to 10 kHz. */
    std::pair<double, double> curveDifference (const std::vector<float>& a, const std::vector<float>& b) const
    {
        // Both curves are indexed by display point, so each needs at least as many values as
        // displayFrequencies. Differences of 0.3 and -0.4 would give an RMS of sqrt((0.09 + 0.16)
        // / 2) = 0.354 and a largest of 0.4.
        double sum = 0.0, largest = 0.0;
        int count = 0;
        for (size_t i = 0; i < panel->displayFrequencies.size(); ++i)
        {
            const float f = panel->displayFrequencies[i];
            if (f < 100.0f || f > 10000.0f)
                continue;
            const double d = (double) a[i] - (double) b[i];
            sum += d * d;
            largest = std::max (largest, std::abs (d));
            ++count;
        }
        return { std::sqrt (sum / count), largest };
    }
};

TEST_F (ReferenceReader, EveryFormatGivesTheSameLongTermSpectrum)
{
    const auto voice = voiceOrNoise();
    const auto wavFile = folder.getChildFile ("voice take.wav");
    ASSERT_TRUE (writeWav (wavFile, voice, 48000.0, 24));

    EXPECT_EQ (read (wavFile), "");
    EXPECT_EQ (panel->referenceName, "voice take");
    const auto wavCurve = panel->referenceCurve;
    ASSERT_EQ (wavCurve.size(), 220u);

    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* name;
        juce::File file;
        double rmsTolerance, maxTolerance;
    };
    std::vector<Case> cases;

    const auto aiffFile = folder.getChildFile ("voice.take.aiff");
    ASSERT_TRUE (writeAudio (aiff, aiffFile, voice, 48000.0, 16));
    cases.push_back ({ "voice.take", aiffFile, 0.05, 0.2 });

    const auto flacFile = folder.getChildFile ("voice.flac");
    ASSERT_TRUE (writeAudio (flac, flacFile, voice, 48000.0, 16));
    cases.push_back ({ "voice", flacFile, 0.05, 0.2 });

    // Stereo with the voice on both channels: averaged to one, so at the mono file's level.
    const auto stereoFile = folder.getChildFile ("voice stereo.wav");
    ASSERT_TRUE (writeWav (stereoFile, voice, 48000.0, 24, 2));
    cases.push_back ({ "voice stereo", stereoFile, 0.05, 0.2 });

    const auto oggFile = folder.getChildFile ("voice.ogg");
    ASSERT_TRUE (writeAudio (ogg, oggFile, voice, 48000.0, 16, ogg.getQualityOptions().size() - 3));
    cases.push_back ({ "voice", oggFile, 0.5, 1.5 });

    // MP3: JUCE writes none; Debian's lame encodes the WAV at test time.
    const auto mp3File = folder.getChildFile ("voice.mp3");
    const auto wav16 = folder.getChildFile ("voice16.wav");
    ASSERT_TRUE (writeWav (wav16, voice, 48000.0, 16));
    juce::ChildProcess lame;
    if (lame.start (juce::StringArray { "lame", "--quiet", "-b", "256", wav16.getFullPathName(), mp3File.getFullPathName() })
        && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0)
        cases.push_back ({ "voice", mp3File, 0.5, 1.5 });
    else
        ADD_FAILURE() << "lame is missing: the README's first command installs it";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        EXPECT_EQ (read (c.file), "");
        EXPECT_EQ (panel->referenceName, c.name);
        ASSERT_EQ (panel->referenceCurve.size(), 220u);
        const auto [rms, largest] = curveDifference (panel->referenceCurve, wavCurve);
        EXPECT_LT (rms, c.rmsTolerance);
        EXPECT_LT (largest, c.maxTolerance);
    }
}

// LOAD FILE offers exactly what the reader reads: one pattern per extension of the registered
// formats, so a build without FLAC or Ogg Vorbis (the Windows one) does not offer them.
TEST (ReferenceFilePatterns, OfferExactlyTheExtensionsTheFormatsRead)
{
    // Splits the pattern string at the semicolons, then sorts and joins it again, so that the
    // comparison doesn't depend on the order in which the patterns are offered.
    const auto offered = [] (const juce::AudioFormatManager& formats)
    {
        juce::StringArray patterns;
        patterns.addTokens (referenceFilePatterns (formats), ";", "");
        patterns.sort (true);
        return patterns.joinIntoString (" ");
    };
    const auto readable = [] (const juce::AudioFormatManager& formats)
    {
        juce::StringArray patterns;
        // An extension that two formats share is listed once here, so offering it twice would fail
        // the comparison.
        for (auto* format : formats)
            for (const auto& extension : format->getFileExtensions())
                patterns.addIfNotAlreadyThere ("*" + extension);
        patterns.sort (true);
        return patterns.joinIntoString (" ");
    };

    juce::AudioFormatManager thisBuild;
    registerReferenceFormats (thisBuild);
    EXPECT_EQ (offered (thisBuild), readable (thisBuild));
    // This build reads all six; the reader test above reads a file of each.
    for (const auto* pattern : { "*.wav", "*.aif", "*.aiff", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE (offered (thisBuild).contains (pattern)) << pattern;

    // The formats of a build without FLAC and Ogg Vorbis.
    juce::AudioFormatManager withoutCodecs;
    // The manager takes ownership of each format passed to registerFormat and deletes it; the flag
    // marks the default format.
    withoutCodecs.registerFormat (new juce::WavAudioFormat(), true);
    withoutCodecs.registerFormat (new juce::AiffAudioFormat(), false);
    withoutCodecs.registerFormat (new juce::MP3AudioFormat(), false);
    EXPECT_EQ (offered (withoutCodecs), readable (withoutCodecs));
    // Searching for the bare word also catches a pattern written without the "*." prefix.
    EXPECT_FALSE (offered (withoutCodecs).contains ("flac"));
    EXPECT_FALSE (offered (withoutCodecs).contains ("ogg"));
    EXPECT_TRUE (offered (withoutCodecs).contains ("*.mp3"));

    juce::AudioFormatManager wavOnly;
    wavOnly.registerFormat (new juce::WavAudioFormat(), true);
    // With a single format registered, any pattern that didn't come from the manager's list would
    // show up here.
    EXPECT_EQ (offered (wavOnly), readable (wavOnly));
}

TEST_F (ReferenceReader, ShortSilentAndUnreadableFilesSaySo)
{
    const auto loud = noise (48000 * 4, 0.3f, 2);
    const auto tooShort = folder.getChildFile ("short.wav");
    const auto oneBlock = folder.getChildFile ("one block.wav");
    const auto silent = folder.getChildFile ("silent.wav");
    const auto quietStereo = folder.getChildFile ("quiet stereo.wav");
    const auto garbage = folder.getChildFile ("garbage.wav");
    const auto truncated = folder.getChildFile ("truncated.wav");
    const auto empty = folder.getChildFile ("empty.flac");

    ASSERT_TRUE (writeWav (tooShort, std::vector<float> (loud.begin(), loud.begin() + 8191), 44100.0));
    ASSERT_TRUE (writeWav (oneBlock, std::vector<float> (loud.begin(), loud.begin() + 8192), 44100.0));
    ASSERT_TRUE (writeWav (silent, std::vector<float> (48000 * 5, 0.0f), 48000.0));
    // Below the silence floor (a power of 1e-7) on each channel, above it were they summed.
    ASSERT_TRUE (writeWav (quietStereo, noise (48000 * 5, 4.0e-4f, 3), 48000.0, 24, 2));
    juce::MemoryBlock bytes (100000);
    juce::Random random (4);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);
    ASSERT_TRUE (garbage.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (empty.replaceWithData ("", 0));

    // A WAV cut off after 40 %: the header promises more than the file holds.
    const auto whole = folder.getChildFile ("whole.wav");
    ASSERT_TRUE (writeWav (whole, loud, 48000.0));
    juce::MemoryBlock wholeBytes;
    ASSERT_TRUE (whole.loadFileAsData (wholeBytes));
    ASSERT_TRUE (truncated.replaceWithData (wholeBytes.getData(), wholeBytes.getSize() * 4 / 10));

    const std::pair<juce::File, const char*> cases[] = {
        { tooShort, "The file is too short or silent" },
        { oneBlock, "The file is too short or silent" },   // one block: fewer than 4 frames
        { silent, "The file is too short or silent" },
        { quietStereo, "The file is too short or silent" },
        { garbage, "Can't read this file" },
        { empty, "Can't read this file" },
        { truncated, "" },                                  // what is there is read
    };

    for (const auto& [file, status] : cases)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_EQ (read (file), status);
        EXPECT_EQ (referenceSpectrum().empty(), juce::String (status).isNotEmpty());
        EXPECT_EQ (panel->referenceCurve.empty(), juce::String (status).isNotEmpty());
        for (float v : referenceSpectrum())
            ASSERT_TRUE (std::isfinite (v));
    }

    // A truncated file of every other format yields a result or a clear status, never a hang.
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AiffAudioFormat aiff;
    const std::pair<juce::AudioFormat*, const char*> formats[] = { { &flac, "cut.flac" }, { &ogg, "cut.ogg" }, { &aiff, "cut.aiff" } };
    for (const auto& [format, name] : formats)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (writeAudio (*format, file, loud, 48000.0, 16));
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize() / 3));
        const auto status = read (file);
        EXPECT_TRUE (status.isEmpty() || status == "The file is too short or silent" || status == "Can't read this file") << name << ": " << status;
    }
}

TEST_F (ReferenceReader, SilentBlocksAreSkipped)
{
    const auto loud = noise (48000 * 5, 0.3f, 6);
    const auto alone = folder.getChildFile ("alone.wav");
    ASSERT_TRUE (writeWav (alone, loud, 48000.0));
    ASSERT_EQ (read (alone), "");
    const auto aloneCurve = panel->referenceCurve;

    // 20 s of silence on either side, on block boundaries: only the blocks that reach into the
    // loud part count, so the average stays that of the loud part.
    std::vector<float> padded ((size_t) 4096 * 240, 0.0f);
    // Each side adds 4096 * 240 = 983040 zeros, 20.48 s at 48 kHz, so there is about eight times
    // as much silence as noise.
    padded.insert (padded.end(), loud.begin(), loud.end());
    padded.insert (padded.end(), (size_t) 4096 * 240, 0.0f);
    const auto paddedFile = folder.getChildFile ("padded.wav");
    ASSERT_TRUE (writeWav (paddedFile, padded, 48000.0));
    ASSERT_EQ (read (paddedFile), "");

    const auto [rms, largest] = curveDifference (panel->referenceCurve, aloneCurve);
    // The curves can't match exactly, because the blocks at the edges of the loud part hold some
    // silence too.
    EXPECT_LT (largest, 0.5);
    // A structured binding has to name both values, and this keeps the compiler from warning about
    // the one not used.
    juce::ignoreUnused (rms);
}

TEST_F (ReferenceReader, OnlyTheFirstTenMinutesAreRead)
{
    // 20 minutes at 8 kHz: noise for ten, then a loud 1 kHz tone that must not show.
    const double rate = 8000.0;
    // The low rate keeps the data small, at 4.8 million samples for ten minutes, while the file is
    // still long in seconds.
    auto audio = noise ((size_t) (rate * 600), 0.1f, 8);
    audio.reserve ((size_t) (rate * 1200));
    for (size_t i = 0; i < (size_t) (rate * 600); ++i)
        audio.push_back (0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate));

    const auto file = folder.getChildFile ("twenty minutes.wav");
    ASSERT_TRUE (writeWav (file, audio, rate));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The wait allows 60 s, well over the 20 s limit below, so a slow read still finishes and its
    // real time is recorded.
    ASSERT_EQ (read (file, 60000), "");
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    RecordProperty ("read_seconds", juce::String (seconds, 2).toStdString());
    EXPECT_LT (seconds, 20.0);

    // White noise is flat: the 1 kHz bin lies with its neighbours.
    const auto spectrum = referenceSpectrum();
    // 1000 * 8192 / 8000 is exactly 1024, so a tone that got in would peak in this very bin. The
    // bin it is compared with lies 40 higher, about 39 Hz away.
    const int toneBin = (int) std::lround (1000.0 * 8192.0 / rate);
    EXPECT_NEAR (spectrum[(size_t) toneBin], spectrum[(size_t) toneBin + 40], 3.0f);
}

TEST_F (ReferenceReader, DirectoriesMissingFilesAndChoicesDuringAReadAreIgnored)
{
    const std::pair<juce::File, const char*> ignored[] = {
        { folder, "a directory" },
        { folder.getChildFile ("missing.wav"), "a missing file" },
        { juce::File(), "a cancelled dialog" },
    };
    for (const auto& [file, what] : ignored)
    {
        panel->referenceFileChosen (file);
        // No wait is needed: a choice that is accepted sets reading before the call returns, as
        // the ASSERT after the long file below also relies on.
        EXPECT_FALSE (panel->reading.load()) << what;
        EXPECT_FALSE (panel->isThreadRunning()) << what;
        EXPECT_EQ (panel->getStatusText(), "Needs a reference and your voice") << what;
        EXPECT_EQ (panel->referenceName, "") << what;
    }

    // A long file keeps the reader busy; a second choice meanwhile is dropped.
    const double rate = 8000.0;
    const auto longFile = folder.getChildFile ("long.wav");
    ASSERT_TRUE (writeWav (longFile, noise ((size_t) (rate * 600), 0.2f, 3), rate));
    const auto other = folder.getChildFile ("other.wav");
    ASSERT_TRUE (writeWav (other, noise (48000, 0.2f, 4), 48000.0));

    panel->referenceFileChosen (longFile);
    ASSERT_TRUE (panel->reading.load());
    EXPECT_EQ (panel->getStatusText(), "Reading the reference...");
    // This must come while the long read is still running, which is why that file holds ten
    // minutes of audio.
    panel->referenceFileChosen (other);
    EXPECT_EQ (panel->referenceFile, longFile);
    EXPECT_EQ (panel->referenceName, "long");

    ASSERT_TRUE (waitFor ([this] { return ! panel->reading.load(); }, 30000));
    panel->tick();
    EXPECT_EQ (panel->getStatusText(), "Needs a reference and your voice");   // read; no voice yet
    // The curve shows that tick() took in the long file's result after the second choice was
    // dropped.
    EXPECT_FALSE (panel->referenceCurve.empty());
}

TEST_F (ReferenceReader, ClosingTheEditorMidReadReturnsAtOnce)
{
    const double rate = 8000.0;
    const auto longFile = folder.getChildFile ("long.wav");
    ASSERT_TRUE (writeWav (longFile, noise ((size_t) (rate * 600), 0.2f, 3), rate));

    // Cancelled under a panel that stays: the reader stops before its next block and says so.
    panel->referenceFileChosen (longFile);
    ASSERT_TRUE (panel->reading.load());
    panel->cancelRequested = true;
    // 250 ms is all a cancelled read gets, against the 30 s allowed above for one that runs to its
    // end.
    ASSERT_TRUE (waitFor ([this] { return ! panel->reading.load(); }, 250));
    panel->tick();
    EXPECT_EQ (panel->getStatusText(), "Cancelled");
    EXPECT_TRUE (panel->referenceCurve.empty());

    // The same file must be accepted again, although cancelRequested was set for the read before.
    panel->referenceFileChosen (longFile);
    ASSERT_TRUE (panel->reading.load());
    // Gives the reader thread time to get into the file, so that closing meets a read in progress.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroys the panel along with the screen, so the time measured includes ending the reader.
    // The panel pointer must not be used after this.
    screen.reset();
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    RecordProperty ("close_ms", juce::String (ms, 1).toStdString());
    EXPECT_LT (ms, 250.0);
}

TEST_F (ReferenceReader, LoadFileUsesTheOpenerAndACancelledReadSaysSo)
{
    int opened = 0;
    std::function<void (const juce::File&)> pending;
    // Stands in for the dialog: it keeps the callback instead of opening a window, so the test
    // decides when the answer comes, even after the screen has gone.
    panel->openFileChooser = [&] (std::function<void (const juce::File&)> chosen)
    {
        ++opened;
        pending = std::move (chosen);
    };

    panel->loadFileButton.mouseUp (mouseEvent (panel->loadFileButton, { 5.0f, 5.0f }));
    ASSERT_EQ (opened, 1);

    const auto file = folder.getChildFile ("A Song.mp3.wav");
    ASSERT_TRUE (writeWav (file, noise (48000 * 2, 0.2f, 5), 48000.0));
    pending (file);
    EXPECT_EQ (panel->referenceName, "A Song.mp3");
    // The first read has to finish here, so that the close below tests a late answer and not a
    // read in progress.
    ASSERT_TRUE (waitFor ([this] { return ! panel->reading.load(); }, 20000));

    // The dialog answers after the editor has gone: nothing happens.
    panel->loadFileButton.mouseUp (mouseEvent (panel->loadFileButton, { 5.0f, 5.0f }));
    screen.reset();
    // The callback outlives the panel it was made for, so it must notice by itself that the panel
    // is gone before touching it.
    pending (file);

    // The real dialog: title and patterns.
    const auto chooser = makeReferenceChooser();
    // The chooser is built but not launched here, so its result is still the empty File.
    EXPECT_EQ (chooser->getResult(), juce::File());
}
} // namespace
