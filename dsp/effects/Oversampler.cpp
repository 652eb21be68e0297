#include "dsp/effects/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <type_traits>

using Simd::Float4;

//==============================================================================
void HalfBandStage::Sections::design (float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The sections in the framework's order: the direct path's, then the delayed path's after
    // its pure one-sample delay; the direct path holds the larger half.
    std::vector<float> all;
    for (int i = 0; i < structure.directPath.size(); ++i)
        all.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        all.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto total = (int) all.size();
    const auto delayedCount = total / 2;
    const auto directCount = total - delayedCount;
    jassert (delayedCount <= maximumShared);

    shared = juce::jmin (delayedCount, maximumShared);
    for (int k = 0; k < shared; ++k)
    {
        const auto direct = all[(size_t) k];
        const auto delayed = all[(size_t) (directCount + k)];
        coefficient[(size_t) k] = Float4 { direct, direct, delayed, delayed };
    }

    hasExtra = directCount > delayedCount;
    const auto extra = hasExtra ? all[(size_t) (directCount - 1)] : 0.0f;
    extraCoefficient = Float4 { extra, extra, 0.0f, 0.0f };
    clear();
}

void HalfBandStage::Sections::clear() noexcept
{
    memory.fill (Float4 {});
    extraMemory = Float4 {};
}

// The framework snaps each section's memory to zero after every call on Intel machines, so
// that a decaying tail never reaches denormals; the same comparison, lane by lane (a NaN is
// snapped too, as there).
void HalfBandStage::Sections::snapMemoryToZero() noexcept
{
#if JUCE_INTEL
    const auto tiny = Simd::splat4 (1.0e-8f);
    const auto snap = [tiny] (Float4 v) noexcept { return Simd::keepWhere ((v < -tiny) | (v > tiny), v); };

    for (int k = 0; k < shared; ++k)
        memory[(size_t) k] = snap (memory[(size_t) k]);

    extraMemory = snap (extraMemory);
#endif
}

//==============================================================================
HalfBandStage::HalfBandStage (float transitionWidthUp, float stopbandUpDb, float transitionWidthDown, float stopbandDownDb)
{
    upSections.design (transitionWidthUp, stopbandUpDb);
    downSections.design (transitionWidthDown, stopbandDownDb);
}

void HalfBandStage::prepare (int maximumInput)
{
    for (auto& channel : buffer)
        channel.assign ((size_t) (2 * juce::jmax (1, maximumInput)), 0.0f);

    reset();
}

void HalfBandStage::reset() noexcept
{
    upSections.clear();
    downSections.clear();
    downDelayed = Float4 {};

    for (auto& channel : buffer)
        std::fill (channel.begin(), channel.end(), 0.0f);
}

// The sections of one filter with their coefficients and memory in locals for a block (a
// fixed count keeps them in registers). Each section: y = a x + m, then m = x - a y, as the
// framework writes it.
template <int fixedShared, bool hasExtra>
struct HalfBandStage::SectionsInRegisters
{
    static constexpr int room = fixedShared > 0 ? fixedShared : Sections::maximumShared;

    explicit SectionsInRegisters (const Sections& s) noexcept
        : shared (fixedShared > 0 ? fixedShared : s.shared),
          extraA (s.extraCoefficient),
          extraM (s.extraMemory)
    {
        for (int k = 0; k < shared; ++k)
        {
            a[k] = s.coefficient[(size_t) k];
            m[k] = s.memory[(size_t) k];
        }
    }

    Float4 run (Float4 x) noexcept
    {
        for (int k = 0; k < shared; ++k)
        {
            const auto y = a[k] * x + m[k];
            m[k] = x - a[k] * y;
            x = y;
        }

        if constexpr (hasExtra)
        {
            const auto y = extraA * x + extraM;
            extraM = x - extraA * y;
            x = __builtin_shufflevector (y, x, 0, 1, 6, 7); // the delayed lanes pass
        }

        return x;
    }

    void storeTo (Sections& s) const noexcept
    {
        for (int k = 0; k < shared; ++k)
            s.memory[(size_t) k] = m[k];

        s.extraMemory = extraM;
        s.snapMemoryToZero();
    }

    const int shared;
    const Float4 extraA;
    Float4 extraM;
    Float4 a[room], m[room];
};

template <int fixedShared, bool hasExtra>
void HalfBandStage::runUp (const float* left, const float* right, int numInput) noexcept
{
    SectionsInRegisters<fixedShared, hasExtra> sections (upSections);
    auto* outLeft = buffer[0].data();
    auto* outRight = buffer[1].data();

    for (int i = 0; i < numInput; ++i)
    {
        const auto x = sections.run (Float4 { left[i], right[i], left[i], right[i] });

        // The direct path gives the even samples, the delayed path the odd ones.
        const auto byChannel = __builtin_shufflevector (x, x, 0, 2, 1, 3);
        Simd::storeLowPair (byChannel, outLeft + 2 * i);
        Simd::storeHighPair (byChannel, outRight + 2 * i);
    }

    sections.storeTo (upSections);
}

template <int fixedShared, bool hasExtra>
void HalfBandStage::runDown (float* left, float* right, int numOutput) noexcept
{
    SectionsInRegisters<fixedShared, hasExtra> sections (downSections);
    auto delayed = downDelayed;
    const auto* inLeft = buffer[0].data();
    const auto* inRight = buffer[1].data();

    for (int i = 0; i < numOutput; ++i)
    {
        // Even samples into the direct path, odd ones into the delayed path.
        const auto l = Simd::loadPair (inLeft + 2 * i);
        const auto r = Simd::loadPair (inRight + 2 * i);
        const auto x = sections.run (__builtin_shufflevector (l, r, 0, 4, 1, 5));

        // The direct path's output joins the delayed path's from one sample before.
        const auto out = (__builtin_shufflevector (delayed, delayed, 2, 3, 2, 3) + x) * 0.5f;
        left[i] = out[0];
        right[i] = out[1];
        delayed = x;
    }

    sections.storeTo (downSections);
    downDelayed = delayed;
}

