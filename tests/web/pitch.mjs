// Finds a burp in a recording and measures its pitch, the way the native tests do
// (tests/support/PitchEstimate.h, tests/e2e/RecordingAnalysis.h): the normalised square
// difference function (McLeod) over every lag of the search range, the first peak that reaches
// 0.9 of the highest as the period, refined at ever larger multiples of itself.

export const noteToHz = (note) => 440 * Math.pow (2, (note - 69) / 12);
export const centsBetween = (hz, referenceHz) => 1200 * Math.log2 (hz / referenceHz);

class Nsdf
{
    constructor (x)
    {
        this.x = x;
        this.n = x.length;
        this.energy = new Float64Array (this.n + 1);

        for (let i = 0; i < this.n; ++i)
            this.energy[i + 1] = this.energy[i] + x[i] * x[i];
    }

    at (lag)
    {
        if (lag >= this.n)
            return 0;

        const overlap = this.n - lag;
        const m = this.energy[overlap] + (this.energy[this.n] - this.energy[lag]);
        let sum = 0;

        for (let j = 0; j < overlap; ++j)
            sum += this.x[j] * this.x[j + lag];

        return m > 0 ? 2 * sum / m : 0;
    }
}

function parabolicOffset (left, centre, right)
{
    const curvature = left - 2 * centre + right;
    return curvature < 0 ? 0.5 * (left - right) / curvature : 0;
}

/** The fundamental of a mono signal in Hz, or null when it shows no clear period. */
export function estimateFundamental (samples, sampleRate, lowestHz = 25, highestHz = 5000)
{
    const shortestLag = Math.floor (sampleRate / highestHz);
    const longestLag = Math.ceil (sampleRate / lowestHz);

    if (shortestLag < 2 || samples.length < 2 * longestLag + 2)
        return null;

    const nsdf = new Nsdf (samples);
    const curve = new Float64Array (longestLag + 2);

    for (let lag = 0; lag < curve.length; ++lag)
        curve[lag] = nsdf.at (lag);

    const peaks = [];
    let lag = 1;

    while (lag < curve.length && curve[lag] > 0)
        ++lag;

    while (lag < curve.length)
    {
        while (lag < curve.length && curve[lag] <= 0)
            ++lag;

        let best = lag;

        while (lag < curve.length && curve[lag] > 0)
        {
            if (curve[lag] > curve[best])
                best = lag;

            ++lag;
        }

        const isInterior = best + 1 < curve.length && curve[best] >= curve[best + 1];

        if (isInterior && best >= shortestLag && best <= longestLag)
            peaks.push (best);
    }

    if (peaks.length === 0)
        return null;

    const highest = Math.max (...peaks.map ((p) => curve[p]));

    if (highest < 0.5)
        return null;

    const chosen = peaks.find ((p) => curve[p] >= 0.9 * highest);
    let period = chosen + parabolicOffset (curve[chosen - 1], curve[chosen], curve[chosen + 1]);

    const longestRefinementLag = Math.min (0.02 * sampleRate, 0.25 * samples.length);

    for (let multiple = 2; multiple * period <= longestRefinementLag; multiple *= 2)
    {
        const centre = multiple * period;
        const halfWidth = Math.max (2, 0.25 * period);
        const from = Math.max (1, Math.floor (centre - halfWidth));
        const to = Math.ceil (centre + halfWidth);
        let best = from;
        let bestValue = nsdf.at (from);

        for (let l = from + 1; l <= to; ++l)
        {
            const value = nsdf.at (l);

            if (value > bestValue)
            {
                best = l;
                bestValue = value;
            }
        }

        period = (best + parabolicOffset (nsdf.at (best - 1), bestValue, nsdf.at (best + 1))) / multiple;
    }

    return sampleRate / period;
}

/** Root-mean-square level of a stretch of samples. */
export function rms (samples, from = 0, to = samples.length)
{
    let sum = 0;

    for (let i = from; i < to; ++i)
        sum += samples[i] * samples[i];

    return Math.sqrt (sum / Math.max (1, to - from));
}

/** Where the first burp of a recording starts, in samples: the first 10 ms frame within 24 dB of
    the loudest one; null for silence. */
export function onsetOf (samples, sampleRate)
{
    const frame = Math.round (0.01 * sampleRate);
    const levels = [];

    for (let start = 0; start + frame <= samples.length; start += frame)
        levels.push (rms (samples, start, start + frame));

    const loudest = Math.max (0, ...levels);

    if (! (loudest > 1e-4))
        return null;

    const threshold = loudest * Math.pow (10, -24 / 20);
    return levels.findIndex ((level) => level >= threshold) * frame;
}
