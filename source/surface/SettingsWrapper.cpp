/*
 * Builds the settings dialog's content. The constructor installs its own look-and-feel, adds the
 * pages as tabs, and wires the save button to close the enclosing dialog. Closing deletes this
 * component, and its destructor then reports through onClose. paint draws the rack face with a
 * light inner panel, and resized lays out the tabs and the button inside that panel.
 * openAudioSettings launches the dialog with this content owned by the window.
 */
#include "surface/SettingsWrapper.h"

#include "surface/Palette.h"
#include "surface/RackDrawing.h"

namespace
{
// Passed as the upper limit for both input and output channels, with both lower limits at 0.
constexpr int maxChannels = 256;
constexpr int tabBarDepthPx = 35;
constexpr int sideMarginPx = 45;
constexpr int childTopBottomMarginPx = 12;
constexpr int panelTopBottomMarginPx = 10;
constexpr int buttonRowHeightPx = 40;
constexpr int buttonGapPx = 10;
constexpr int rowInsetPx = 2;
constexpr int saveButtonWidthPx = 200;
constexpr int saveButtonHeightPx = 30;
constexpr float panelCornerPx = 4.0f;
constexpr float panelOutlinePx = 2.0f;
} // namespace

// The shared colours are set first, so the settings-specific values below replace any role they
// also define.
SettingsWrapper::SettingsLAF::SettingsLAF()
{
    using namespace palette::argb;
    palette::setSharedColours (*this);
    setColour (palette::rackFaceTopColourId, juce::Colour (settingsFaceTop));
    setColour (palette::rackFaceBottomColourId, juce::Colour (settingsFaceBottom));

    setColour (juce::Label::textColourId, juce::Colour (black));
    setColour (juce::ToggleButton::textColourId, juce::Colour (black));
    setColour (juce::ComboBox::textColourId, juce::Colour (white));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (darkControl));
    setColour (juce::TextButton::buttonColourId, juce::Colour (darkControl));
    setColour (juce::TextButton::textColourOffId, juce::Colour (white));
    setColour (juce::TabbedComponent::outlineColourId, juce::Colour (transparent));
    setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colour (black));
    setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (black));
}

SettingsWrapper::SettingsLAF::~SettingsLAF() = default;

SettingsWrapper::SettingsWrapper (juce::AudioDeviceManager& deviceManager, bool showAudioTab,
                                  std::function<void()> onCloseToUse, AlarmTab::Binding alarm,
                                  OutputTab::Binding output)
    : onClose (std::move (onCloseToUse))
{
    // Installed before any child is added, so the tabs, pages and button draw with it from the
    // start.
    setLookAndFeel (&laf);

    if (showAudioTab)
    {
        // After the channel limits, the four flags are JUCE's MIDI input options, MIDI output
        // selector, stereo pairs and hide-advanced-options, all turned off.
        deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (
            deviceManager, 0, maxChannels, 0, maxChannels, false, false, false, false);
        // Passing false means the tab bar never deletes the page, because the unique_ptr members
        // own it. Since tabs is declared after the pages, it is destroyed before them.
        tabs.addTab ("AUDIO HARDWARE", juce::Colour (palette::argb::transparent), deviceSelector.get(),
                     false);
    }

    alarmTab = std::make_unique<AlarmTab> (std::move (alarm));
    tabs.addTab ("ALARM", juce::Colour (palette::argb::transparent), alarmTab.get(), false);

    outputTab = std::make_unique<OutputTab> (std::move (output));
    tabs.addTab ("OUTPUT", juce::Colour (palette::argb::transparent), outputTab.get(), false);

    aboutTab = std::make_unique<AboutTab>();
    tabs.addTab ("ABOUT", juce::Colour (palette::argb::transparent), aboutTab.get(), false);

    tabs.setTabBarDepth (tabBarDepthPx);
    addAndMakeVisible (tabs);

    saveButton.setButtonText ("Save and Close");
    // Closes through the enclosing DialogWindow, which for a launched dialog deletes this content
    // and so runs onClose. Outside a dialog, a click does nothing.
    saveButton.onClick = [this]
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->closeButtonPressed();
    };
    addAndMakeVisible (saveButton);

    setSize (initialWidth, initialHeight);
}

