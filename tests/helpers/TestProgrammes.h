#pragma once

#include "helpers/TestSignals.h"

#include <array>
#include <cmath>

/** Stereo programmes that make the chain's output pass full scale between its samples: what the
    true-peak tests feed the chain. Generated at any rate, repeatable. */
namespace testprogrammes
{
enum class Kind
{
    pinkNoise,
    drumHits,
    highTone,
    speechBursts
};

constexpr std::array<Kind, 4> all { Kind::pinkNoise, Kind::drumHits, Kind::highTone, Kind::speechBursts };

inline const char* name (Kind kind)
{
    switch (kind)
    {
        case Kind::pinkNoise:
            return "pink noise";
        case Kind::drumHits:
            return "drum-like hits";
        case Kind::highTone:
            return "high tone";
        case Kind::speechBursts:
            return "speech-like bursts";
    }
    return "";
}

/** `seconds` of programme `kind` at `sampleRate`, both channels different. */
inline juce::AudioBuffer<float> make (Kind kind, double sampleRate, double seconds)
{
    using testsignals::pi;
    const auto numSamples = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (kind == Kind::pinkNoise ? 11 : kind == Kind::drumHits ? 12 : 13);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Paul Kellet's pink filter over white noise (within 0.05 dB of -3 dB per octave).
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        const auto pink = [&]
        {
            const auto white = 2.0 * random.nextDouble() - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const auto out = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            return out * 0.11;
        };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            double x = 0.0;

            switch (kind)
            {
                case Kind::pinkNoise:
                    x = 0.5 * pink();
                    break;

                case Kind::drumHits:
                {
                    // A kick (falling sine) on the beat, a snare-like noise burst off it, 120 bpm.
                    const auto beat = std::fmod (t, 0.5);
                    const auto off = std::fmod (t + 0.25, 0.5);
                    const auto kick = 0.9 * std::exp (-beat * 18.0) *
                                      std::sin (2.0 * pi * (50.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
                    const auto snare = 0.6 * std::exp (-off * 35.0) * (2.0 * random.nextDouble() - 1.0);
                    x = kick + snare + 0.05 * pink();
                    break;
                }

                case Kind::highTone:
                    // A high whistle (7.5 kHz, with a slow vibrato) over a quiet bed.
                    x = 0.35 * std::sin (2.0 * pi * 7500.0 * t + 0.002 * ch +
                                         3.0 * std::sin (2.0 * pi * 5.0 * t)) +
                        0.1 * pink();
                    break;

                case Kind::speechBursts:
                {
                    // Syllables of about 0.2 s (a 130 Hz buzz through a formant-like noise band) with
                    // pauses between words.
                    const auto word = std::fmod (t, 1.3);
                    const auto syllable =
                        word < 0.9 ? std::pow (std::sin (pi * std::fmod (word, 0.225) / 0.225), 2.0) : 0.0;
                    double buzz = 0.0;
                    for (int h = 1; h <= 20; ++h)
                        buzz += std::sin (2.0 * pi * 130.0 * h * t) / h;
                    x = syllable * (0.25 * buzz + 0.4 * pink());
                    break;
                }
            }

            buffer.setSample (ch, i, static_cast<float> (x));
        }
    }

    return buffer;
}
} // namespace testprogrammes
