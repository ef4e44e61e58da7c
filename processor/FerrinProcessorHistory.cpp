#include "processor/FerrinProcessor.h"

#include <algorithm>

// Undo, redo and the A/B slots.
//
// The editor uses the history on the message thread while a host may save, restore or pick a
// program on a thread of its own, so the history members and the preset name are guarded by
// historyLock. That lock is only ever held around our own bookkeeping and never while a
// parameter is written: the framework calls parameterGestureChanged with the parameter's
// listener lock held, and the audio thread takes that same lock for host automation, so
// waiting on a long-held lock there would stall the audio, and holding ours while writing a
// parameter could deadlock against a gesture on another thread.
//
// Writes the processor makes itself (undo, redo, A/B, a state load) are recognised by the thread
// that makes them, so that a gesture another thread makes meanwhile still counts.

namespace
{
constexpr size_t maxUndoSteps = 100;
constexpr double gestureGroupingMs = 120.0;
} // namespace

FerrinProcessor::ScopedSnapshotWrite::ScopedSnapshotWrite (FerrinProcessor& p) : processor (p)
{
    const juce::ScopedLock lock (processor.historyLock);
    processor.applyingThreads.push_back (juce::Thread::getCurrentThreadId());
}

FerrinProcessor::ScopedSnapshotWrite::~ScopedSnapshotWrite()
{
    const juce::ScopedLock lock (processor.historyLock);
    auto& threads = processor.applyingThreads;
    const auto found = std::find (threads.begin(), threads.end(), juce::Thread::getCurrentThreadId());
    if (found != threads.end())
        threads.erase (found);
}

bool FerrinProcessor::isApplyingSnapshot() const
{
    const juce::ScopedLock lock (historyLock);
    return isApplyingOnThisThread();
}

bool FerrinProcessor::isApplyingOnThisThread() const
{
    const auto self = juce::Thread::getCurrentThreadId();
    return std::find (applyingThreads.begin(), applyingThreads.end(), self) != applyingThreads.end();
}

double FerrinProcessor::historyNow() const
{
    return historyClock ? historyClock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
ParameterSnapshot FerrinProcessor::captureParameterSnapshot() const
{
    const auto& list = getParameters();
    ParameterSnapshot snapshot;
    snapshot.reserve ((size_t) list.size());

    for (const auto* parameter : list)
        snapshot.push_back (parameter->getValue());

    return snapshot;
}

void FerrinProcessor::applyParameterSnapshot (const ParameterSnapshot& snapshot)
{
    const auto& list = getParameters();

    if (snapshot.size() != (size_t) list.size())
        return;

    {
        const ScopedSnapshotWrite ownWrites (*this);

        // The audio thread plays the step once it is whole.
        const ParameterBatch::Scope batch (&parameterBatch);

        for (size_t i = 0; i < snapshot.size(); ++i)
        {
            auto* parameter = list[(int) i];

            // Untouched parameters stay silent, so the host hears only what the step changes. The
            // comparison is exact: every value round-trips exactly, so anything else that differs
            // is a real difference, however small, and must come back as it was.
            if (parameter->getValue() == snapshot[i])
                continue;

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (snapshot[i]);
            parameter->endChangeGesture();
        }
    }

    // An undo may land on a program again.
    showProgramToHost();
}

void FerrinProcessor::pushUndoSnapshot()
{
    const juce::ScopedLock lock (historyLock);

    undoStack.push_back (captureParameterSnapshot());

    if (undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());

    redoStack.clear();
}

void FerrinProcessor::undo()
{
    ParameterSnapshot previous;

    {
        const juce::ScopedLock lock (historyLock);

        if (undoStack.empty())
            return;

        redoStack.push_back (captureParameterSnapshot());
        previous = std::move (undoStack.back());
        undoStack.pop_back();
    }

    applyParameterSnapshot (previous);
}

void FerrinProcessor::redo()
{
    ParameterSnapshot next;

    {
        const juce::ScopedLock lock (historyLock);

        if (redoStack.empty())
            return;

        // Each redo entry came from an undo that took one entry off the undo stack, so this
        // push cannot take it past its limit.
        undoStack.push_back (captureParameterSnapshot());
        next = std::move (redoStack.back());
        redoStack.pop_back();
    }

    applyParameterSnapshot (next);
}

bool FerrinProcessor::canUndo() const
{
    const juce::ScopedLock lock (historyLock);
    return ! undoStack.empty();
}

bool FerrinProcessor::canRedo() const
{
    const juce::ScopedLock lock (historyLock);
    return ! redoStack.empty();
}

int FerrinProcessor::getUndoStepCount() const
{
    const juce::ScopedLock lock (historyLock);
    return (int) undoStack.size();
}

int FerrinProcessor::getRedoStepCount() const
{
    const juce::ScopedLock lock (historyLock);
    return (int) redoStack.size();
}

int FerrinProcessor::getActiveCompareSlot() const
{
    const juce::ScopedLock lock (historyLock);
    return activeCompareSlot;
}

bool FerrinProcessor::isCompareSlotFilled (int slot) const
{
    const juce::ScopedLock lock (historyLock);
    return juce::isPositiveAndBelow (slot, 2) && ! compareSlots[slot].empty();
}

void FerrinProcessor::toggleCompareSlot()
{
    ParameterSnapshot target;

    {
        const juce::ScopedLock lock (historyLock);

        pushUndoSnapshot();

        const int stored = activeCompareSlot;
        compareSlots[stored] = captureParameterSnapshot();
        activeCompareSlot = 1 - stored;

        if (compareSlots[activeCompareSlot].empty())
            compareSlots[activeCompareSlot] = compareSlots[stored];

        target = compareSlots[activeCompareSlot];
    }

    // The phase mode and its resolution belong to the session, not to a setting: a switch
    // must not change the latency under the host's feet.
    const auto current = captureParameterSnapshot();

    for (auto* id : { "phase", "lpres" })
        if (auto* parameter = parameters.getParameter (id))
        {
            const auto index = (size_t) parameter->getParameterIndex();
            if (index < target.size() && index < current.size())
                target[index] = current[index];
        }

    applyParameterSnapshot (target);

    const juce::ScopedLock lock (historyLock);
    lastHistoryTimeMs = historyNow();
}

void FerrinProcessor::copyToOtherCompareSlot()
{
    auto live = captureParameterSnapshot();
    const juce::ScopedLock lock (historyLock);
    compareSlots[1 - activeCompareSlot] = std::move (live);
}

void FerrinProcessor::clearHistory()
{
    const juce::ScopedLock lock (historyLock);
    undoStack.clear();
    redoStack.clear();
    compareSlots[0].clear();
    compareSlots[1].clear();
    activeCompareSlot = 0;
}

//==============================================================================
void FerrinProcessor::parameterValueChanged (int, float) {}

void FerrinProcessor::parameterGestureChanged (int, bool gestureIsStarting)
{
    const juce::ScopedLock lock (historyLock);

    // Our own undo, redo, A/B and state writes are not user edits.
    if (isApplyingOnThisThread())
        return;

    const double now = historyNow();

    if (gestureIsStarting)
    {
        // One step per burst: a drag that opens gestures on a whole band, or a preset load
        // that sets parameter after parameter, pushes the setting from before its first one.
        if (openGestureCount == 0 && now - lastHistoryTimeMs > gestureGroupingMs)
            pushUndoSnapshot();

        ++openGestureCount;
    }
    else
    {
        lastHistoryTimeMs = now;
        openGestureCount = std::max (openGestureCount - 1, 0);
    }
}
