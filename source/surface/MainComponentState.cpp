// Restoring and saving the surface's state in the settings file, and the debounced save.

#include "settings/SettingsFile.h"
#include "surface/MainComponent.h"

#include <cmath>

namespace
{
constexpr int defaultPresetId = 2;

/** The stored number, or `fallback` when the key is missing or holds NaN. A NaN would never equal
    itself, so a slider given one would keep notifying its own change for ever; infinities are
    fine, the controls clamp them to their range like any other value. */
double storedNumber (const juce::PropertiesFile& settings, const juce::String& key, double fallback)
{
    const auto value = settings.getDoubleValue (key, fallback);
    return std::isnan (value) ? fallback : value;
}

juce::String eqKey (int band) { return "eq" + juce::String (band); }
juce::String flexKey (int panel) { return "flex" + juce::String (panel); }
} // namespace

void MainComponent::loadState()
{
    const auto settings = SettingsFile::open();
    const auto knobs = getKnobs();

    knobs[0]->setValue (storedNumber (*settings, knobRanges[0].key, knobRanges[0].defaultValue),
                        juce::sendNotificationAsync);

    // Delivered at once: when the stored flag differs, the click handler runs now.
    bypassButton.setToggleState (settings->getBoolValue ("bypass", false), juce::sendNotification);

    for (size_t i = 1; i < knobs.size(); ++i)
        knobs[i]->setValue (storedNumber (*settings, knobRanges[i].key, knobRanges[i].defaultValue),
                            juce::sendNotificationAsync);

    for (int band = 0; band < numBands; ++band)
        eqSliders[static_cast<size_t> (band)].setValue (
            storedNumber (*settings, eqKey (band),
                          static_cast<double> (defaultEqGains[static_cast<size_t> (band)])),
            juce::sendNotificationAsync);

    // Shown, not applied: the controls keep their stored values.
    presetBox.setSelectedId (settings->getIntValue ("preset", defaultPresetId), juce::dontSendNotification);

    for (int panel = 0; panel < numPanels; ++panel)
        panelWeights[static_cast<size_t> (panel)] = static_cast<float> (settings->getDoubleValue (
            flexKey (panel), static_cast<double> (defaultPanelWeights[static_cast<size_t> (panel)])));

    // Weights that are zero, negative or not finite, or that add up to nothing, give no usable
    // layout and a drag scale of nothing: start from the defaults instead.
    if (! weightsAreUsable (panelWeights))
        panelWeights = defaultPanelWeights;

    layoutLocked = settings->getBoolValue ("layoutLocked", false);
    editLayoutButton.setEnabled (! layoutLocked);
    editLayoutButton.setToggleState (false, juce::dontSendNotification);
    resized();

    if (const auto stored = settings->getXmlValue ("audioState"))
    {
        engine.startAudio (stored.get());
    }
    else
    {
        const auto fallback = juce::parseXML (defaultDeviceSetup);
        engine.startAudio (fallback.get());
    }
}

void MainComponent::saveState()
{
    const auto settings = SettingsFile::open();
    const auto knobs = getKnobs();

    settings->setValue (knobRanges[0].key, knobs[0]->getValue());
    settings->setValue ("bypass", bypassButton.getToggleState());

    for (size_t i = 1; i < knobs.size(); ++i)
        settings->setValue (knobRanges[i].key, knobs[i]->getValue());

    for (int band = 0; band < numBands; ++band)
        settings->setValue (eqKey (band), eqSliders[static_cast<size_t> (band)].getValue());

    settings->setValue ("preset", presetBox.getSelectedId());

    for (int panel = 0; panel < numPanels; ++panel)
        settings->setValue (flexKey (panel), static_cast<double> (panelWeights[static_cast<size_t> (panel)]));

    settings->setValue ("windowState", getTopLevelComponent()->getBounds().toString());
    settings->setValue ("layoutLocked", layoutLocked);

    if (const auto deviceState = engine.deviceManager.createStateXml())
        settings->setValue ("audioState", deviceState.get());
}

void MainComponent::scheduleSave()
{
    savePending = true;
    saveCountdown = saveDelayTicks;
}

void MainComponent::timerCallback()
{
    // Bounds watch: a moved or resized window is saved once it has stayed put.
    const auto boundsText = getTopLevelComponent()->getBounds().toString();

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

    for (size_t tap = 0; tap < meterLevels.size(); ++tap)
        meterLevels[tap] = activeChain().levelsDb[tap].load();

    statusLabel.setText (engine.getStatusText(), juce::dontSendNotification);

    // Only the bars whose lit segments change are painted again: repainting the whole surface
    // 30 times a second would paint every knob, slider and panel with it.
    for (int panel = 0; panel < numMeteredPanels; ++panel)
    {
        const auto lit = litSegmentsOfPanel (panel);
        auto& shown = litSegmentsShown[static_cast<size_t> (panel)];

        if (lit != shown)
        {
            shown = lit;
            repaint (getLedBarBounds (panel));
        }
    }
}
