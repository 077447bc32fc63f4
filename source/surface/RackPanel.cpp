/*
 * Sizes the component 2 px larger than its frame on every side, so the centred outline and the
 * raised title bar are not clipped. setFrameBounds and getFrameBounds convert between the frame
 * and the component bounds, and paint draws at getFrame. For example, a frame at (10, 10, 100, 50)
 * gives bounds of (8, 8, 104, 54).
 */
#include "surface/RackPanel.h"

#include "surface/RackDrawing.h"

RackPanel::RackPanel (const juce::String& titleToShow) : title (titleToShow)
{
    // The background belongs to the surface below, where the dividers are dragged.
    setInterceptsMouseClicks (false, true);
}

RackPanel::~RackPanel() = default;

void RackPanel::setFrameBounds (juce::Rectangle<int> frameInParent)
{
    setBounds (frameInParent.expanded (framePaddingPx));
}

juce::Rectangle<int> RackPanel::getFrameBounds() const { return getBounds().reduced (framePaddingPx); }

juce::Rectangle<int> RackPanel::getFrame() const { return getLocalBounds().reduced (framePaddingPx); }

void RackPanel::paint (juce::Graphics& g)
{
    const auto frame = getFrame();
    rackdrawing::drawPanelFrame (g, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), title,
                                 getLookAndFeel());
}
