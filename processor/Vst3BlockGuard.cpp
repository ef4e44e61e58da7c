/*
 * Splits an oversized VST3 audio block into pieces no longer than the length the host announced,
 * and hands each to the wrapper's own processor. The host gets a GuardedProcessor through
 * queryIAudioProcessor; it forwards calls to the wrapper and remembers the block length from each
 * accepted setupProcessing. process compares every block with that length, and only longer ones go
 * through processInPieces, which has offsetBuses build shifted views of the host's buffers. No
 * audio is copied: the pieces read and write the host's memory directly.
 */
#include "processor/Vst3BlockGuard.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace
{
// Pieces are described on the stack: the audio thread allocates nothing. Our buses are three
// (input, output, sidechain) of at most two channels; room for far more than that.
constexpr int maxBuses = 8;
// Shared by the inputs and outputs of one piece: stereo input, sidechain and output together use
// 6.
constexpr int maxChannelPointers = 64;

bool sameIid (const TUID a, const TUID b) noexcept
{
    // The size is taken from the type, because an array parameter is really a pointer and its own
    // size would be too small.
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

/** The host's buses, with every channel pointer moved on by offset samples. False when they do
    not fit in the room given. */
bool offsetBuses (const Vst::AudioBusBuffers* source, int32 numBuses, int32 offset, bool doublePrecision,
                  std::array<Vst::AudioBusBuffers, maxBuses>& buses, std::array<void*, maxChannelPointers>& pointers,
                  int& usedPointers) noexcept
{
    // Checked before anything is written to the fixed arrays. A null source is accepted when there
    // are no buses.
    if (numBuses > maxBuses || (numBuses > 0 && source == nullptr))
        return false;

    for (int32 b = 0; b < numBuses; ++b)
    {
        buses[(size_t) b] = source[b];
        const int32 channels = source[b].numChannels;
        auto** from = doublePrecision ? (void**) source[b].channelBuffers64 : (void**) source[b].channelBuffers32;

        // A bus without channels or buffers stays as copied and takes no room in the pointer
        // array.
        if (from == nullptr || channels <= 0)
            continue;

        // usedPointers carries on from earlier buses, so the check covers all channels gathered
        // for this piece so far.
        if (usedPointers + channels > maxChannelPointers)
            return false;

        void** to = pointers.data() + usedPointers;
        usedPointers += channels;

        // A null channel must stay null; adding the offset would turn it into a bad address that
        // looks usable. The casts make the offset count samples: 512 moves a float pointer by 2048
        // bytes and a double pointer by 4096.
        for (int32 c = 0; c < channels; ++c)
            to[c] = from[c] == nullptr ? nullptr
                  : doublePrecision ? (void*) (static_cast<double*> (from[c]) + offset)
                                    : (void*) (static_cast<float*> (from[c]) + offset);

        if (doublePrecision)
            buses[(size_t) b].channelBuffers64 = reinterpret_cast<Vst::Sample64**> (to);
        else
            buses[(size_t) b].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (to);
    }

    return true;
}

// Silences the host's whole block, not one piece. Null buses and channels are skipped.
void clearOutputs (Vst::ProcessData& data) noexcept
{
    const bool doublePrecision = data.symbolicSampleSize == Vst::kSample64;

    for (int32 b = 0; b < data.numOutputs && data.outputs != nullptr; ++b)
        for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
        {
            if (doublePrecision && data.outputs[b].channelBuffers64 != nullptr && data.outputs[b].channelBuffers64[c] != nullptr)
                std::fill_n (data.outputs[b].channelBuffers64[c], data.numSamples, 0.0);
            else if (! doublePrecision && data.outputs[b].channelBuffers32 != nullptr && data.outputs[b].channelBuffers32[c] != nullptr)
                std::fill_n (data.outputs[b].channelBuffers32[c], data.numSamples, 0.0f);
        }
}
} // namespace

//==============================================================================
class Vst3BlockGuard::GuardedProcessor final : public Vst::IAudioProcessor
{
public:
    explicit GuardedProcessor (Vst::IAudioProcessor& wrapperProcessor) : inner (wrapperProcessor) {}

    // One object with the wrapper's component: its other interfaces, its reference count.
    tresult PLUGIN_API queryInterface (const TUID targetIid, void** object) override
    {
        return inner.queryInterface (targetIid, object);
    }

    // The count is the wrapper's, so release never deletes this object; the Vst3BlockGuard owns
    // it.
    uint32 PLUGIN_API addRef() override { return inner.addRef(); }
    uint32 PLUGIN_API release() override { return inner.release(); }

    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return inner.setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        return inner.getBusArrangement (dir, index, arrangement);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return inner.canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return inner.getLatencySamples(); }
    uint32 PLUGIN_API getTailSamples() override { return inner.getTailSamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return inner.setProcessing (state); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = inner.setupProcessing (setup);
        // Stored only once the wrapper has accepted the setup, so a refused one leaves the earlier
        // limit in force.
        if (result == kResultOk || result == kResultTrue)
            announcedBlock.store (setup.maxSamplesPerBlock);
        return result;
    }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // The wrapper starts from 1024 until the host announces otherwise.
        const int32 limit = announcedBlock.load();

        // A limit of zero or less must not reach processInPieces, whose loop advances by the limit
        // and would never end.
        if (data.numSamples <= limit || limit <= 0)
            return inner.process (data);

        return processInPieces (data, limit);
    }

