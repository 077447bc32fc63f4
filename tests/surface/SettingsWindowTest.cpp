/*
 * Tests for the settings dialog, whose content is a SettingsWrapper holding a tab panel and a save
 * button. The wrapper lays the two out at each size, lists an audio hardware tab only when asked
 * to, and runs its close callback once when it is destroyed. Through SurfaceHarness, the tests
 * open the dialog from the surface's settings button and find it among the desktop's windows. They
 * then close it each way and check that device retries are held while it is open, and that a
 * deferred save is armed on close and written after saveDelayTicks. Other tests check that the
 * About page centres its lines, and that the ALARM and OUTPUT pages pass turns to the surface and
 * chain, clamped and saved.
 */
#include "helpers/SurfaceHarness.h"
#include "surface/Palette.h"
#include "surface/SettingsWrapper.h"

#include <gtest/gtest.h>

TEST (SettingsWindow, LayoutAtEverySize)
{
    juce::AudioDeviceManager deviceManager;
    // Passing true includes the audio hardware page; no close callback is given, as only layout is
    // checked here.
    SettingsWrapper wrapper (deviceManager, true, {});

    struct Case
    {
        int width, height;
        juce::Rectangle<int> tabs, button;
    };
    // The tabs keep x 47 and y 12 and take width - 94 and height - 74: 700x500 gives 606x426, and
    // 94 wide gives width 0. The 200x30 button sits at ((width - 200) / 2, height - 47): 700 gives
    // 250, 300 gives 50, and 94 gives -53, so the button overhangs on the left and is not clamped.
    const Case cases[] {
        { 700, 500, { 47, 12, 606, 426 }, { 250, 453, 200, 30 } },
        { 300, 200, { 47, 12, 206, 126 }, { 50, 153, 200, 30 } },
        { 94, 200, { 47, 12, 0, 126 }, { -53, 153, 200, 30 } },
    };

    for (const auto& c : cases)
    {
        wrapper.setSize (c.width, c.height);
        // Streaming the width names the failing case in the report.
        EXPECT_EQ (wrapper.getTabs().getBounds(), c.tabs) << c.width;
        EXPECT_EQ (wrapper.getSaveButton().getBounds(), c.button) << c.width;
    }
}

TEST (SettingsWindow, TabsAndTheCloseCallback)
{
    juce::AudioDeviceManager deviceManager;
    int closed = 0;
    {
        // The inner scope ends with the wrapper's destruction, so the counter shows whether
        // closing ran the callback.
        SettingsWrapper withAudio (deviceManager, true, [&] { ++closed; });
        EXPECT_EQ (withAudio.getTabs().getTabNames(),
                   juce::StringArray ({ "AUDIO HARDWARE", "ALARM", "OUTPUT", "ABOUT" }));
        EXPECT_EQ (withAudio.getTabs().getCurrentTabName(), "AUDIO HARDWARE");
        EXPECT_NE (withAudio.getDeviceSelector(), nullptr);
    }
    // Exactly one call: destroying the wrapper ran the callback once.
    EXPECT_EQ (closed, 1);
    {
        // Passing false leaves out the audio hardware tab, and no device selector is created.
        SettingsWrapper aboutOnly (deviceManager, false, {});
        EXPECT_EQ (aboutOnly.getTabs().getTabNames(), juce::StringArray ({ "ALARM", "OUTPUT", "ABOUT" }));
        EXPECT_EQ (aboutOnly.getDeviceSelector(), nullptr);
    }
}

namespace
{
// Scans every desktop component for a DialogWindow whose content is a SettingsWrapper. It returns
// null when none is open, which the tests use to check that the dialog has gone.
SettingsWrapper* openSettingsWrapper()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (auto* content = dynamic_cast<SettingsWrapper*> (dialog->getContentComponent()))
                return content;
    return nullptr;
}
} // namespace

