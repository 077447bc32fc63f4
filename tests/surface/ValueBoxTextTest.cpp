// Typing into the value boxes: a decimal comma reads as a decimal point, and text that is not a
// number leaves the value as it was (JUCE's own reading took "-3,5" as -3 and "abc" as 0).

#include "surface/ValueBoxText.h"
#include "helpers/SurfaceHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The slider's value box. */
juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;

    return nullptr;
}
} // namespace

TEST (ValueBoxes, ReadACommaAsADecimalPointAndIgnoreWhatIsNotANumber)
{
    SurfaceHarness h;
    auto& s = *h.surface;

    struct Case
    {
        std::size_t row;
        const char* typed;
        double expected; // NaN: unchanged
    };
    constexpr auto unchanged = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] {
        { parameters::bandIndex (0), "-3,5", -3.5 },       { parameters::bandIndex (0), "-3.5", -3.5 },
        { parameters::bandIndex (0), " +6,2 ", 6.2 },      { parameters::bandIndex (0), ",5", 0.5 },
        { parameters::bandIndex (0), "40", 15.0 }, // clamped to the range, as a turn would be
        { parameters::inputGain, "-3,5 dB", -3.5 },        { parameters::inputGain, "-3,5dB", -3.5 },
        { parameters::inputGain, "7,04 DB", 7.0 }, // rounded to the 0.1 step
        { parameters::compRatio, "4,5:1", 4.5 },           { parameters::agcTarget, "-18,5 LU", -18.5 },
        { parameters::bandIndex (0), "abc", unchanged },   { parameters::bandIndex (0), "", unchanged },
        { parameters::bandIndex (0), "1,2,3", unchanged }, { parameters::bandIndex (0), "3.5.1", unchanged },
        { parameters::bandIndex (0), "-", unchanged },     { parameters::bandIndex (0), "3x", unchanged },
        { parameters::inputGain, "-3,5 LU", unchanged }, // not this box's unit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (parameters::table[c.row].key) + " <- \"" + c.typed + "\"");
        auto& control = c.row < parameters::numKnobs
                            ? *s.getKnobs()[c.row]
                            : s.getEqSlider (static_cast<int> (c.row - parameters::firstBand));
        control.setValue (1.0, juce::sendNotificationSync);

        auto* box = valueBox (control);
        ASSERT_NE (box, nullptr);

        // What Enter does after typing.
        box->setText (c.typed, juce::sendNotificationSync);

        EXPECT_DOUBLE_EQ (control.getValue(), std::isnan (c.expected) ? 1.0 : c.expected);
        EXPECT_EQ (box->getText(), control.getTextFromValue (control.getValue()))
            << "the box shows the value";
    }
}

TEST (ValueBoxes, ParseTheOperatorsNumbers)
{
    EXPECT_EQ (ValueBoxText::parse ("-0,1", " dB"), -0.1);
    EXPECT_EQ (ValueBoxText::parse ("12", ":1"), 12.0);
    EXPECT_EQ (ValueBoxText::parse ("12:1", ":1"), 12.0);
    EXPECT_FALSE (ValueBoxText::parse ("1e3", "").has_value());
    EXPECT_FALSE (ValueBoxText::parse ("--1", "").has_value());
    EXPECT_FALSE (ValueBoxText::parse ("nan", "").has_value());
}
