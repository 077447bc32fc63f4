#include "audio/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VEMORA_TRUE_PEAK_SSE 1
#else
#define VEMORA_TRUE_PEAK_SSE 0
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
/** The Kaiser window's shape parameter: a flat pass band up to about 0.42 of the rate, with
    images that only ever raise the reading (the safe side for a limiter). */
constexpr double kaiserBeta = 6.0;
/** The window reaches half a frame past the outermost tap. */
constexpr double windowHalfSpan = TruePeakLimiter::tapsPerPhase / 2 + 0.5;

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;

    for (int k = 1; k < 50; ++k)
    {
        const auto factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }

    return sum;
}

/** The interpolation kernel at `offset` frames from the point it estimates. */
double kernel (double offset) noexcept
{
    if (offset == 0.0)
        return 1.0;

    // The sinc's zeros at whole frames exactly, so that phase 0 is the frame itself.
    if (offset == std::floor (offset))
        return 0.0;

    const auto ratio = offset / windowHalfSpan;
    const auto window =
        besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / besselI0 (kaiserBeta);
    return std::sin (pi * offset) / (pi * offset) * window;
}

/** The magnitude of a non-finite sample's bits: an all-ones exponent. */
float finiteOrZero (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}

/** Four phases of one channel, side by side in one register where there is one. */
struct Lanes
{
#if VEMORA_TRUE_PEAK_SSE
    __m128 v;

    static Lanes load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static Lanes broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Lanes zero() noexcept { return { _mm_setzero_ps() }; }
    Lanes multiplyAdd (Lanes a, Lanes b) const noexcept { return { _mm_add_ps (v, _mm_mul_ps (a.v, b.v)) }; }
    static Lanes maxAbs (Lanes a, Lanes b) noexcept
    {
        const auto sign = _mm_set1_ps (-0.0f);
        return { _mm_max_ps (_mm_andnot_ps (sign, a.v), _mm_andnot_ps (sign, b.v)) };
    }
    static Lanes max (Lanes a, Lanes b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    float highest() const noexcept
    {
        const auto pairs = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)));
        return _mm_cvtss_f32 (_mm_max_ps (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (2, 3, 0, 1))));
    }
#else
    float v[4];

    static Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Lanes broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Lanes zero() noexcept { return broadcast (0.0f); }
    Lanes multiplyAdd (Lanes a, Lanes b) const noexcept
    {
        Lanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = v[i] + a.v[i] * b.v[i];
        return r;
    }
    static Lanes maxAbs (Lanes a, Lanes b) noexcept
    {
        Lanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = std::max (std::abs (a.v[i]), std::abs (b.v[i]));
        return r;
    }
    static Lanes max (Lanes a, Lanes b) noexcept
    {
        Lanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = std::max (a.v[i], b.v[i]);
        return r;
    }
    float highest() const noexcept { return std::max (std::max (v[0], v[1]), std::max (v[2], v[3])); }
#endif
};

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

TruePeakLimiter::TruePeakLimiter()
{
    static_assert (oversampling == 8, "the detector holds the phases in two groups of four");

    // Phase p estimates the point p / 8 of a frame after the frame `detectorDelaySamples` old;
    // tap k (oldest first) weighs the frame `tapsPerPhase - 1 - k` old. Each phase sums to 1.
    taps.resize (static_cast<size_t> (tapsPerPhase));

    for (int phase = 0; phase < oversampling; ++phase)
    {
        double weights[tapsPerPhase];
        double sum = 0.0;

        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const auto age = tapsPerPhase - 1 - k;
            weights[k] = kernel (static_cast<double> (detectorDelaySamples - age) -
                                 static_cast<double> (phase) / oversampling);
            sum += weights[k];
        }

        for (int k = 0; k < tapsPerPhase; ++k)
        {
            auto& group = phase < 4 ? taps[static_cast<size_t> (k)].low : taps[static_cast<size_t> (k)].high;
            group[phase % 4] = static_cast<float> (weights[k] / sum);
        }
    }

    setCeiling (firstStartCeilingDb);
}

void TruePeakLimiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // The look-ahead as long as `lookAheadMs`, but short enough that the whole delay stays
    // within `maxLatencyMs` (which only bites below 22.05 kHz), and at least one frame.
    const auto fixedSamples = detectorDelaySamples + peakGuardSamples - 1;
    const auto longest = static_cast<int> (std::floor (maxLatencyMs * 0.001 * sampleRate)) - fixedSamples;
    lookAheadSamples =
        std::max (1, std::min (static_cast<int> (std::lround (lookAheadMs * 0.001 * sampleRate)), longest));
    windowSamples = lookAheadSamples + peakGuardSamples;
    latency = detectorDelaySamples + windowSamples - 1;
    latencySamples.store (latency, std::memory_order_relaxed);

    holdSamples = static_cast<int> (std::lround (holdMs * 0.001 * sampleRate));
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (releaseMs * 0.001 * sampleRate)));
    fadeStep = static_cast<float> (1.0 / std::max (1.0, crossfadeMs * 0.001 * sampleRate));

    historyLeft.assign (static_cast<size_t> (2 * tapsPerPhase), 0.0f);
    historyRight.assign (static_cast<size_t> (2 * tapsPerPhase), 0.0f);

    const auto delayLength = nextPowerOfTwo (latency + 1);
    delayLeft.assign (static_cast<size_t> (delayLength), 0.0f);
    delayRight.assign (static_cast<size_t> (delayLength), 0.0f);
    delayMask = delayLength - 1;

    const auto queueLength = nextPowerOfTwo (windowSamples + 1);
    minGains.assign (static_cast<size_t> (queueLength), 1.0f);
    minFrames.assign (static_cast<size_t> (queueLength), 0);
    minMask = queueLength - 1;

    averageRing.assign (static_cast<size_t> (lookAheadSamples), 1.0f);

    reset();
}

void TruePeakLimiter::clearState() noexcept
{
    std::fill (historyLeft.begin(), historyLeft.end(), 0.0f);
    std::fill (historyRight.begin(), historyRight.end(), 0.0f);
    historyPos = 0;
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    delayPos = 0;
    minHead = minTail = 0;
    frameCount = 0;
    envelope = 1.0f;
    holdLeft = 0;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averagePos = 0;
    averageSum = static_cast<double> (averageRing.size());
    lastGain = 1.0f;
}

void TruePeakLimiter::reset() noexcept
{
    clearState();
    running = enabled;
    fade = enabled ? 1.0f : 0.0f;
    warmUpLeft = 0;
}

void TruePeakLimiter::interrupt() noexcept
{
    running = false;
    fade = 0.0f;
}

void TruePeakLimiter::setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

void TruePeakLimiter::setCeiling (float ceilingDb) noexcept
{
    // A ceiling that is not a number keeps the last one; an unchanged one costs nothing.
    if (std::isfinite (ceilingDb) && ceilingDb != appliedCeilingDb)
    {
        appliedCeilingDb = ceilingDb;
        ceilingGain = std::pow (10.0f, (ceilingDb - safetyMarginDb) / 20.0f);
    }
}

float TruePeakLimiter::neededGain (float peak) const noexcept
{
    if (peak > ceilingGain)
        return ceilingGain / peak;

    // A peak that is not a number (only from samples near the float range's end) gets silence.
    return peak <= ceilingGain ? 1.0f : 0.0f;
}

