#include <gtest/gtest.h>

#include "dsp/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The polynomial sine and cosine against the library's, over several cycles either side of
// 0 (LFO phases, window angles): the LFO and the window may differ from the library by a
// few units in the last place, not more.
TEST (FastMath, SineAndCosineOfCyclesMatchTheLibrary)
{
    constexpr double twoPi = 6.283185307179586;
    double worstSin = 0.0, worstCos = 0.0;

    for (int i = -200000; i <= 300000; ++i)
    {
        const double x = i * 1.0e-5 + 3.1e-7; // off the quarter-cycle grid too
        worstSin = std::max (worstSin, std::abs (FastMath::sinCycles (x) - std::sin (twoPi * x)));
        worstCos = std::max (worstCos, std::abs (FastMath::cosCycles (x) - std::cos (twoPi * x)));
    }

    EXPECT_LT (worstSin, 4.0e-15);
    EXPECT_LT (worstCos, 4.0e-15);

    // Exact quarter cycles and small arguments, where the relative error matters.
    for (const double x : { 0.0, 0.25, 0.5, 0.75, 1.0, -0.25 })
    {
        EXPECT_NEAR (FastMath::sinCycles (x), std::sin (twoPi * x), 1.0e-15) << x;
        EXPECT_NEAR (FastMath::cosCycles (x), std::cos (twoPi * x), 1.0e-15) << x;
    }
    for (const double x : { 1.0e-3, 1.0e-6, -2.5e-9 })
        EXPECT_NEAR (FastMath::sinCycles (x) / std::sin (twoPi * x), 1.0, 1.0e-14) << x;
}

// The block form pairs samples in vectors; every sample must still be sinCycles' number.
TEST (FastMath, BlockFormGivesTheSameNumbers)
{
    std::vector<double> x;
    for (int i = -4001; i <= 4001; ++i)
        x.push_back (i * 0.000731 + (i % 3) * 0.25); // quarter cycles and their neighbours too

    std::vector<double> block (x.size());
    FastMath::sinCycles (x.data(), block.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (block[i], FastMath::sinCycles (x[i])) << "x = " << x[i];

    // The paired cosine, with the two elements in different quadrants.
    for (size_t i = 0; i + 1 < x.size(); ++i)
    {
        const auto pair = FastMath::cosCycles (FastMath::Double2 { x[i], x[x.size() - 1 - i] });
        const double left = FastMath::cosCycles (x[i]), right = FastMath::cosCycles (x[x.size() - 1 - i]);
        const double pairLeft = pair[0], pairRight = pair[1];
        ASSERT_EQ (std::memcmp (&pairLeft, &left, sizeof (double)), 0) << "x = " << x[i];
        ASSERT_EQ (std::memcmp (&pairRight, &right, sizeof (double)), 0) << "x = " << x[x.size() - 1 - i];
    }
}

// The arctangent against the library's over the whole double range (both signs, tiny to
// huge, densely around the folding point 1 and the eighths where the reduction switches),
// and the special values. The tape saturation rounds it to single precision, so that
// rounding must agree with the library's for every float tried.
TEST (FastMath, ArctangentMatchesTheLibrary)
{
    double worst = 0.0, worstAt = 0.0;
    const auto check = [&] (double x)
    {
        const double expected = std::atan (x);
        const double error = std::abs (FastMath::atan (x) - expected) / std::abs (expected);
        if (! (error <= worst)) // NaN counts as worst
        {
            worst = error;
            worstAt = x;
        }
    };

    for (int i = -3000000; i <= 3000000; ++i)
        check (std::pow (10.0, i * 1.0e-4)), check (-std::pow (10.0, i * 1.0e-4));
    for (int i = -2000000; i <= 2000000; ++i)
        check (i * 1.0e-5 + 3.1e-9);

    EXPECT_LT (worst, 6.7e-16) << "at " << worstAt; // 3 units in the last place

    EXPECT_EQ (FastMath::atan (0.0), 0.0);
    EXPECT_TRUE (std::signbit (FastMath::atan (-0.0)));
    EXPECT_EQ (FastMath::atan (std::numeric_limits<double>::infinity()), std::atan (std::numeric_limits<double>::infinity()));
    EXPECT_EQ (FastMath::atan (-std::numeric_limits<double>::infinity()), std::atan (-std::numeric_limits<double>::infinity()));
    EXPECT_EQ (FastMath::atan (std::numeric_limits<double>::max()), std::atan (std::numeric_limits<double>::max()));
    EXPECT_EQ (FastMath::atan (std::numeric_limits<double>::denorm_min()), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE (std::isnan (FastMath::atan (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (FastMath::atan (-std::numeric_limits<double>::quiet_NaN())));

    int mismatches = 0;
    for (std::uint32_t bits = 0x33000000u; bits < 0x4f000000u; bits += 37u) // 3e-8 .. 2e9
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        for (const float x : { f, -f })
            mismatches += (float) FastMath::atan ((double) x) != (float) std::atan ((double) x) ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}
