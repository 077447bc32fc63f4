#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One titled panel of the rack: draws its frame and title bar and lays out its own controls
    (in the subclasses' `resized`).

    The frame's outline is centred on the frame's edge and the title bar starts a pixel above
    it, so the component reaches `framePaddingPx` beyond the frame on every side: the owner
    places a panel by its frame with `setFrameBounds`, and the subclasses lay out inside
    `getFrame`. Message thread.
*/
class RackPanel : public juce::Component
{
public:
    static constexpr int framePaddingPx = 2;

    explicit RackPanel (const juce::String& title);
    ~RackPanel() override;

    /** Places the panel so that its frame has these bounds in the parent. */
    void setFrameBounds (juce::Rectangle<int> frameInParent);

    /** The frame's bounds in the parent. */
    juce::Rectangle<int> getFrameBounds() const;

    /** The narrowest frame that shows every control of the panel whole. */
    virtual int getMinimumWidth() const = 0;

    void paint (juce::Graphics& g) override;

protected:
    /** The frame's bounds in this component. */
    juce::Rectangle<int> getFrame() const;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackPanel)
};