TEST (SettingsWindow, EveryWayOfClosingArmsOneSave)
{
    SurfaceHarness h;
    h.deliverMessages();

    // Three ways to close: the save button, the dialog's own close button, and Escape sent to the
    // dialog.
    const std::function<void (SettingsWrapper&)> closers[] {
        [] (SettingsWrapper& w) { w.getSaveButton().triggerClick(); },
        [] (SettingsWrapper& w) { w.findParentComponentOfClass<juce::DialogWindow>()->closeButtonPressed(); },
        [] (SettingsWrapper& w)
        {
            juce::Component& dialog = *w.findParentComponentOfClass<juce::DialogWindow>();
            dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        },
    };

    for (const auto& close : closers)
    {
        // Each pass first lets any pending save run out and deletes the harness file, so the
        // audioState read back at the end can only come from this pass's close.
        h.tick (MainComponent::saveDelayTicks);
        ASSERT_FALSE (h.surface->isSavePending());
        h.file().deleteFile();

        h.surface->getSettingsButton().triggerClick();
        h.deliverMessages();
        auto* wrapper = openSettingsWrapper();
        ASSERT_NE (wrapper, nullptr);
        // While the dialog is open the engine must hold its device retries.
        EXPECT_TRUE (h.engine.areRetriesHeld()) << "no device retries under the operator";

        // The surface works on an external chain here: the audio page is left out.
        EXPECT_EQ (wrapper->getTabs().getTabNames(), juce::StringArray ({ "ALARM", "OUTPUT", "ABOUT" }));

        close (*wrapper);
        h.deliverMessages();
        EXPECT_EQ (openSettingsWrapper(), nullptr);
        // Closing releases the retries and arms a save that has not run yet.
        EXPECT_FALSE (h.engine.areRetriesHeld());
        EXPECT_TRUE (h.surface->isSavePending());

        h.tick (MainComponent::saveDelayTicks);
        // Once the delay has passed, the save has written an audioState element.
        EXPECT_TRUE (h.settings.open()->getXmlValue ("audioState") != nullptr);
    }
}

TEST (SettingsWindow, ClosingArmsASaveAndQuittingWithItOpenIsSafe)
{
    SurfaceHarness h;
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    ASSERT_FALSE (h.surface->isSavePending());

    // Open and close with "Save and Close": one deferred save.
    h.surface->getSettingsButton().triggerClick();
    h.deliverMessages();
    // The same desktop search as openSettingsWrapper.
    auto* wrapper = []() -> SettingsWrapper*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* dialog =
                    dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (auto* content = dynamic_cast<SettingsWrapper*> (dialog->getContentComponent()))
                    return content;
        return nullptr;
    }();
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->findParentComponentOfClass<juce::DialogWindow>()->getName(),
               "Nastaveni zvukove karty");

    wrapper->getSaveButton().triggerClick();
    h.deliverMessages();
    EXPECT_TRUE (h.surface->isSavePending());

    // Open again and destroy the surface (as at quit) with the dialog still open.
    h.surface->getSettingsButton().triggerClick();
    h.deliverMessages();
    // Destroying the surface with the dialog open must take the dialog with it: the loop below
    // expects no DialogWindow left on the desktop.
    h.surface.reset();
    h.deliverMessages();

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)),
                   nullptr);
}

TEST (AboutPanel, DrawsBothLinesCentredAndShortensThemWhenNarrow)
{
    // The text's extent on a row: the first and last columns with dark pixels.
    const auto inkSpan = [] (const juce::Image& image, int y0, int y1)
    {
        // Starting with first at the width and last at -1 means a band with no ink leaves first >
        // last, which the ASSERT_LE below catches.
        int first = image.getWidth(), last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                {
                    first = std::min (first, x);
                    last = std::max (last, x);
                }
        return std::make_pair (first, last);
    };

    // Drawn in the settings window's colours, as it is shown.
    SettingsWrapper::SettingsLAF lookAndFeel;
    AboutTab about;
    // Reset to nullptr at the end so the tab no longer refers to this local look-and-feel.
    about.setLookAndFeel (&lookAndFeel);

    for (const auto width : { 500, 120 })
    {
        SCOPED_TRACE (width);
        about.setSize (width, 200);
        const auto image = about.createComponentSnapshot (about.getLocalBounds(), true, 1.0f);

        // Column 2 at row 80 lies between the two lines, so it shows the panel background.
        EXPECT_EQ (image.getPixelAt (2, 80).getARGB(), palette::argb::lightPanel);

        // Two bands, rows 15-35 and 115-135, one for each drawn line.
        for (const auto& [top, bottom] : { std::make_pair (15, 35), std::make_pair (115, 135) })
        {
            const auto [first, last] = inkSpan (image, top, bottom);
            ASSERT_LE (first, last) << "no text in the line at " << top;
            // Centred means first + last is close to the width: at 500, ink from 150 to 349 sums
            // to 499, within the 4 allowed.
            EXPECT_LE (std::abs ((first + last) - width), 4) << "centred";
            // At 120 wide, the line must be shortened enough to fit inside the tab.
            EXPECT_LE (last - first, width) << "fits";
        }
    }

    about.setLookAndFeel (nullptr);
}

