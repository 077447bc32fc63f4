// The ten fixed presets and how one is applied.

#include "surface/MainComponent.h"

// Columns: input gain, expander threshold, expander ratio, compressor threshold, compressor
// ratio, AGC target, limiter ceiling, then the bands 31 Hz to 16 kHz.
const std::array<MainComponent::PresetValues, MainComponent::numPresets> MainComponent::presetTable { {
    { 0, -45, 2, -20, 4, -12, -0.5f, 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 },   // FM RADIO
    { 0, -50, 2, -18, 3, -14, -1, 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 },      // INTERNET RADIO
    { 0, -55, 1.5f, -14, 2, -16, -1, 1, 1, 0, 0, 0, 0, 1, 1, 2, 1 },    // DAB
    { 2, -40, 3, -24, 4, -14, -2, -4, -2, 0, 1, 2, 3, 2, 1, 0, -2 },    // SPEECH
    { 2, -45, 2, -18, 3, -14, -2, -2, -1, 0, 1, 2, 2, 1, 0, 0, -1 },    // VOICE
    { 0, -60, 1.5f, -12, 2.5f, -16, -1, 3, 2, 1, 0, 0, 0, 1, 2, 3, 2 }, // MUSIC
    { 0, -60, 1.5f, -10, 2, -18, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },    // STUDIO
    { 0, -45, 2, -18, 3.5f, -14, -1, 2, 2, 1, 0, 0, 1, 2, 2, 3, 2 },    // BROADCAST
    { 0, -60, 1.2f, -8, 1.5f, -20, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },  // LIGHT
    { 4, -40, 4, -30, 8, -10, -0.1f, 3, 4, 2, 0, -2, 0, 2, 4, 5, 3 },   // HEAVY
} };

void MainComponent::applyPreset (int presetId)
{
    if (presetId < 1 || presetId > numPresets)
        return;

    applyingPreset = true;
    const auto& row = presetTable[static_cast<size_t> (presetId - 1)];
    const auto controls = getPresetControls();

    // Synchronous: each control that changes has run its callback before the next is set.
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->setValue (static_cast<double> (row[i]), juce::sendNotificationSync);

    applyingPreset = false;
}
