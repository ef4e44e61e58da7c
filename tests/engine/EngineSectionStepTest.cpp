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
