// Values a host writes into the parameters that no parameter can take: NaN, infinities and
// normalised values outside 0..1. Every parameter kind gets them, the way the plugin
// wrappers and hosts pass them on (setValue, or setValueNotifyingHost).

#include "tests/processor/ParameterCatalogue.h"
#include "tests/processor/ProcessorFixture.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The stored value of every parameter in a state blob, by id, as the text reads (strtod reads
// "nan" and "inf" too, so a non-finite value shows as one).
std::map<juce::String, double> storedValues (GloamweaverAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    std::map<juce::String, double> values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = std::strtod (param->getStringAttribute ("value").toRawUTF8(), nullptr);
    return values;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

enum class Expect
{
    unchanged, // the value written before stays
    minimum,
    maximum
};

struct Case
{
    const char* name;
    float written;
    Expect expect;
};

const Case cases[] = {
    { "NaN", nan, Expect::unchanged },  { "+inf", inf, Expect::unchanged }, { "-inf", -inf, Expect::unchanged },
    { "-0.5", -0.5f, Expect::minimum }, { "1.5", 1.5f, Expect::maximum },
};
} // namespace

// Every parameter starts at 0.3 (normalised), then takes the written value. Its normalised
// value, the raw value the stages read and the value in the saved state are then finite and
// are the design's minimum or maximum, or still the 0.3 value; the state loads back; and the
// processor, fed noise under these settings, puts out only finite samples.
TEST (HostParameterValues, NonFiniteOrOutOfRangeWritesLeaveEveryParameterFiniteAndInRange)
{
    for (const bool notifying : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (notifying ? " via setValueNotifyingHost" : " via setValue"));
            ProcessorRig rig;
            auto& processor = rig.processor;
            const auto& params = processor.getParameters();
            ASSERT_EQ (params.size(), (int) std::size (DesignCatalogue::parameters));

            for (auto* param : params)
                param->setValueNotifyingHost (0.3f);
            rig.warmUp (2);
            std::map<juce::String, float> normalisedBefore;
            for (auto* param : params)
                normalisedBefore[dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID()] = param->getValue();
            const auto before = storedValues (processor);

            for (auto* param : params)
            {
                if (notifying)
                    param->setValueNotifyingHost (c.written);
                else
                    param->setValue (c.written);
            }

            juce::Random noise (7);
            for (int block = 0; block < 20; ++block)
            {
                const auto& out = rig.run (rig.blockSize,
                                           [&] (auto& b)
                                           {
                                               for (int ch = 0; ch < b.getNumChannels(); ++ch)
                                                   for (int i = 0; i < b.getNumSamples(); ++i)
                                                       b.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);
                                           });
                ASSERT_TRUE (allFinite (out)) << "block " << block;
            }

            const auto after = storedValues (processor);
            for (int i = 0; i < params.size(); ++i)
            {
                const auto& expected = DesignCatalogue::parameters[i];
                const juce::String id (expected.id);
                SCOPED_TRACE (expected.id);
                const float normalised = params[i]->getValue();
                const float raw = processor.parameters.getRawParameterValue (id)->load();
                ASSERT_EQ (after.count (id), 1u);
                const double stored = after.at (id);

                // Ranges with a step land on start + k * step, which may miss the end by a rounding.
                const float tolerance = 1e-6f * (expected.max - expected.min);
                switch (c.expect)
                {
                    case Expect::unchanged:
                        EXPECT_EQ (normalised, normalisedBefore.at (id));
                        EXPECT_EQ (stored, before.at (id));
                        break;
                    case Expect::minimum:
                        EXPECT_EQ (normalised, 0.0f);
                        if (notifying)
                        {
                            EXPECT_NEAR (raw, expected.min, tolerance);
                            EXPECT_NEAR (stored, expected.min, tolerance);
                        }
                        break;
                    case Expect::maximum:
                        EXPECT_NEAR (normalised, 1.0f, 1e-6f);
                        if (notifying)
                        {
                            EXPECT_NEAR (raw, expected.max, tolerance);
                            EXPECT_NEAR (stored, expected.max, tolerance);
                        }
                        break;
                }
                EXPECT_TRUE (std::isfinite (raw) && raw >= expected.min - tolerance && raw <= expected.max + tolerance) << raw;
                EXPECT_TRUE (std::isfinite (stored) && stored >= expected.min - tolerance && stored <= expected.max + tolerance)
                    << stored;
            }

            // The saved state loads into a new processor and saves the same values again.
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            ProcessorRig reloaded;
            reloaded.processor.setStateInformation (blob.getData(), (int) blob.getSize());
            EXPECT_EQ (storedValues (reloaded.processor), after);
            reloaded.warmUp (4);
            EXPECT_TRUE (allFinite (reloaded.buffer));
        }
}