SettingsWrapper::~SettingsWrapper()
{
    setLookAndFeel (nullptr);

    // onClose may be empty, for example when the callback is default-constructed.
    if (onClose)
        onClose();
}

void SettingsWrapper::paint (juce::Graphics& g)
{
    rackdrawing::drawRackFace (g, getWidth(), getHeight(), getLookAndFeel());

    // The panel uses a 10 px top and bottom margin, while resized uses 12 px, so the children sit
    // 2 px inside it vertically. At a width of 700, the panel spans x from 45 to 655.
    const juce::Rectangle<float> panel (
        static_cast<float> (sideMarginPx), static_cast<float> (panelTopBottomMarginPx),
        static_cast<float> (std::max (0, getWidth() - 2 * sideMarginPx)),
        static_cast<float> (std::max (0, getHeight() - 2 * panelTopBottomMarginPx)));
    g.setColour (findColour (palette::lightPanelColourId));
    g.fillRect (panel);
    g.setColour (findColour (palette::lightPanelOutlineColourId));
    g.drawRoundedRectangle (panel, panelCornerPx, panelOutlinePx);
}

void SettingsWrapper::resized()
{
    // Each step is clamped to what remains, so a very small window gives empty rectangles rather
    // than negative sizes. At 700×500, the area is (45, 12, 610, 476). The button row takes the
    // bottom 40 px, from y 448 to 488, and the gap leaves a tab area 426 high. Trimming 2 px from
    // each side gives x 47 and width 606.
    auto area = juce::Rectangle<int> (sideMarginPx, childTopBottomMarginPx,
                                      std::max (0, getWidth() - 2 * sideMarginPx),
                                      std::max (0, getHeight() - 2 * childTopBottomMarginPx));
    auto buttonRow = area.removeFromBottom (std::min (buttonRowHeightPx, area.getHeight()));
    area.removeFromBottom (std::min (buttonGapPx, area.getHeight()));
    buttonRow = buttonRow.withTrimmedLeft (std::min (rowInsetPx, buttonRow.getWidth()));
    buttonRow = buttonRow.withTrimmedRight (std::min (rowInsetPx, buttonRow.getWidth()));
    area = area.withTrimmedLeft (std::min (rowInsetPx, area.getWidth()));
    area = area.withTrimmedRight (std::min (rowInsetPx, area.getWidth()));

    // The button is centred in the row at a fixed size. At 700×500 this gives x = 47 + (606 - 200)
    // / 2 = 250 and y = 448 + (40 - 30) / 2 = 453.
    saveButton.setBounds (buttonRow.getX() + (buttonRow.getWidth() - saveButtonWidthPx) / 2,
                          buttonRow.getY() + (buttonRow.getHeight() - saveButtonHeightPx) / 2,
                          saveButtonWidthPx, saveButtonHeightPx);
    tabs.setBounds (area);
}

juce::DialogWindow* openAudioSettings (juce::AudioDeviceManager& deviceManager, bool showAudioTab,
                                       std::function<void()> onClose, AlarmTab::Binding alarm,
                                       OutputTab::Binding output)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Nastaveni zvukove karty";
    options.dialogBackgroundColour = juce::Colour (palette::argb::lightPanel);
    // Ownership passes to the dialog, which deletes the wrapper when it closes.
    options.content.setOwned (new SettingsWrapper (deviceManager, showAudioTab, std::move (onClose),
                                                   std::move (alarm), std::move (output)));
    options.componentToCentreAround = nullptr;
    options.useNativeTitleBar = true;
    options.resizable = true;
    return options.launchAsync();
}
