#pragma once

#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>

// The band set-up the editor benchmarks share, so that the benchmark and the CPU host window draw
// the same bands.
namespace benchbands
{
/** One parameter set from its plain value as one change gesture, as the editor writes it. */
inline void setPlain (FerrinProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.parameters.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}

/** The first `count` bands on, spread over the range, every third dynamic (with a range when one
    is given). */
inline void setUpBands (FerrinProcessor& processor, int count, float dynamicRangeDb = 0.0f)
{
    for (int b = 0; b < count; ++b)
    {
        setPlain (processor, bandParameterId (b, "on"), 1.0f);
        setPlain (processor, bandParameterId (b, "freq"), 40.0f * std::pow (1.3f, (float) b));
        setPlain (processor, bandParameterId (b, "gain"), b % 2 == 0 ? 4.0f : -3.0f);
        setPlain (processor, bandParameterId (b, "dyn"), b % 3 == 0 ? 1.0f : 0.0f);
        if (dynamicRangeDb != 0.0f)
            setPlain (processor, bandParameterId (b, "drng"), dynamicRangeDb);
    }
}
} // namespace benchbands
