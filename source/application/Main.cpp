/*
 * Starts the program: JUCE's macro supplies the entry point that creates and runs App.
 */
#include "application/App.h"

START_JUCE_APPLICATION (App)
