#include "surface/MainComponent.h"

#include "surface/SettingsWrapper.h"

namespace
{
constexpr juce::uint32 blackArgb = 0xff000000;
constexpr juce::uint32 displayTextArgb = 0xff00ffcc;
constexpr float titleFontHeight = 18.0f;
constexpr float displayFontHeight = 16.0f;
constexpr float captionFontHeight = 10.0f;
constexpr int knobBoxWidthPx = 45;
constexpr int eqBoxWidthPx = 32;
constexpr int valueBoxHeightPx = 14;
constexpr int windowSettleDelayMs = 250;

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (blackArgb));
    label.setFont (juce::Font (captionFontHeight, juce::Font::plain));
}
} // namespace

MainComponent::MainComponent (ProcessingChain* externalChainToUse) : externalChain (externalChainToUse)
{
    setLookAndFeel (&silverLookAndFeel);

    titleLabel.setText ("ORVALIS Tessaro", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (blackArgb));
    addAndMakeVisible (titleLabel);

    statusLabel.setText ("Starting...", juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (blackArgb));
    addAndMakeVisible (statusLabel);

    setupKnob (inputGainKnob, inputGainLabel, "IN GAIN", knobRanges[0], " dB",
               [this] (float v) { activeChain().setInputGain (v); });

    bypassButton.setColour (juce::ToggleButton::textColourId, juce::Colour (blackArgb));
    bypassButton.onClick = [this]
    {
        activeChain().setBypass (bypassButton.getToggleState());
        scheduleSave();
    };
    addAndMakeVisible (bypassButton);

    displayBox.setJustificationType (juce::Justification::centred);
    displayBox.setColour (juce::Label::backgroundColourId, juce::Colour (blackArgb));
    displayBox.setColour (juce::Label::textColourId, juce::Colour (displayTextArgb));
    displayBox.setFont (
        juce::Font (juce::Font::getDefaultMonospacedFontName(), displayFontHeight, juce::Font::bold));
    addAndMakeVisible (displayBox);

    settingsButton.onClick = [this] { openAudioSettings(); };
    addAndMakeVisible (settingsButton);

    aboutButton.onClick = [] { AboutTab::showAboutBox(); };
    addAndMakeVisible (aboutButton);

    trayButton.onClick = [this]
    {
        if (getTopLevelComponent() != this)
            hideWindow();
    };
    addAndMakeVisible (trayButton);

    editLayoutButton.setColour (juce::ToggleButton::textColourId, juce::Colour (blackArgb));
    editLayoutButton.onClick = [this]
    {
        repaint();
        scheduleSave();
    };
    addAndMakeVisible (editLayoutButton);

    trayIcon = std::make_unique<AppTrayIcon> (
        [this]
        {
            if (getTopLevelComponent()->isVisible())
                hideWindow();
            else
                showWindow();
        },
        [this] { return layoutLocked; }, [this] { toggleLayoutLock(); });

    setupKnob (expThresholdKnob, expThresholdLabel, "THRESH", knobRanges[1], " dB",
               [this] (float v) { activeChain().setExpThreshold (v); });
    setupKnob (expRatioKnob, expRatioLabel, "RATIO", knobRanges[2], ":1",
               [this] (float v) { activeChain().setExpRatio (v); });
    setupKnob (compThresholdKnob, compThresholdLabel, "THRESH", knobRanges[3], " dB",
               [this] (float v) { activeChain().setCompThreshold (v); });
    setupKnob (compRatioKnob, compRatioLabel, "RATIO", knobRanges[4], ":1",
               [this] (float v) { activeChain().setCompRatio (v); });
    setupKnob (agcTargetKnob, agcTargetLabel, "TARGET", knobRanges[5], " LU",
               [this] (float v) { activeChain().setAgcTarget (v); });
    setupKnob (limCeilingKnob, limCeilingLabel, "CEILING", knobRanges[6], " dB",
               [this] (float v) { activeChain().setLimCeiling (v); });

    for (int band = 0; band < numBands; ++band)
    {
        auto& slider = eqSliders[static_cast<size_t> (band)];
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, eqBoxWidthPx, valueBoxHeightPx);
        slider.setRange (-eqRangeDb, eqRangeDb, controlStep);
        slider.setValue (0.0, juce::sendNotificationAsync);
        slider.onValueChange = [this, band, &slider]
        {
            activeChain().setEqGain (band, static_cast<float> (slider.getValue()));
            controlChanged (numKnobs + band, slider);
        };
        addAndMakeVisible (slider);

        auto& label = eqLabels[static_cast<size_t> (band)];
        styleCaption (label, eqBandNames[static_cast<size_t> (band)]);
        addAndMakeVisible (label);
    }

    for (int id = 1; id <= numPresets; ++id)
        presetBox.addItem (presetNames[static_cast<size_t> (id - 1)], id);
    presetBox.addItem ("CUSTOM", customPresetId);
    presetBox.onChange = [this]
    {
        applyPreset (presetBox.getSelectedId());
        scheduleSave();
    };
    addAndMakeVisible (presetBox);

    presetLabel.setText ("PRESETS:", juce::dontSendNotification);
    presetLabel.setColour (juce::Label::textColourId, juce::Colour (blackArgb));
    addAndMakeVisible (presetLabel);

    setSize (initialWidth, initialHeight);
    loadState();
    rememberControlValues();
    startTimerHz (timerHz);
}