// The ALARM page shows the surface's alarm settings and hands each turn back to it, which keeps
// the value and saves it.
TEST (SettingsWindow, TheAlarmPageSetsTheSilenceAlarm)
{
    // The stored silenceSeconds of 30 must show on the silenceTime knob when the page opens.
    SurfaceHarness h (settingsText ({ { "silenceSeconds", "30" } }));
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);

    h.surface->getSettingsButton().triggerClick();
    h.deliverMessages();
    auto* wrapper = openSettingsWrapper();
    ASSERT_NE (wrapper, nullptr);
    auto& alarm = wrapper->getAlarmTab();
    EXPECT_EQ (alarm.getKnob (parameters::silenceThreshold).getValue(), -50.0);
    EXPECT_EQ (alarm.getKnob (parameters::silenceTime).getValue(), 30.0);
    EXPECT_EQ (alarm.getKnob (parameters::silenceRecovery).getValue(), 2.0);
    EXPECT_EQ (alarm.getKnob (parameters::silenceTime).getTextFromValue (30.0), "30 s");
    EXPECT_EQ (alarm.getLogPathLabel().getText(),
               h.temporary.folder.getChildFile ("Vemora.log").getFullPathName());

    // Each turn reaches the surface at once. A threshold of -200 is kept as -90, the lower limit,
    // and the surface arms a save.
    SurfaceHarness::turn (alarm.getKnob (parameters::silenceTime), 120.0);
    SurfaceHarness::turn (alarm.getKnob (parameters::silenceThreshold), -200.0);
    EXPECT_EQ (h.surface->getAlarmSettings()[parameters::silenceTime], 120.0);
    EXPECT_EQ (h.surface->getAlarmSettings()[parameters::silenceThreshold], -90.0);
    EXPECT_TRUE (h.surface->isSavePending());

    wrapper->getSaveButton().triggerClick();
    h.deliverMessages();
    // Save and the delay write both values under their stored keys: silenceSeconds and
    // silenceThresholdDb.
    h.tick (MainComponent::saveDelayTicks);
    EXPECT_EQ (h.stored ("silenceSeconds").getDoubleValue(), 120.0);
    EXPECT_EQ (h.stored ("silenceThresholdDb").getDoubleValue(), -90.0);
}

// The OUTPUT page shows the true-peak limiter's settings and hands each change to the surface,
// which passes it to the chain at once, keeps it clamped and saves it.
TEST (SettingsWindow, TheOutputPageSetsTheTruePeakLimiter)
{
    // The stored ceiling reaches the chain on load, while true peak stays off.
    SurfaceHarness h (settingsText ({ { "truePeakCeiling", "-2" } }));
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    EXPECT_FALSE (h.chain.isTruePeakEnabled());
    EXPECT_EQ (h.chain.getTruePeakCeiling(), -2.0f);

    h.surface->getSettingsButton().triggerClick();
    h.deliverMessages();
    auto* wrapper = openSettingsWrapper();
    ASSERT_NE (wrapper, nullptr);
    auto& output = wrapper->getOutputTab();
    EXPECT_FALSE (output.getSwitch().getToggleState());
    EXPECT_EQ (output.getSwitch().getButtonText(), "TRUE PEAK");
    EXPECT_EQ (output.getCeilingKnob().getValue(), -2.0);
    EXPECT_EQ (output.getCeilingKnob().getTextFromValue (-2.0), "-2.0 dBTP");
    EXPECT_TRUE (output.getLatencyLabel().getText().startsWith ("Delay while on: "));

    // Clicking the switch turns true peak on in the chain straight away.
    output.getSwitch().triggerClick();
    h.deliverMessages();
    EXPECT_TRUE (output.getSwitch().getToggleState());
    EXPECT_TRUE (h.chain.isTruePeakEnabled());
    // Turning to -7 leaves the chain at -3, so the ceiling is clamped at -3 before it reaches the
    // chain.
    SurfaceHarness::turn (output.getCeilingKnob(), -7.0);
    EXPECT_EQ (h.chain.getTruePeakCeiling(), -3.0f);
    EXPECT_EQ (h.surface->getOutputSettings()[parameters::truePeakEnabled], 1.0);
    EXPECT_TRUE (h.surface->isSavePending());

    wrapper->getSaveButton().triggerClick();
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    EXPECT_EQ (h.stored ("truePeakEnabled").getDoubleValue(), 1.0);
    EXPECT_EQ (h.stored ("truePeakCeiling").getDoubleValue(), -3.0);

    // Off again: the chain hears of it too.
    h.surface->setOutputSetting (parameters::truePeakEnabled, 0.0);
    EXPECT_FALSE (h.chain.isTruePeakEnabled());
}

TEST (SettingsWindow, TheOutputPageReadsItsLatency)
{
    // 71 samples at 48000 Hz is 71 / 48000 s, about 1.479 ms, shown as 1.48. A zero rate gives no
    // sample time and falls back to "under 2 ms".
    EXPECT_EQ (OutputTab::latencyText (71, 48000.0), "Delay while on: 71 samples (1.48 ms at 48.0 kHz)");
    EXPECT_EQ (OutputTab::latencyText (0, 0.0), "Delay while on: under 2 ms");
}
