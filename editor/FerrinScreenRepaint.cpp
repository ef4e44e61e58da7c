/*
 * Limits repainting to ticks on which the picture would differ. shownStateDigest hashes the state
 * the screen draws from, and repaintIfShownStateChanged compares the result with the digest kept
 * from the last repaint it requested. A value that is drawn but not fed to the digest does not
 * trigger a repaint by this route, so new drawn state has to be added there.
 */
#include "editor/FerrinScreen.h"

#include "editor/MatchPanel.h"
#include "kit/Palette.h"
#include "processor/FerrinProcessor.h"

#include <cstring>
#include <type_traits>

namespace
{
/** FNV-1a over the values fed to it, eight bytes a step: it only has to tell one tick's picture from
    the next one's, at thirty ticks a second. */
class Digest
{
public:
    template <typename T>
    void add (const T& value)
    {
        static_assert (std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));
        addBytes (bytes, sizeof (T));
    }

    template <typename T>
    void addAll (const std::vector<T>& values)
    {
        // The length goes in first so that a value moving between neighbouring vectors changes the
        // digest: {a, b}, {c} and {a}, {b, c} hold the same bytes in a row.
        add (values.size());
        if (! values.empty())
            addBytes (values.data(), values.size() * sizeof (T));
    }

    void add (const juce::String& text) { addBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()); add ((int) 0); }

    uint64_t value() const noexcept { return hash; }

private:
    // A 12-byte value takes one eight-byte step and four single-byte steps. The word is copied out
    // because the data need not be aligned for uint64_t.
    void addBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (; size >= sizeof (uint64_t); size -= sizeof (uint64_t), bytes += sizeof (uint64_t))
        {
            uint64_t word;
            std::memcpy (&word, bytes, sizeof (word));
            mix (word);
        }
        for (; size > 0; --size, ++bytes)
            mix (*bytes);
    }

    // The multiplication wraps modulo 2^64, and each step builds on the last, so the order of the
    // values counts too.
    void mix (uint64_t word) noexcept { hash = (hash ^ word) * 0x100000001b3ull; }

    uint64_t hash = 0xcbf29ce484222325ull;
};
} // namespace

uint64_t FerrinScreen::shownStateDigest() const
{
    Digest d;

    // Every parameter (band settings, "scale", "on" and "byp" of every band) and what moves with the audio.
    for (auto* parameter : processor.getParameters())
        d.add (parameter->getValue());
    // Relaxed loads are enough, as each amount is used by itself and orders no other memory.
    for (const auto& amount : processor.engine.meters.bandDynamicAmount)
        d.add (amount.load (std::memory_order_relaxed));
    d.add (processor.engine.getSampleRate());

    d.add (analyser.hasReceivedData());
    d.addAll (inputSpectrum);
    d.addAll (outputSpectrum);
    d.addAll (compareSpectrum);
    d.addAll (frozenSpectrum);
    d.addAll (grabPoints);
    d.addAll (resonances);
    d.addAll (clashRanges);
    d.add (comparePill.subText);

    // A braced list needs a single element type, so a field of another type takes its own add
    // call.
    for (const auto value : { selectedBand, displayRange, hoveredBand, hoveredDynamicsHandle, dragBand,
                              dynamicsDragBand, hoveredGrabPoint, hoveredResonance, hoveredClash })
        d.add (value);
    for (const auto flag : { grabFrozen, mouseInside, vek::isLightTheme.load() })
        d.add (flag);
    d.add (lastMousePosition);
    d.add (vek::accentColours().first.getARGB());
    d.add (vek::accentColours().second.getARGB());
    d.add (getWidth());
    d.add (getHeight());

    // The panel's curves and proposals count even while it is hidden.
    if (matchPanel != nullptr)
    {
        d.add (matchPanel->isVisible());
        d.add (matchPanel->getBounds());
        d.addAll (matchPanel->displayFrequencies);
        d.addAll (matchPanel->targetCurve);
        d.addAll (matchPanel->proposals);
    }

    return d.value();
}

void FerrinScreen::repaintIfShownStateChanged()
{
    const auto digest = shownStateDigest();
    // Any 64-bit value can be a real digest, so a separate flag marks that none is stored yet and
    // the first call repaints.
    if (shownDigestKnown && digest == shownDigest)
        return;

    shownDigest = digest;
    shownDigestKnown = true;
    repaint();
}
