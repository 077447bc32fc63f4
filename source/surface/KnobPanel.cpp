/*
 * Builds a dynamics panel's one or two knobs and their captions from rows of the parameter table,
 * and lays them out whenever the panel is resized. The constructor fills columnNeeds, which both
 * getMinimumWidth and resized read. resized also sets stacked, which isStacked reports. On each
 * resize the LED bar is placed first at the frame's right edge, then the knobs go either in
 * columns side by side, with the IN/OUT toggle below, or one above the other when a column would
 * cut its value or caption.
 */
#include "surface/KnobPanel.h"

#include "surface/SurfaceStyle.h"
#include "surface/ValueBoxText.h"

#include <algorithm>

namespace
{
/** The space the title bar and the bottom margin take from the panel's height. */
constexpr int contentSpacePx = 30;
/** The LED bar: 10 px wide, from 28 px below the panel's top to 8 px above its bottom. */
constexpr int ledTopPx = 28;
constexpr int ledWidthPx = 10;
// The height the bar loses: 28 px above plus 8 px below, so a 100-px frame gives a 64-px bar.
constexpr int ledSpacePx = 36;
} // namespace

// A knobRows list longer than maxKnobs uses only its first two rows.
KnobPanel::KnobPanel (const juce::String& panelTitle, std::vector<parameters::Index> knobRows,
                      bool withBypass)
    : RackPanel (panelTitle), numKnobs (std::min (maxKnobs, static_cast<int> (knobRows.size())))
{
    // Behind the knobs: where a narrow panel makes them meet, the knob is on top.
    addAndMakeVisible (meter);

    for (size_t i = 0; i < static_cast<size_t> (numKnobs); ++i)
    {
        const auto& spec = parameters::table[knobRows[i]];
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        const auto boxWidth = surfacestyle::valueBoxWidth (spec, surfacestyle::knobBoxWidthPx);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, surfacestyle::valueBoxHeightPx);
        // A column needs the wider of its value box and its caption.
        columnNeeds[i] =
            std::max (surfacestyle::valueBoxNeed (spec), surfacestyle::captionWidth (spec.caption));
        knob.setRange (spec.minimum, spec.maximum, spec.step);
        // The notification is asynchronous, so an onValueChange the owner sets after construction
        // still receives the first-start value.
        knob.setValue (spec.firstStartValue, juce::sendNotificationAsync);
        knob.setTextValueSuffix (spec.unit);
        ValueBoxText::install (knob);
        addAndMakeVisible (knob);

        surfacestyle::styleCaption (captions[i], spec.caption);
        addAndMakeVisible (captions[i]);

        // At most one toggle is made, with the first knob, so it sits under the first column.
        if (i == 0 && withBypass)
        {
            bypassButton = std::make_unique<juce::ToggleButton> ("IN/OUT");
            addAndMakeVisible (*bypassButton);
        }
    }
}

KnobPanel::~KnobPanel() = default;

int KnobPanel::getMinimumWidth() const
{
    // Only the widest single column counts, because a panel too narrow for two columns stacks its
    // knobs in one. For example, needs of 48 and 52 give 52 + 18 = 70.
    return *std::max_element (columnNeeds.begin(), columnNeeds.begin() + numKnobs) + ledReservePx;
}

void KnobPanel::place (int index, int left, int top, int width, int knobHeight, int captionHeight)
{
    knobs[static_cast<size_t> (index)].setBounds (left, top, width, knobHeight);
    captions[static_cast<size_t> (index)].setBounds (left, top + knobHeight, width, captionHeight);
}

void KnobPanel::resized()
{
    const auto frame = getFrame();
    meter.setBounds (frame.getRight() - ledReservePx, frame.getY() + ledTopPx, ledWidthPx,
                     std::max (0, frame.getHeight() - ledSpacePx));

    const auto x = frame.getX();
    const auto y = frame.getY() + contentTopPx;
    // The knob takes up to 60 px first and the caption gets what is left, up to 16. A 120-px frame
    // gives content 90, knob 60, caption 16, and the toggle min(20, 14) = 14.
    const auto contentHeight = std::max (0, frame.getHeight() - contentSpacePx);
    const auto knobHeight = std::min (knobHeightPx, contentHeight);
    const auto captionHeight = std::min (captionHeightPx, contentHeight - knobHeight);

    // Knob columns from the left, in what the LED bar leaves.
    const auto columnsWidth = std::max (0, frame.getWidth() - ledReservePx);
    // The first column takes up to 55 px and the second takes the rest, up to 55. A 120-px frame
    // leaves 102, giving 55 and 47. If the second knob needs 50, the panel stacks.
    const auto first = std::min (knobColumnWidthPx, columnsWidth);
    const auto second = std::min (knobColumnWidthPx, columnsWidth - first);
    stacked = numKnobs > 1 && (first < columnNeeds[0] || second < columnNeeds[1]);

    if (stacked)
    {
        // One knob above the other, each in half the height, its caption below it.
        const auto rowHeight = contentHeight / 2;
        // Each row is half the content height. The knob gets the row minus a full caption height,
        // so content 90 gives rows of 45, a knob of 29 and a caption of 16. Both knobs use the
        // first column's width.
        const auto stackedKnobHeight = std::clamp (rowHeight - captionHeightPx, 0, knobHeightPx);
        const auto stackedCaptionHeight = std::min (captionHeightPx, rowHeight - stackedKnobHeight);
        place (0, x, y, first, stackedKnobHeight, stackedCaptionHeight);
        place (1, x, y + rowHeight, first, stackedKnobHeight, stackedCaptionHeight);
        return;
    }

    place (0, x, y, first, knobHeight, captionHeight);

    if (numKnobs > 1)
        place (1, x + first, y, second, knobHeight, captionHeight);

    // Without stacking, the toggle spans the whole column area below the first knob's caption.
    if (bypassButton != nullptr)
        bypassButton->setBounds (x, y + knobHeight + captionHeight, columnsWidth,
                                 std::min (bypassHeightPx, contentHeight - knobHeight - captionHeight));
}
