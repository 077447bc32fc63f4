/*
 * Keeps a below-threshold run that must last silenceSeconds to begin a silence, and once silent an
 * at-or-above run that must last recoverySeconds to end it. A reading without flowing audio clears
 * both runs but leaves silent unchanged.
 */
#include "alarm/SilenceDetector.h"

SilenceDetector::Change SilenceDetector::update (float levelDb, bool audioFlows, double nowSeconds) noexcept
{
    if (! audioFlows)
    {
        below = above = false;
        return Change::none;
    }

    lastLevelDb = levelDb;

    // A NaN counts as silence: it carries no programme.
    if (! (levelDb >= settings.thresholdDb))
    {
        above = false;

        if (! below)
        {
            below = true;
            belowSince = nowSeconds;
        }

        // With silenceSeconds 10 and readings below from t=100, began fires at the first reading
        // at t>=110, and silentSince is 100.
        if (! silent && nowSeconds - belowSince >= settings.silenceSeconds)
        {
            silent = true;
            silentSince = belowSince;
            return Change::began;
        }

        return Change::none;
    }

    below = false;

    if (! silent)
        return Change::none;

    if (! above)
    {
        above = true;
        aboveSince = nowSeconds;
    }

    if (nowSeconds - aboveSince >= settings.recoverySeconds)
    {
        silent = false;
        above = false;
        // Measured up to when the level first came back, leaving out the recovery wait.
        lastSilenceSeconds = aboveSince - silentSince;
        return Change::ended;
    }

    return Change::none;
}

double SilenceDetector::getSilentSeconds (double nowSeconds) const noexcept
{
    return silent ? nowSeconds - silentSince : 0.0;
}