private:
    tresult processInPieces (Vst::ProcessData& data, int32 limit) noexcept
    {
        const bool doublePrecision = data.symbolicSampleSize == Vst::kSample64;
        tresult result = kResultOk;

        // With a limit of 512, a block of 1200 runs as 512, 512 and 176 samples, starting at 0,
        // 512 and 1024.
        for (int32 done = 0; done < data.numSamples; done += limit)
        {
            // These arrays need to live only until inner.process returns, since the piece points
            // into them.
            std::array<Vst::AudioBusBuffers, maxBuses> inputs {}, outputs {};
            std::array<void*, maxChannelPointers> pointers {};
            int usedPointers = 0;

            if (! offsetBuses (data.inputs, data.numInputs, done, doublePrecision, inputs, pointers, usedPointers)
                || ! offsetBuses (data.outputs, data.numOutputs, done, doublePrecision, outputs, pointers, usedPointers))
            {
                clearOutputs (data);   // more buses than any layout of ours: silence, never an overrun
                return kResultOk;
            }

            const bool first = done == 0, last = done + limit >= data.numSamples;
            Vst::ProcessData piece = data;
            piece.numSamples = std::min (limit, data.numSamples - done);
            piece.inputs = data.numInputs > 0 ? inputs.data() : data.inputs;
            piece.outputs = data.numOutputs > 0 ? outputs.data() : data.outputs;
            // Parameter changes and events belong to the block's start; what the processor
            // reports back goes out once, with the last piece.
            piece.inputParameterChanges = first ? data.inputParameterChanges : nullptr;
            // Handing these to later pieces as well would apply the same events again.
            piece.inputEvents = first ? data.inputEvents : nullptr;
            piece.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
            piece.outputEvents = last ? data.outputEvents : nullptr;

            Vst::ProcessContext context {};
            if (data.processContext != nullptr)
            {
                // Works on a copy so the host's context stays unchanged. A block at project sample
                // 48000 gives its piece at offset 512 the position 48512.
                context = *data.processContext;
                context.projectTimeSamples += done;
                context.continousTimeSamples += done;
                piece.processContext = &context;
            }

            result = inner.process (piece);
            // A failing piece ends the block, and its result is what the host receives.
            if (result != kResultOk && result != kResultTrue)
                break;
        }

        return result;
    }

    Vst::IAudioProcessor& inner;
    // Atomic, so setupProcessing and process may run on different threads.
    std::atomic<int32> announcedBlock { 1024 };
};

//==============================================================================
Vst3BlockGuard::Vst3BlockGuard (juce::AudioProcessor& p) : owner (p) {}
// Defined here because deleting the guarded object needs the complete GuardedProcessor type.
Vst3BlockGuard::~Vst3BlockGuard() = default;

int32_t Vst3BlockGuard::queryIAudioProcessor (const TUID targetIid, void** object)
{
    *object = nullptr;

    if (! sameIid (targetIid, Vst::IAudioProcessor_iid))
        return kNoInterface;

    // Built on the first successful query and reused afterwards. A failed lookup leaves it null,
    // so the next query tries again.
    if (guarded == nullptr)
    {
        // The wrapper's component is the play head it gives the processor; its IAudioProcessor
        // is the one ours forwards to. Anything else (another wrapper) gets the default answer.
        auto* wrapperProcessor = dynamic_cast<Vst::IAudioProcessor*> (owner.getPlayHead());
        if (wrapperProcessor == nullptr)
            return kNoInterface;

        guarded = std::make_unique<GuardedProcessor> (*wrapperProcessor);
    }

    // The reference handed to the caller, counted on the wrapper's component.
    guarded->addRef();
    *object = static_cast<Vst::IAudioProcessor*> (guarded.get());
    return kResultOk;
}
