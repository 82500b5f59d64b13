#pragma once

// Fundamental-frequency estimation for tests: finds the period of a rendered sound without
// being told what to expect, so a note an octave off is reported as such.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace pitchestimate
{

/** The frequencies the search considers. */
struct SearchRange
{
    double lowestHz = 25.0;
    double highestHz = 5000.0;
};

/** Equal-tempered frequency of a MIDI note, A4 (note 69) = 440 Hz. */
inline double noteToHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

/** Signed distance in cents from a reference frequency. */
inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

namespace detail
{
    /** Normalised square difference function (McLeod) of one signal:
        nsdf(lag) = 2 sum x[j] x[j + lag] / sum (x[j]^2 + x[j + lag]^2),
        which is 1 where the signal repeats itself exactly and about 0 where it does not. */
    class Nsdf
    {
    public:
        Nsdf (const float* samples, std::size_t count)
            : x (samples)
            , n (count)
            , energy (count + 1, 0.0)
        {
            for (std::size_t i = 0; i < n; ++i)
                energy[i + 1] = energy[i] + static_cast<double> (x[i]) * static_cast<double> (x[i]);
        }

        double at (std::size_t lag) const
        {
            if (lag >= n)
                return 0.0;

            const std::size_t overlap = n - lag;
            const double m = energy[overlap] + (energy[n] - energy[lag]);
            return m > 0.0 ? 2.0 * crossProduct (lag, overlap) / m : 0.0;
        }

    private:
        double crossProduct (std::size_t lag, std::size_t overlap) const
        {
            // Four running sums, so the additions need not wait for each other.
            double sums[4] = { 0.0, 0.0, 0.0, 0.0 };
            const float* a = x;
            const float* b = x + lag;
            std::size_t j = 0;

            for (; j + 4 <= overlap; j += 4)
                for (std::size_t lane = 0; lane < 4; ++lane)
                    sums[lane] += static_cast<double> (a[j + lane]) * static_cast<double> (b[j + lane]);

            for (; j < overlap; ++j)
                sums[0] += static_cast<double> (a[j]) * static_cast<double> (b[j]);

            return (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }

        const float* x;
        std::size_t n;
        std::vector<double> energy; // running sum of squares: energy[i] = sum of x[0 .. i-1]^2
    };

    /** Position of the vertex of the parabola through three neighbouring values, relative
        to the middle one (between -0.5 and 0.5 for a true peak). */
    inline double parabolicOffset (double left, double centre, double right)
    {
        const double curvature = left - 2.0 * centre + right;
        return curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    }

    /** The highest point of the function within [from, to], interpolated between lags. */
    inline double peakLagWithin (const Nsdf& nsdf, std::size_t from, std::size_t to)
    {
        std::size_t best = from;
        double bestValue = nsdf.at (from);

        for (std::size_t lag = from + 1; lag <= to; ++lag)
        {
            const double value = nsdf.at (lag);
            if (value > bestValue)
            {
                best = lag;
                bestValue = value;
            }
        }

        return static_cast<double> (best) + parabolicOffset (nsdf.at (best - 1), bestValue, nsdf.at (best + 1));
    }
} // namespace detail

/** Estimates the fundamental frequency of a mono signal in Hz, or nothing when the signal
    shows no clear period within the search range (silence, noise, too short).

    The normalised square difference function is computed over all lags of the range; of its
    peaks the first one that reaches 0.9 of the highest is the period, which avoids taking
    twice the period when every other cycle is a little different. The period is then
    refined at ever larger multiples of itself, up to about 20 ms of lag, where a fraction
    of a sample is a much smaller part of the lag: that keeps high notes accurate to well
    under a cent. */
inline std::optional<double> estimateFundamental (const float* samples, std::size_t count, double sampleRate,
                                                  SearchRange range = {})
{
    if (samples == nullptr || ! (sampleRate > 0.0) || ! (range.lowestHz > 0.0) || range.highestHz <= range.lowestHz)
        return std::nullopt;

    const auto shortestLag = static_cast<std::size_t> (std::floor (sampleRate / range.highestHz));
    const auto longestLag = static_cast<std::size_t> (std::ceil (sampleRate / range.lowestHz));

    // At least two whole periods of the lowest frequency must fit.
    if (shortestLag < 2 || count < 2 * longestLag + 2)
        return std::nullopt;

    const detail::Nsdf nsdf (samples, count);

    std::vector<double> curve (longestLag + 2);
    for (std::size_t lag = 0; lag < curve.size(); ++lag)
        curve[lag] = nsdf.at (lag);

    // Peaks: the highest point of every stretch where the function is positive, after it
    // has first dropped below zero (the stretch around lag 0 is no period).
    std::vector<std::size_t> peaks;
    std::size_t lag = 1;
    while (lag < curve.size() && curve[lag] > 0.0)
        ++lag;

    while (lag < curve.size())
    {
        while (lag < curve.size() && curve[lag] <= 0.0)
            ++lag;

        std::size_t best = lag;
        while (lag < curve.size() && curve[lag] > 0.0)
        {
            if (curve[lag] > curve[best])
                best = lag;
            ++lag;
        }

        const bool isInterior = best + 1 < curve.size() && curve[best] >= curve[best + 1];
        if (isInterior && best >= shortestLag && best <= longestLag)
            peaks.push_back (best);
    }

    if (peaks.empty())
        return std::nullopt;

    double highest = 0.0;
    for (auto peak : peaks)
        highest = std::max (highest, curve[peak]);

    if (highest < 0.5) // nothing that repeats convincingly
        return std::nullopt;

    std::size_t chosen = peaks.front();
    for (auto peak : peaks)
    {
        if (curve[peak] >= 0.9 * highest)
        {
            chosen = peak;
            break;
        }
    }

    double period =
        static_cast<double> (chosen) + detail::parabolicOffset (curve[chosen - 1], curve[chosen], curve[chosen + 1]);

    // Refinement: look for the peak near k periods, doubling k each time, so the error of
    // the previous estimate always stays well inside the search window.
    const double longestRefinementLag = std::min (0.02 * sampleRate, 0.25 * static_cast<double> (count));
    for (int multiple = 2; multiple * period <= longestRefinementLag; multiple *= 2)
    {
        const double centre = multiple * period;
        const double halfWidth = std::max (2.0, 0.25 * period);
        const auto from = static_cast<std::size_t> (std::max (1.0, std::floor (centre - halfWidth)));
        const auto to = static_cast<std::size_t> (std::ceil (centre + halfWidth));
        period = detail::peakLagWithin (nsdf, from, to) / multiple;
    }

    return sampleRate / period;
}

inline std::optional<double> estimateFundamental (const std::vector<float>& samples, double sampleRate,
                                                  SearchRange range = {})
{
    return estimateFundamental (samples.data(), samples.size(), sampleRate, range);
}

} // namespace pitchestimate