MainComponent::~MainComponent()
{
    saveState();

    // An open settings dialog works on the engine's device manager: it goes before the engine.
    delete settingsDialog.getComponent();

    setLookAndFeel (nullptr);
    engine.stopAudio();
}

ProcessingChain& MainComponent::activeChain() noexcept
{
    return externalChain != nullptr ? *externalChain : engine.chain;
}

std::array<juce::Slider*, MainComponent::numKnobs> MainComponent::getKnobs() noexcept
{
    return { &inputGainKnob, &expThresholdKnob, &expRatioKnob,  &compThresholdKnob,
             &compRatioKnob, &agcTargetKnob,    &limCeilingKnob };
}

void MainComponent::hideWindow()
{
    auto* window = getTopLevelComponent();
    hiddenWindowBounds = window->getBounds();
    window->setVisible (false);
}

void MainComponent::showWindow()
{
    auto* window = getTopLevelComponent();
    window->setVisible (true);
    window->toFront (true);

    // Some X11 window managers place a window that comes back from hiding as if it were new:
    // put it back where the operator left it once the window manager has had its say.
    juce::Component::SafePointer<juce::Component> shown (window);
    juce::Timer::callAfterDelay (windowSettleDelayMs,
                                 [shown, bounds = hiddenWindowBounds]
                                 {
                                     if (shown != nullptr && ! bounds.isEmpty() &&
                                         shown->getBounds() != bounds)
                                         shown->setBounds (bounds);
                                 });
}

void MainComponent::setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                               const KnobRange& range, const juce::String& suffix,
                               std::function<void (float)> setter)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobBoxWidthPx, valueBoxHeightPx);
    knob.setRange (range.minimum, range.maximum, controlStep);
    knob.setValue (range.defaultValue, juce::sendNotificationAsync);
    knob.setTextValueSuffix (suffix);

    const auto knobs = getKnobs();
    const auto index =
        static_cast<ControlIndex> (std::find (knobs.begin(), knobs.end(), &knob) - knobs.begin());
    knob.onValueChange = [this, &knob, index, setter = std::move (setter)]
    {
        setter (static_cast<float> (knob.getValue()));
        controlChanged (index, knob);
    };
    addAndMakeVisible (knob);

    styleCaption (caption, captionText);
    addAndMakeVisible (caption);
}

std::array<juce::Slider*, MainComponent::numKnobs + MainComponent::numBands>
MainComponent::getPresetControls() noexcept
{
    std::array<juce::Slider*, numKnobs + numBands> controls {};
    const auto knobs = getKnobs();
    std::copy (knobs.begin(), knobs.end(), controls.begin());

    for (size_t band = 0; band < eqSliders.size(); ++band)
        controls[knobs.size() + band] = &eqSliders[band];

    return controls;
}

void MainComponent::rememberControlValues()
{
    const auto controls = getPresetControls();

    for (size_t i = 0; i < controls.size(); ++i)
        lastNotifiedValues[i] = controls[i]->getValue();
}

void MainComponent::controlChanged (ControlIndex index, const juce::Slider& control)
{
    auto& lastValue = lastNotifiedValues[static_cast<size_t> (index)];
    const auto changed = control.getValue() != lastValue;
    lastValue = control.getValue();

    const auto shown = presetBox.getSelectedId();

    if (changed && ! applyingPreset && shown != customPresetId && shown != 0)
        presetBox.setSelectedId (customPresetId, juce::dontSendNotification);

    scheduleSave();
}

void MainComponent::openAudioSettings()
{
    juce::Component::SafePointer<MainComponent> surface (this);
    settingsDialog = ::openAudioSettings (engine, externalChain == nullptr,
                                          [surface]
                                          {
                                              if (surface != nullptr)
                                                  surface->scheduleSave();
                                          });
}
