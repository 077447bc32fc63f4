#!/usr/bin/env bash
# The layers of the code, checked: the processing layer (source/audio, source/settings,
# source/common) includes no GUI header and nothing of the surface or the application; the
# surface includes nothing of the application; the offline renderer, linked with the processing
# layer alone, carries no JUCE component.
#
# Usage: layers_test.sh <source folder> <vemora-render binary>
set -uo pipefail
source_dir="$1"
render="$2"
failed=0

found=$(grep -rnE '#include [<"](juce_gui_basics|juce_gui_extra|juce_audio_utils|surface/|application/)' \
    "$source_dir/audio" "$source_dir/settings" "$source_dir/common")
if [ -n "$found" ]; then
    echo "The processing layer reaches above itself:"
    echo "$found"
    failed=1
fi

found=$(grep -rn '#include "application/' "$source_dir/surface")
if [ -n "$found" ]; then
    echo "The surface reaches into the application:"
    echo "$found"
    failed=1
fi

components=$(nm -C "$render" | grep -c 'juce::Component')
echo "juce::Component symbols in $(basename "$render"): $components"
if [ "$components" -ne 0 ]; then
    failed=1
fi

exit $failed
