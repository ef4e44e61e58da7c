// The engine runs its sections from constants worked out when the coefficients change; they must
// give exactly what the plain filter step gives, for every kind of section, at low and high cutoffs.

#include "EngineTestSupport.h"

#include <random>

using namespace ferrin;
using namespace ferrin::testing;

TEST (EngineSectionStep, SectionBankStepEqualsTheFilterStep)
{
    std::mt19937 random (5u);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    int sections = 0;

    for (double rate : { 44100.0, 96000.0 })
    {
        for (int32_t type = 0; type < 8; ++type)
        {
            for (float frequency : { 15.0f, 900.0f, 14000.0f, 21000.0f })   // g from tiny to above 1
            {
                for (int slope : { 0, 2, 5, 7 })
                {
                    const auto band = makeBand (type, frequency, 7.5f, 1.3f, slope);

                    for (int j = 0; j < sectionCount (band); ++j)
                    {
                        const auto c = designBandSection (band, rate, j, band.gainDb);
                        auto bank = std::make_unique<SectionBank>();
                        const int slot = SectionBank::slot (sections % numBands, j);
                        bank->setCurrent (slot, c);
                        SectionState a { unit (random), unit (random) }, b = a;
                        SectionState l = a, r { unit (random), unit (random) }, l2 = l, r2 = r;

                        for (int n = 0; n < 64; ++n)
                        {
                            const float x = unit (random), y = unit (random);
                            ASSERT_EQ (bank->run (slot, a, x), processSection (c, b, x));
                            ASSERT_EQ (a.s1, b.s1);
                            ASSERT_EQ (a.s2, b.s2);

                            float xl = x, xr = y, xl2 = x, xr2 = y;
                            bank->runPair (slot, l, r, xl, xr);
                            processSectionStereo (c, l2, r2, xl2, xr2);
                            ASSERT_EQ (xl, xl2);
                            ASSERT_EQ (xr, xr2);
                        }

                        ++sections;
                    }
                }
            }
        }
    }

    EXPECT_GT (sections, 200);
}

// Stretches of samples run the chain with neighbouring sections sharing vectors and skewed in
// time, single samples run it step by step: the host's block size decides which, so it must not
// change a single sample of the output. Bands of every section form (low and high cutoff, first
// order), on one channel, and on mid and side, at block sizes that split the stretches anywhere.
TEST (EngineSectionStep, ChainOutputDoesNotDependOnTheBlockSize)
{
    EngineSnapshot snapshot;
    const float bellHz[] = { 60, 110, 200, 350, 600, 1000, 1700, 2900, 5000, 8000, 11000, 13500, 16000, 19000 };

    for (int b = 0; b < 14; ++b)
        snapshot.bands[b] = makeBand (bandTypeBell, bellHz[b], b % 2 == 0 ? 4.0f : -3.0f, 1.4f);

    snapshot.bands[14] = makeBand (bandTypeLowCut, 40.0f, 0.0f, 0.7f, 0);    // first order
    snapshot.bands[15] = makeBand (bandTypeHighCut, 15000.0f, 0.0f, 0.7f, 3);
    snapshot.bands[16] = makeBand (bandTypeLowShelf, 150.0f, 3.0f);
    snapshot.bands[17] = makeBand (bandTypeHighShelf, 14000.0f, -2.0f);
    snapshot.bands[18] = makeBand (bandTypeBell, 900.0f, 5.0f);
    snapshot.bands[18].placement = placementLeft;
    snapshot.bands[19] = makeBand (bandTypeBell, 2500.0f, -4.0f);
    snapshot.bands[19].placement = placementMid;
    snapshot.bands[20] = makeBand (bandTypeBell, 7000.0f, 3.0f);
    snapshot.bands[20].placement = placementSide;
    snapshot.bands[21] = makeBand (bandTypeNotch, 3100.0f, 0.0f, 4.0f);

    std::mt19937 random (17u);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<std::vector<float>> input (2, std::vector<float> (12000));
    for (auto& channel : input)
        for (auto& x : channel)
            x = dist (random);

    std::vector<std::vector<float>> reference;

    for (const int block : { 480, 1, 7, 32, 33, 100 })
    {
        EngineRig rig (48000.0, 2, block);
        rig.snapshot = snapshot;
        auto output = input;
        rig.process (output);

        if (reference.empty())
            reference = output;
        else
            EXPECT_EQ (output, reference) << "block size " << block;
    }
}
