// How one of the ten fixed presets is applied to the controls.

#include "surface/MainComponent.h"

void MainComponent::applyPreset (int presetId)
{
    if (presetId < 1 || presetId > numPresets)
        return;

    applyingPreset = true;
    const auto& row = parameters::presets[static_cast<size_t> (presetId - 1)].values;
    const auto controls = getParameterControls();

    // Synchronous: each control that changes has run its callback before the next is set.
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setValue (static_cast<double> (row[i]), juce::sendNotificationSync);

    applyingPreset = false;
}
