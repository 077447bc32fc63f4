// Restoring and saving the surface's state in the settings file, and the debounced save.

#include "surface/MainComponent.h"

#include <cmath>

namespace
{
constexpr int defaultPresetId = 2;

/** The stored number, or `fallback` when the key is missing or holds NaN. A NaN would never equal
    itself, so a slider given one would keep notifying its own change for ever; infinities are
    fine, the controls clamp them to their range like any other value. */
double storedNumber (const juce::PropertiesFile& file, const juce::String& key, double fallback)
{
    const auto value = file.getDoubleValue (key, fallback);
    return std::isnan (value) ? fallback : value;
}

juce::String flexKey (int panel) { return "flex" + juce::String (panel); }

/** Which tap each metered panel shows: there is no tap between expander and compressor, so
    both show the level after the compressor. */
constexpr int meterTapOfPanel[MainComponent::numMeteredPanels] { 0, 1, 1, 3, 4 };

/** "windowState" for the window the surface is in: its normal bounds as "x y width height", with
    "fs " before them while it is maximised (JUCE's window-state form, which older files without
    it still match). Outside a window, the surface's own bounds. */
juce::String windowStateText (juce::Component& top)
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (&top);

    if (window == nullptr)
        return top.getBounds().toString();

    // JUCE's own string, without the frame sizes it appends on Linux.
    juce::StringArray tokens;
    tokens.addTokens (window->getWindowStateAsString(), false);
    const auto maximised = tokens[0] == "fs";
    const auto first = maximised ? 1 : 0;
    const juce::Rectangle<int> normal (tokens[first].getIntValue(), tokens[first + 1].getIntValue(),
                                       tokens[first + 2].getIntValue(), tokens[first + 3].getIntValue());
    return (maximised ? "fs " : "") + normal.toString();
}
} // namespace

void MainComponent::loadState()
{
    const auto file = settings.open();
    const auto controls = getParameterControls();

    // The keys in the order the file holds them when written afresh: the input gain, the
    // bypass flag, then the other parameters.
    const auto restore = [&] (size_t index)
    {
        const auto& spec = parameters::table[index];
        controls[index]->setValue (storedNumber (*file, spec.key, spec.firstStartValue),
                                   juce::sendNotificationAsync);
    };

    restore (parameters::inputGain);

    // Delivered at once: when the stored flag differs, the click handler runs now.
    getBypassButton().setToggleState (
        file->getBoolValue (parameters::bypassKey, parameters::bypassFirstStart), juce::sendNotification);

    for (size_t index = parameters::inputGain + 1; index < controls.size(); ++index)
        restore (index);

    // Shown, not applied: the controls keep their stored values.
    getPresetBox().setSelectedId (file->getIntValue ("preset", defaultPresetId), juce::dontSendNotification);

    for (int panel = 0; panel < numPanels; ++panel)
        panelWeights[static_cast<size_t> (panel)] = static_cast<float> (file->getDoubleValue (
            flexKey (panel), static_cast<double> (defaultPanelWeights[static_cast<size_t> (panel)])));

    // Weights that are zero, negative or not finite, or that add up to nothing, give no usable
    // layout and a drag scale of nothing: start from the defaults instead.
    if (! weightsAreUsable (panelWeights))
        panelWeights = defaultPanelWeights;

    layoutLocked = file->getBoolValue ("layoutLocked", false);
    getEditLayoutButton().setEnabled (! layoutLocked);
    getEditLayoutButton().setToggleState (false, juce::dontSendNotification);
    resized();

    // The silence alarm's settings, clamped and rounded as a control would hold them.
    for (size_t index = 0; index < alarmSettings.size(); ++index)
    {
        const auto& spec = parameters::alarmTable[index];
        alarmSettings[index] =
            parameters::constrain (spec, storedNumber (*file, spec.key, spec.firstStartValue));
    }

    applyAlarmSettings();

    // The output stage's settings, the same way.
    for (size_t index = 0; index < outputSettings.size(); ++index)
    {
        const auto& spec = parameters::outputTable[index];
        outputSettings[index] =
            parameters::constrain (spec, storedNumber (*file, spec.key, spec.firstStartValue));
    }

    applyOutputSettings();

    // Read, never written. A NaN or infinity would leave the LED count undefined: read as 0.
    const auto sensitivity = static_cast<float> (file->getDoubleValue ("meterSensitivity", 0.0));
    meterSensitivity = std::isfinite (sensitivity) ? sensitivity : 0.0f;

    for (int panel = 0; panel < numMeteredPanels; ++panel)
        getMeter (panel).setSensitivity (meterSensitivity);
}

void MainComponent::saveState()
{
    // A settings file that could not be read at the start is never written over in this run.
    if (settings.getWhyNotReadable().isNotEmpty())
        return;

    const auto file = settings.open();
    const auto controls = getParameterControls();

    file->setValue (parameters::table[parameters::inputGain].key,
                    controls[parameters::inputGain]->getValue());
    file->setValue (parameters::bypassKey, getBypassButton().getToggleState());

    for (size_t index = parameters::inputGain + 1; index < controls.size(); ++index)
        file->setValue (parameters::table[index].key, controls[index]->getValue());

    file->setValue ("preset", getPresetBox().getSelectedId());

    for (int panel = 0; panel < numPanels; ++panel)
        file->setValue (flexKey (panel), static_cast<double> (panelWeights[static_cast<size_t> (panel)]));

    for (size_t index = 0; index < alarmSettings.size(); ++index)
        file->setValue (parameters::alarmTable[index].key, alarmSettings[index]);

    for (size_t index = 0; index < outputSettings.size(); ++index)
        file->setValue (parameters::outputTable[index].key, outputSettings[index]);

    file->setValue ("windowState", windowStateText (*getTopLevelComponent()));
    file->setValue ("layoutLocked", layoutLocked);

    if (const auto deviceState = engine.deviceManager.createStateXml())
        file->setValue (AudioEngine::deviceStateKey, deviceState.get());

    // A failed save keeps everything in the controls and says so in the status line; the
    // next change or the retry timer writes it all again.
    const auto result = SettingsStore::save (*file);
    saveError = result.failed() ? notSavedPrefix + result.getErrorMessage() : juce::String();
    saveRetryCountdown = saveRetryTicks;
}