// Calls run (shared, extra) with the sections' shape as constants for the
// designs in use, a run-time count otherwise.
template <typename Run>
static void withShapeOf (int shared, bool hasExtra, Run&& run) noexcept
{
    switch (shared * 2 + (hasExtra ? 1 : 0))
    {
        case 4: run (std::integral_constant<int, 2> {}, std::bool_constant<false> {}); break;
        case 5: run (std::integral_constant<int, 2> {}, std::bool_constant<true> {}); break;
        case 6: run (std::integral_constant<int, 3> {}, std::bool_constant<false> {}); break;
        case 7: run (std::integral_constant<int, 3> {}, std::bool_constant<true> {}); break;
        default:
            if (hasExtra)
                run (std::integral_constant<int, 0> {}, std::bool_constant<true> {});
            else
                run (std::integral_constant<int, 0> {}, std::bool_constant<false> {});
            break;
    }
}

void HalfBandStage::up (const float* left, const float* right, int numInput) noexcept
{
    jassert (2 * (size_t) numInput <= buffer[0].size());
    withShapeOf (upSections.shared, upSections.hasExtra,
                 [&] (auto shared, auto extra)
                 { runUp<decltype (shared)::value, decltype (extra)::value> (left, right, numInput); });
}

void HalfBandStage::down (float* left, float* right, int numOutput) noexcept
{
    jassert (2 * (size_t) numOutput <= buffer[0].size());
    withShapeOf (downSections.shared, downSections.hasExtra,
                 [&] (auto shared, auto extra)
                 { runDown<decltype (shared)::value, decltype (extra)::value> (left, right, numOutput); });
}

//==============================================================================
// The framework's maximum-quality chain: transition widths 0.10 up and 0.12 down, halved for
// the first stage; stop bands at -90 dB up and -75 dB down, 10 dB less deep per later stage.
Oversampler::Oversampler()
    : stages { { HalfBandStage (0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f),
                 HalfBandStage (0.10f, -90.0f + 10.0f, 0.12f, -75.0f + 10.0f) } }
{
    for (int f = times2; f < numFactors; ++f)
    {
        // The filters' delay at low frequencies, as the framework's chain of the same design
        // reports it, and the fraction its integer-latency mode adds to make it whole.
        const juce::dsp::Oversampling<float> design (2, (size_t) f, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                     true, false);
        const auto filters = design.getLatencyInSamples();
        auto fraction = 1.0f - (filters - std::floor (filters));

        if (fraction == 1.0f)
            fraction = 0.0f;
        else if (fraction < 0.618f)
            fraction += 1.0f;

        latency[(size_t) f] = (int) std::lround (filters + fraction);
        addsFraction[(size_t) f] = fraction > 0.0f;

        // The first-order Thiran allpass of that delay, set up as the framework's delay line
        // does: the fraction kept at 0.618 or more, so its whole part is 0 here and the
        // filter reads the newest input and the one before.
        const auto delayInt = (int) std::floor (fraction);
        auto delayFrac = fraction - (float) delayInt;

        if (delayFrac < 0.618f && delayInt >= 1)
            delayFrac += 1.0f;

        jassert (! addsFraction[(size_t) f] || delayFrac >= 0.618f);
        thiranAlpha[(size_t) f] = (1.0f - delayFrac) / (1.0f + delayFrac);
    }
}

void Oversampler::prepare (int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);
    stages[0].prepare (maximumBlock);
    stages[1].prepare (2 * maximumBlock);
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    thiranInput = {};
    thiranOutput = {};
}

void Oversampler::setFactor (int factorIndex) noexcept
{
    const auto newFactor = juce::jlimit (0, numFactors - 1, factorIndex);

    if (newFactor == factor)
        return;

    factor = newFactor;

    if (isActive())
        reset();
}

HalfBandStage& Oversampler::upsample (const float* left, const float* right, int numSamples) noexcept
{
    stages[0].up (left, right, numSamples);

    if (factor == times2)
        return stages[0];

    stages[1].up (stages[0].upsampledLeft(), stages[0].upsampledRight(), 2 * numSamples);
    return stages[1];
}

void Oversampler::downsample (float* left, float* right, int numSamples) noexcept
{
    if (factor == times4)
        stages[1].down (stages[0].upsampledLeft(), stages[0].upsampledRight(), 2 * numSamples);

    stages[0].down (left, right, numSamples);

    if (addsFraction[(size_t) factor])
        delayByFraction (left, right, numSamples);
}

// y[n] = x[n-1] + alpha (x[n] - y[n-1]), in the framework's delay line's order of operations.
void Oversampler::delayByFraction (float* left, float* right, int numSamples) noexcept
{
    const auto alpha = thiranAlpha[(size_t) factor];
    float* channels[] = { left, right };

    for (size_t c = 0; c < 2; ++c)
    {
        auto* samples = channels[c];
        auto previousIn = thiranInput[c];
        auto previousOut = thiranOutput[c];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            previousOut = previousIn + alpha * (x - previousOut);
            previousIn = x;
            samples[i] = previousOut;
        }

        thiranInput[c] = previousIn;
        thiranOutput[c] = previousOut;
    }
}
