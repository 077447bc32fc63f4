#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The strip along the top of the surface: the product name, the display box, the status line
    and the buttons EDIT LAYOUT, TO TRAY, ABOUT and SETTINGS.

    From the right: SETTINGS (100 px), ABOUT (80 px), TO TRAY (80 px) and EDIT LAYOUT (100 px,
    or what its text needs); from the left: the name (350 px) and the display box (250 px); the
    status line gets what is left between them. Where that would leave the status line less
    than 200 px, the name gives up width down to its text's. What the buttons do is the
    owner's business. Message thread.
*/
class TopStrip final : public juce::Component
{
public:
    TopStrip();
    ~TopStrip() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getDisplayBox() noexcept { return displayBox; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    juce::TextButton& getAboutButton() noexcept { return aboutButton; }
    juce::TextButton& getTrayButton() noexcept { return trayButton; }
    juce::ToggleButton& getEditLayoutButton() noexcept { return editLayoutButton; }
    const juce::ToggleButton& getEditLayoutButton() const noexcept { return editLayoutButton; }

    /** Shows `text` in the status line; where the line is too short for it, the whole text is
        the line's tooltip. */
    void setStatus (const juce::String& text);

    /** Marks the title red (white text on the alarm colour) while an alarm stands. */
    void setAlarm (bool alarmStands);
    bool isAlarmShown() const noexcept { return alarmShown; }

    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    /** The display box's colours are the palette's, from the look-and-feel in use. */
    void takeDisplayColours();

    juce::Label titleLabel, statusLabel, displayBox;
    bool alarmShown = false;
    juce::TextButton settingsButton { "SETTINGS" }, trayButton { "TO TRAY" }, aboutButton { "ABOUT" };
    juce::ToggleButton editLayoutButton { "EDIT LAYOUT" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopStrip)
};
