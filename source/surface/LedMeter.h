#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A twelve-segment LED level bar: green, then two orange and two red segments at the top, on a
    dark background. The segments a level lights cover 60 dB up to 0 dBFS, shifted by the meter
    sensitivity. It repaints only when the number of lit segments changes. Message thread.
*/
class LedMeter final : public juce::Component
{
public:
    static constexpr int numSegments = 12;
    /** The range the twelve segments cover, in dB. */
    static constexpr float rangeDb = 60.0f;
    static constexpr int firstOrangeSegment = 8;
    static constexpr int firstRedSegment = 10;

    LedMeter();
    ~LedMeter() override;

    /** How many segments a level in dBFS lights with `sensitivityDb` added to it. */
    static int litSegmentsFor (float levelDb, float sensitivityDb) noexcept;

    /** Shows a level in dBFS; repaints when the lit segments change. */
    void setLevel (float levelDb);

    /** Shifts every level shown by this many dB (the settings' "meterSensitivity"). */
    void setSensitivity (float sensitivityDb);

    float getLevel() const noexcept { return levelDb; }
    int getLitSegments() const noexcept { return litSegments; }

    void paint (juce::Graphics& g) override;

private:
    void update();

    float levelDb = -100.0f;
    float sensitivityDb = 0.0f;
    int litSegments = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
