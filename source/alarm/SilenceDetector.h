#pragma once

/**
    Watches one side of the chain (its input or its output) for dead air, from level readings.

    A side falls silent when its level stays below the threshold for `silenceSeconds`, and
    recovers when it stays at or above it for `recoverySeconds` (0: at once). While no audio
    flows at all (no device, a stalled one) nothing is counted either way: that is the device
    error's business, and the side keeps the state it had.

    Pure logic on a clock the caller gives; one thread (the message thread here).
*/
class SilenceDetector final
{
public:
    struct Settings
    {
        float thresholdDb = -50.0f;
        double silenceSeconds = 10.0;
        double recoverySeconds = 2.0;
    };

    enum class Change
    {
        none,
        began,
        ended
    };

    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }
    const Settings& getSettings() const noexcept { return settings; }

    /** One reading: the side's level in dBFS at `nowSeconds`, and whether audio flows at all.
        Returns what changed with it. */
    Change update (float levelDb, bool audioFlows, double nowSeconds) noexcept;

    bool isSilent() const noexcept { return silent; }

    /** How long the side has been silent at `nowSeconds` (counted from when the level fell),
        while silent; 0 otherwise. */
    double getSilentSeconds (double nowSeconds) const noexcept;

    /** The length of the silence that the last `ended` closed, to when the level came back. */
    double getLastSilenceSeconds() const noexcept { return lastSilenceSeconds; }

    /** The level of the last reading. */
    float getLastLevelDb() const noexcept { return lastLevelDb; }

private:
    Settings settings;
    bool silent = false;
    bool below = false, above = false;
    double belowSince = 0.0, aboveSince = 0.0, silentSince = 0.0;
    double lastSilenceSeconds = 0.0;
    float lastLevelDb = -100.0f;
};
