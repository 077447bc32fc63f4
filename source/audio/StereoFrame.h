#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VEMORA_STEREO_FRAME_SSE 1
#else
#define VEMORA_STEREO_FRAME_SSE 0
#endif

/**
    One frame of the two channels, left and right, held in one SIMD register where the processor
    has one (SSE2: every x86-64 processor), so that both channels' arithmetic is one instruction.
    Every operation is the IEEE operation of the same name lane by lane, so a stage written with
    it computes, per channel, exactly what the same stage written with floats computes. Without
    SSE2 it is a pair of floats.

    Masks come from the comparisons and are used by `select` and `lanesSet`.
*/
struct StereoFrame
{
#if VEMORA_STEREO_FRAME_SSE
    __m128 v;

    static StereoFrame of (float left, float right) noexcept
    {
        return { _mm_setr_ps (left, right, 0.0f, 0.0f) };
    }
    static StereoFrame broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }

    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend StereoFrame operator+ (StereoFrame a, StereoFrame b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend StereoFrame operator- (StereoFrame a, StereoFrame b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend StereoFrame operator* (StereoFrame a, StereoFrame b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    static StereoFrame max (StereoFrame a, StereoFrame b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    static StereoFrame min (StereoFrame a, StereoFrame b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static StereoFrame abs (StereoFrame a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    static StereoFrame sqrt (StereoFrame a) noexcept { return { _mm_sqrt_ps (a.v) }; }

    /** Lanes where a > b (a < b), as a mask. */
    static StereoFrame greater (StereoFrame a, StereoFrame b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    static StereoFrame less (StereoFrame a, StereoFrame b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    static StereoFrame either (StereoFrame a, StereoFrame b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    /** `whereTrue` in the lanes of the mask, `whereFalse` in the others. */
    static StereoFrame select (StereoFrame mask, StereoFrame whereTrue, StereoFrame whereFalse) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, whereTrue.v), _mm_andnot_ps (mask.v, whereFalse.v)) };
    }
    /** Bit 0 for the left lane of the mask, bit 1 for the right. */
    static int lanesSet (StereoFrame mask) noexcept { return _mm_movemask_ps (mask.v) & 3; }

    /** `a` with 0 in the lanes that hold a NaN; every other value as it is. */
    static StereoFrame zeroWhereNaN (StereoFrame a) noexcept
    {
        return { _mm_and_ps (_mm_cmpord_ps (a.v, a.v), a.v) };
    }
    /** True when both lanes hold finite numbers (x - x is 0 for those alone). */
    static bool isFinite (StereoFrame a) noexcept
    {
        return (_mm_movemask_ps (_mm_cmpeq_ps (_mm_sub_ps (a.v, a.v), _mm_setzero_ps())) & 3) == 3;
    }
#else
    float l, r;

    static StereoFrame of (float left, float right) noexcept { return { left, right }; }
    static StereoFrame broadcast (float x) noexcept { return { x, x }; }

    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    friend StereoFrame operator+ (StereoFrame a, StereoFrame b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoFrame operator- (StereoFrame a, StereoFrame b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoFrame operator* (StereoFrame a, StereoFrame b) noexcept { return { a.l * b.l, a.r * b.r }; }

    static StereoFrame max (StereoFrame a, StereoFrame b) noexcept
    {
        return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r };
    }
    static StereoFrame min (StereoFrame a, StereoFrame b) noexcept
    {
        return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r };
    }
    static StereoFrame abs (StereoFrame a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
    static StereoFrame sqrt (StereoFrame a) noexcept { return { std::sqrt (a.l), std::sqrt (a.r) }; }

    static StereoFrame greater (StereoFrame a, StereoFrame b) noexcept { return mask (a.l > b.l, a.r > b.r); }
    static StereoFrame less (StereoFrame a, StereoFrame b) noexcept { return mask (a.l < b.l, a.r < b.r); }
    static StereoFrame either (StereoFrame a, StereoFrame b) noexcept
    {
        return mask (a.l != 0.0f || b.l != 0.0f, a.r != 0.0f || b.r != 0.0f);
    }
    static StereoFrame select (StereoFrame mask, StereoFrame whereTrue, StereoFrame whereFalse) noexcept
    {
        return { mask.l != 0.0f ? whereTrue.l : whereFalse.l, mask.r != 0.0f ? whereTrue.r : whereFalse.r };
    }
    static int lanesSet (StereoFrame mask) noexcept
    {
        return (mask.l != 0.0f ? 1 : 0) | (mask.r != 0.0f ? 2 : 0);
    }

    static StereoFrame zeroWhereNaN (StereoFrame a) noexcept
    {
        return { a.l == a.l ? a.l : 0.0f, a.r == a.r ? a.r : 0.0f };
    }
    static bool isFinite (StereoFrame a) noexcept { return a.l - a.l == 0.0f && a.r - a.r == 0.0f; }

private:
    static StereoFrame mask (bool left, bool right) noexcept
    {
        return { left ? 1.0f : 0.0f, right ? 1.0f : 0.0f };
    }
#endif
};
