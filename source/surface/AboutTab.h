#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "ABOUT" page of the audio settings window: who made Vemora and which version it is.
    Message thread. */
class AboutTab final : public juce::Component
{
public:
    AboutTab();
    ~AboutTab() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTab)
};
