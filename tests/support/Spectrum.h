#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

// Spectra for the tests, computed here and nowhere in the product: a plain DFT.
namespace Spectrum
{
// Power at every DFT bin 0 .. N/2 of a Hann-windowed stretch (each bin by a rotating phasor
// in double precision).
inline std::vector<double> power (const std::vector<float>& x)
{
    const auto n = x.size();
    std::vector<double> windowed (n), result (n / 2 + 1);

    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) n));

    for (size_t k = 0; k < result.size(); ++k)
    {
        const auto step = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) n;
        const std::complex<double> rotation (std::cos (step), std::sin (step));
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (size_t i = 0; i < n; ++i)
        {
            sum += windowed[i] * phasor;
            phasor *= rotation;

            if ((i & 1023) == 1023) // keeps the phasor on the unit circle
                phasor /= std::abs (phasor);
        }

        result[k] = std::norm (sum);
    }

    return result;
}

// A sine of frequency f sampled at rate has harmonics at k f; a curve that bends it makes
// harmonics above rate / 2 too, which fold back to |k f - m rate|: all of them on multiples of
// g = gcd (f, rate). Alias energy: everything within +-100 Hz (the Hann main lobe and slow
// amplitude flutter) of a multiple of g that is no multiple of f. Returned relative to the
// energy within +-100 Hz of f, in dB. f and rate are whole numbers of hertz; the stretch
// holds a whole number of periods of g.
inline double aliasToFundamentalDb (const std::vector<float>& x, double f, double rate)
{
    const auto spectrum = power (x);
    const auto binHz = rate / (double) x.size();
    const auto grid = (double) std::gcd ((long) f, (long) rate);
    double fundamental = 0.0, alias = 0.0;

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const auto hz = (double) k * binHz;
        const auto line = std::round (hz / grid) * grid;

        if (std::abs (hz - line) > 100.0)
            continue;

        const auto harmonic = std::round (line / f);

        if (std::abs (line - harmonic * f) > 0.5)
            alias += spectrum[k];
        else if (harmonic == 1.0)
            fundamental += spectrum[k];
    }

    return 10.0 * std::log10 ((alias + 1.0e-30) / fundamental);
}
} // namespace Spectrum