void TruePeakLimiter::limitFrame (float& left, float& right) noexcept
{
    const auto inLeft = finiteOrZero (left), inRight = finiteOrZero (right);

    // The detector: the eight phases of both channels around the frame `detectorDelaySamples`
    // old.
    historyPos = historyPos + 1 == tapsPerPhase ? 0 : historyPos + 1;
    historyLeft[static_cast<size_t> (historyPos)] =
        historyLeft[static_cast<size_t> (historyPos + tapsPerPhase)] = inLeft;
    historyRight[static_cast<size_t> (historyPos)] =
        historyRight[static_cast<size_t> (historyPos + tapsPerPhase)] = inRight;

    const auto* oldestLeft = historyLeft.data() + historyPos + 1;
    const auto* oldestRight = historyRight.data() + historyPos + 1;
    auto leftLow = Lanes::zero(), leftHigh = Lanes::zero(), rightLow = Lanes::zero(),
         rightHigh = Lanes::zero();

    for (int k = 0; k < tapsPerPhase; ++k)
    {
        const auto low = Lanes::load (taps[static_cast<size_t> (k)].low);
        const auto high = Lanes::load (taps[static_cast<size_t> (k)].high);
        const auto l = Lanes::broadcast (oldestLeft[k]), r = Lanes::broadcast (oldestRight[k]);
        leftLow = leftLow.multiplyAdd (low, l);
        leftHigh = leftHigh.multiplyAdd (high, l);
        rightLow = rightLow.multiplyAdd (low, r);
        rightHigh = rightHigh.multiplyAdd (high, r);
    }

    const auto peak =
        Lanes::max (Lanes::maxAbs (leftLow, leftHigh), Lanes::maxAbs (rightLow, rightHigh)).highest();
    const auto needed = neededGain (peak);

    // The lowest needed gain of the last `windowSamples` detected frames: the queue keeps rising
    // gains, each with its frame; the head is the lowest still in the window.
    const auto frame = frameCount++;
    while (minTail != minHead && minGains[static_cast<size_t> ((minTail - 1) & minMask)] >= needed)
        minTail = (minTail - 1) & minMask;
    minGains[static_cast<size_t> (minTail)] = needed;
    minFrames[static_cast<size_t> (minTail)] = frame;
    minTail = (minTail + 1) & minMask;
    while (minFrames[static_cast<size_t> (minHead)] <= frame - windowSamples)
        minHead = (minHead + 1) & minMask;
    const auto lowest = minGains[static_cast<size_t> (minHead)];

    // Hold, then release towards it; never above it.
    if (lowest <= envelope)
    {
        envelope = lowest;
        holdLeft = holdSamples;
    }
    else if (holdLeft > 0)
    {
        --holdLeft;
    }
    else
    {
        envelope = lowest - releaseCoefficient * (lowest - envelope);
    }

    // The moving average over the look-ahead; the sum is taken afresh once per turn of the ring,
    // so rounding never accumulates.
    averageSum +=
        static_cast<double> (envelope) - static_cast<double> (averageRing[static_cast<size_t> (averagePos)]);
    averageRing[static_cast<size_t> (averagePos)] = envelope;

    if (++averagePos == lookAheadSamples)
    {
        averagePos = 0;
        averageSum = 0.0;
        for (const auto g : averageRing)
            averageSum += static_cast<double> (g);
    }

    const auto gain = static_cast<float> (averageSum / lookAheadSamples);
    lastGain = gain;

    // The delay line: out goes the frame the gain belongs to.
    delayLeft[static_cast<size_t> (delayPos)] = inLeft;
    delayRight[static_cast<size_t> (delayPos)] = inRight;
    const auto outPos = static_cast<size_t> ((delayPos - latency) & delayMask);
    left = gain * delayLeft[outPos];
    right = gain * delayRight[outPos];
    delayPos = (delayPos + 1) & delayMask;
}

void TruePeakLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (! running)
    {
        if (! enabled || sampleRate <= 0.0)
            return;

        // Switched on (or back from an interruption): the delay line and the detector start
        // empty, and the undelayed signal goes on alone until they hold the audio (a fade from a
        // delay line of silence would step); then the fade in.
        clearState();
        running = true;
        fade = 0.0f;
        warmUpLeft = latency + tapsPerPhase;
    }

    if (enabled && fade >= 1.0f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto l = left[i], r = right[i];
            limitFrame (l, r);
            left[i] = l;
            right[i] = r;
        }
    }
    else
    {
        const auto step = enabled ? fadeStep : -fadeStep;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto dryLeft = finiteOrZero (left[i]), dryRight = finiteOrZero (right[i]);
            auto l = left[i], r = right[i];
            limitFrame (l, r);

            if (warmUpLeft > 0)
                --warmUpLeft;
            else
                fade = std::clamp (fade + step, 0.0f, 1.0f);
            left[i] = dryLeft + fade * (l - dryLeft);
            right[i] = dryRight + fade * (r - dryRight);
        }

        // Faded out: idle until switched on again.
        if (! enabled && fade <= 0.0f)
            running = false;
    }

    // Gains and sums are bounded by construction; should anything still turn non-finite, start
    // the gain afresh rather than keep it.
    if (! std::isfinite (averageSum) || ! std::isfinite (envelope))
    {
        envelope = 1.0f;
        holdLeft = 0;
        minHead = minTail = 0;
        std::fill (averageRing.begin(), averageRing.end(), 1.0f);
        averageSum = static_cast<double> (averageRing.size());
    }
}
