#include "helpers/SurfaceHarness.h"

#include <gtest/gtest.h>

namespace
{
/** The seventeen values the chain has received, in preset-column order. */
parameters::Values chainValues (const ProcessingChain& chain)
{
    const auto p = chain.getParameters();
    parameters::Values values { p.inputGainDb, p.expThresholdDb, p.expRatio,    p.compThresholdDb,
                                p.compRatio,   p.agcTargetDb,    p.limCeilingDb };

    for (int band = 0; band < MainComponent::numBands; ++band)
        values[static_cast<size_t> (MainComponent::numKnobs + band)] = chain.getEqGain (band);

    return values;
}

parameters::Values controlValues (MainComponent& surface)
{
    parameters::Values values {};
    const auto knobs = surface.getKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
        values[i] = static_cast<float> (knobs[i]->getValue());

    for (int band = 0; band < MainComponent::numBands; ++band)
        values[static_cast<size_t> (MainComponent::numKnobs + band)] =
            static_cast<float> (surface.getEqSlider (band).getValue());

    return values;
}

/** Picks an item from the preset box as the operator does. */
void pick (MainComponent& surface, int id)
{
    surface.getPresetBox().setSelectedId (id, juce::sendNotificationSync);
}
} // namespace

TEST (Presets, EveryPresetSetsItsRowAndReachesTheChain)
{
    SurfaceHarness h;
    h.deliverMessages();

    for (int id = 1; id <= MainComponent::numPresets; ++id)
    {
        SCOPED_TRACE (id);
        pick (*h.surface, id == 2 ? 1 : 2); // start from another preset, so the pick is a change
        pick (*h.surface, id);

        const auto& row = parameters::presets[static_cast<size_t> (id - 1)].values;
        const auto shown = controlValues (*h.surface);

        for (size_t i = 0; i < row.size(); ++i)
        {
            // The controls land on their 0.1 grid; the chain gets the control's value as a float.
            EXPECT_NEAR (shown[i], row[i], 1.0e-6f) << "column " << i;
            EXPECT_EQ (chainValues (h.chain)[i], shown[i]) << "column " << i;
        }

        EXPECT_EQ (h.surface->getPresetBox().getSelectedId(), id);
        EXPECT_TRUE (h.surface->isSavePending());
    }
}

TEST (Presets, TheFmRadioRowExactly)
{
    SurfaceHarness h;
    h.deliverMessages();
    pick (*h.surface, 1);

    const parameters::Values fmRadio { 0, -45, 2, -20, 4, -12, -0.5f, 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 };
    EXPECT_EQ (controlValues (*h.surface), fmRadio);
    EXPECT_EQ (chainValues (h.chain), fmRadio);
    EXPECT_EQ (h.surface->getPresetBox().getText(), "FM RADIO");
}

TEST (Presets, HandMovesShowCustomButBypassDoesNot)
{
    SurfaceHarness h;
    h.deliverMessages();
    pick (*h.surface, 3);

    h.surface->getBypassButton().triggerClick();
    h.deliverMessages();
    EXPECT_EQ (h.surface->getPresetBox().getSelectedId(), 3);
    EXPECT_TRUE (h.chain.getParameters().bypassed);

    SurfaceHarness::turn (*h.surface->getKnobs()[4], 6.0);
    EXPECT_EQ (h.surface->getPresetBox().getText(), "CUSTOM");
    EXPECT_EQ (h.chain.getParameters().compRatio, 6.0f);

    // An EQ band does the same.
    pick (*h.surface, 4);
    SurfaceHarness::turn (h.surface->getEqSlider (7), -3.0);
    EXPECT_EQ (h.surface->getPresetBox().getText(), "CUSTOM");
    EXPECT_EQ (h.chain.getEqGain (7), -3.0f);
}

TEST (Presets, CustomAndInvalidIdsChangeNothing)
{
    SurfaceHarness h;
    h.deliverMessages();
    const auto before = controlValues (*h.surface);

    for (const auto id : { 0, 11, 12, -1 })
    {
        h.surface->applyPreset (id);
        EXPECT_EQ (controlValues (*h.surface), before) << id;
    }

    h.tick (MainComponent::saveDelayTicks);
    pick (*h.surface, MainComponent::customPresetId);
    EXPECT_EQ (controlValues (*h.surface), before);
    EXPECT_EQ (h.surface->getPresetBox().getText(), "CUSTOM");
    EXPECT_TRUE (h.surface->isSavePending());
}

TEST (Presets, StartUpNotificationsNeverSwitchToCustom)
{
    // Stored values that differ from the preset's row: the box must still show the preset after
    // every deferred notification, however late it arrives.
    SurfaceHarness h (
        settingsText ({ { "preset", "6" }, { "inputGain", "5.5" }, { "expRatio", "9" }, { "eq4", "12" } }));
    EXPECT_EQ (h.surface->getPresetBox().getText(), "MUSIC");

    h.deliverMessages();
    EXPECT_EQ (h.surface->getPresetBox().getText(), "MUSIC");
    EXPECT_EQ (h.chain.getParameters().inputGainDb, 5.5f);
    EXPECT_EQ (h.chain.getParameters().expRatio, 9.0f);

    // A notification arriving late, long after start-up, with the control still at its restored
    // value: still not a hand move.
    h.tick (100);
    h.surface->getKnobs()[2]->onValueChange();
    h.surface->getEqSlider (0).onValueChange();
    EXPECT_EQ (h.surface->getPresetBox().getText(), "MUSIC");

    // The first real move does switch.
    SurfaceHarness::turn (*h.surface->getKnobs()[2], 8.0);
    EXPECT_EQ (h.surface->getPresetBox().getText(), "CUSTOM");
}

TEST (Presets, RestartAfterChoosingAPresetShowsIt)
{
    SurfaceHarness h;
    h.deliverMessages();
    pick (*h.surface, 4);
    const auto speech = controlValues (*h.surface);

    h.create();
    h.deliverMessages();
    EXPECT_EQ (h.surface->getPresetBox().getText(), "SPEECH");
    EXPECT_EQ (controlValues (*h.surface), speech);
    EXPECT_EQ (chainValues (h.chain), speech);
}
