/*
 * Builds the control surface, wires every control to the chain it was given and to a deferred
 * save, and opens the audio settings dialog. The constructor's order matters. Children are added
 * before the look and feel is set. Callbacks are wired before loadState sets values whose
 * notifications arrive later. The values are then remembered so that those notifications do not
 * count as hand moves, and the timer starts last. getParameterControls gives the parameter table's
 * order, shared by the change callbacks and lastNotifiedValues.
 */
#include "surface/MainComponent.h"

#include "surface/SettingsWrapper.h"

MainComponent::MainComponent (ProcessingChain& chainToDrive, AudioEngine& engineToShow,
                              SettingsStore& settingsToUse)
    : chain (chainToDrive), engine (engineToShow), settings (settingsToUse),
      silenceAlarm (settingsToUse.getFile().getSiblingFile (SilenceAlarm::logFileName))
{
    addAndMakeVisible (topStrip);

    for (auto* panel : getPanels())
        addAndMakeVisible (panel);

    // After the children are in: setting it tells all of them, and the sliders make their value
    // boxes anew in the surface's colours (a child added later would keep the default ones).
    setLookAndFeel (&silverLookAndFeel);

    // Every knob and band slider drives its row of the parameter table.
    const auto controls = getParameterControls();

    for (size_t index = 0; index < controls.size(); ++index)
    {
        auto* control = controls[index];
        // Each control carries its table index, so parameters::apply receives the row.
        // controlChanged then decides whether to show "CUSTOM" and arms the save.
        control->onValueChange = [this, index, control]
        {
            parameters::apply (activeChain(), index, static_cast<float> (control->getValue()));
            controlChanged (index, *control);
        };
    }

    getBypassButton().onClick = [this]
    {
        activeChain().setBypass (getBypassButton().getToggleState());
        scheduleSave();
    };

    topStrip.getSettingsButton().onClick = [this] { openAudioSettings(); };
    // The about message box: returns at once, and deletes itself when dismissed.
    topStrip.getAboutButton().onClick = []
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "About Orvalis PRO",
                                                "Orvalis Tessaro");
    };
    topStrip.getTrayButton().onClick = [this]
    {
        if (onHideToTray)
            onHideToTray();
    };
    topStrip.getEditLayoutButton().onClick = [this]
    {
        repaint();
        scheduleSave();
    };

    getPresetBox().onChange = [this]
    {
        applyPreset (getPresetBox().getSelectedId());
        scheduleSave();
    };

    // The size is set before loadState, so the panels already have bounds when the state is
    // restored.
    setSize (initialWidth, initialHeight);
    loadState();
    // This must follow loadState: the restored values become the baseline that the deferred
    // start-up notifications compare against.
    rememberControlValues();
    startTimerHz (timerHz);
}

MainComponent::~MainComponent()
{
    // The save happens while the controls still hold the operator's values.
    saveState();

    // An open settings dialog works on the engine's device manager: it goes before the engine.
    delete settingsDialog.getComponent();

    setLookAndFeel (nullptr);
}

std::array<juce::Slider*, MainComponent::numKnobs> MainComponent::getKnobs() noexcept
{
    return { &inputPanel.getKnob (0),      &expanderPanel.getKnob (0),   &expanderPanel.getKnob (1),
             &compressorPanel.getKnob (0), &compressorPanel.getKnob (1), &agcPanel.getKnob (0),
             &limiterPanel.getKnob (0) };
}

std::array<juce::Slider*, parameters::numParameters> MainComponent::getParameterControls() noexcept
{
    std::array<juce::Slider*, parameters::numParameters> controls {};
    const auto knobs = getKnobs();
    // The seven knobs fill the first indices, and each band slider then goes to its table index
    // from bandIndex.
    std::copy (knobs.begin(), knobs.end(), controls.begin());

    for (size_t band = 0; band < parameters::numBands; ++band)
        controls[parameters::bandIndex (band)] = &getEqSlider (static_cast<int> (band));

    return controls;
}

std::array<RackPanel*, MainComponent::numPanels> MainComponent::getPanels() noexcept
{
    return { &inputPanel, &expanderPanel, &compressorPanel, &agcPanel, &limiterPanel, &equaliserPanel };
}

std::array<const RackPanel*, MainComponent::numPanels> MainComponent::getPanels() const noexcept
{
    return { &inputPanel, &expanderPanel, &compressorPanel, &agcPanel, &limiterPanel, &equaliserPanel };
}

std::array<KnobPanel*, MainComponent::numMeteredPanels> MainComponent::getKnobPanels() noexcept
{
    return { &inputPanel, &expanderPanel, &compressorPanel, &agcPanel, &limiterPanel };
}

LedMeter& MainComponent::getMeter (int panel) noexcept
{
    // Panels 0 to 4 are the knob panels, since the equaliser panel has no LED bar.
    return getKnobPanels()[static_cast<size_t> (panel)]->getMeter();
}

void MainComponent::rememberControlValues()
{
    const auto controls = getParameterControls();

    for (size_t i = 0; i < controls.size(); ++i)
        lastNotifiedValues[i] = controls[i]->getValue();
}

void MainComponent::controlChanged (size_t index, const juce::Slider& control)
{
    auto& lastValue = lastNotifiedValues[index];
    const auto changed = control.getValue() != lastValue;
    lastValue = control.getValue();

    const auto shown = getPresetBox().getSelectedId();

    // The box switches to "CUSTOM" only on a real change outside applyPreset, while a preset is
    // shown. dontSendNotification keeps the box's onChange, with its applyPreset, from running.
    if (changed && ! applyingPreset && shown != customPresetId && shown != 0)
        getPresetBox().setSelectedId (customPresetId, juce::dontSendNotification);

    // The save is armed even when the value did not change.
    scheduleSave();
}

void MainComponent::openAudioSettings()
{
    // The dialog's callbacks may outlive the surface, so each one checks this pointer before using
    // it.
    juce::Component::SafePointer<MainComponent> surface (this);

    // The engine's retries leave the devices alone while the operator chooses one. The engine
    // outlives the dialog (the surface closes it first), so it is safe to release it here.
    AlarmTab::Binding alarm;
    alarm.values = alarmSettings;
    alarm.logFile = silenceAlarm.getLogFile();
    alarm.onChange = [surface] (size_t index, double value)
    {
        if (surface != nullptr)
            surface->setAlarmSetting (index, value);
    };

    OutputTab::Binding output;
    output.values = outputSettings;
    output.latencySamples = activeChain().getTruePeakLatencySamples();
    // The sample rate is handed on only while a device is open.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        output.sampleRate = device->getCurrentSampleRate();
    output.onChange = [surface] (size_t index, double value)
    {
        if (surface != nullptr)
            surface->setOutputSetting (index, value);
    };

    // Each holdRetries is matched by the releaseRetries in the dialog's close callback below.
    engine.holdRetries();
    // The flag is true only when the controls drive the engine's own chain. The dialog pointer is
    // kept so the destructor can close an open dialog.
    settingsDialog = ::openAudioSettings (
        engine.deviceManager, &chain == &engine.chain,
        [surface, &audioEngine = engine]
        {
            audioEngine.releaseRetries();

            if (surface != nullptr)
                surface->scheduleSave();
        },
        std::move (alarm), std::move (output));
}