void MainComponent::setAlarmSetting (size_t index, double value)
{
    if (index >= alarmSettings.size())
        return;

    alarmSettings[index] = parameters::constrain (parameters::alarmTable[index], value);
    applyAlarmSettings();
    scheduleSave();
}

void MainComponent::applyAlarmSettings()
{
    SilenceDetector::Settings detector;
    detector.thresholdDb = static_cast<float> (alarmSettings[parameters::silenceThreshold]);
    detector.silenceSeconds = alarmSettings[parameters::silenceTime];
    detector.recoverySeconds = alarmSettings[parameters::silenceRecovery];
    silenceAlarm.setSettings (detector);
}

void MainComponent::setOutputSetting (size_t index, double value)
{
    if (index >= outputSettings.size())
        return;

    outputSettings[index] = parameters::constrain (parameters::outputTable[index], value);
    applyOutputSettings();
    scheduleSave();
}

void MainComponent::applyOutputSettings()
{
    for (size_t index = 0; index < outputSettings.size(); ++index)
        parameters::applyOutput (activeChain(), index, outputSettings[index]);
}

void MainComponent::scheduleSave()
{
    savePending = true;
    saveCountdown = saveDelayTicks;
}

void MainComponent::showNotice (const juce::String& text)
{
    notice = text;
    noticeTicksLeft = noticeTicks;
    topStrip.setStatus (notice);
}

void MainComponent::timerCallback()
{
    // Bounds watch: a moved or resized window is saved once it has stayed put.
    const auto boundsText = windowStateText (*getTopLevelComponent());

    if (windowBoundsText.isEmpty())
    {
        windowBoundsText = boundsText;
    }
    else if (boundsText != windowBoundsText)
    {
        windowBoundsText = boundsText;
        scheduleSave();
    }

    if (savePending && --saveCountdown < 1)
    {
        savePending = false;
        saveState();
    }
    else if (saveError.isNotEmpty() && ! savePending && --saveRetryCountdown < 1)
    {
        saveState();
    }

    // Without audio the taps hold the last block's levels: the bars fall to the floor instead
    // of standing still as if the programme went on.
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto current = tapFreshness.isCurrent (activeChain(), nowMs);

    // Each tap's highest peak since the last tick, so that no block's peak goes unseen; taken
    // without audio too, so that a stale one does not show when the audio returns.
    for (size_t tap = 0; tap < meterLevels.size(); ++tap)
    {
        const auto held = activeChain().takeLevelDb (static_cast<int> (tap));
        meterLevels[tap] = current ? held : ProcessingChain::tapFloorDb;
    }

    // The silence alarm reads the same taps: the first and the last. Bypassed, the chain
    // measures nothing (its taps read the floor), so nothing is counted then either.
    const auto nowSeconds = nowMs / 1000.0;
    const auto measured = current && ! activeChain().getParameters().bypassed;
    silenceAlarm.update (meterLevels.front(), meterLevels.back(), measured, nowSeconds);

    if (const auto text = silenceAlarm.getStatusText (nowSeconds); text != alarmText)
    {
        alarmText = text;
        topStrip.setAlarm (alarmText.isNotEmpty());

        if (onAlarmChanged != nullptr)
            onAlarmChanged (alarmText);
    }

    if (noticeTicksLeft > 0)
        --noticeTicksLeft;

    // A notice for its few seconds; then a failed save (the operator's changes are at stake,
    // and the engine's text returns once a save succeeds); then a device error, which explains
    // any silence; then the silence alarm; then the engine's state. A settings file that could
    // not be read stands for the whole run and nothing is saved meanwhile: it is said after
    // whatever else the line shows, never hidden by it (the tooltip has the whole line).
    const auto engineStatus = engine.getStatusText();
    const auto deviceError = engineStatus.startsWith ("Audio error: ");
    const auto& notReadable = settings.getWhyNotReadable();
    const auto unreadableText = notReadable.isNotEmpty() ? notReadablePrefix + notReadable : juce::String();
    const auto shown = noticeTicksLeft > 0      ? notice
                       : saveError.isNotEmpty() ? saveError
                       : deviceError            ? engineStatus
                       : alarmText.isNotEmpty() ? alarmText
                                                : juce::String();
    topStrip.setStatus (shown.isEmpty() ? (unreadableText.isNotEmpty() ? unreadableText : engineStatus)
                        : unreadableText.isEmpty() ? shown
                                                   : shown + "  |  " + unreadableText);

    // The output's loudness, measured on its own thread; the label repaints only on a change.
    if (const auto loudnessText = LiveLoudness::format (engine.loudness.getReading());
        loudnessText != getDisplayBox().getText())
        getDisplayBox().setText (loudnessText, juce::dontSendNotification);

    // Each bar repaints itself only when its lit segments change.
    for (int panel = 0; panel < numMeteredPanels; ++panel)
        getMeter (panel).setLevel (meterLevels[static_cast<size_t> (meterTapOfPanel[panel])]);
}
