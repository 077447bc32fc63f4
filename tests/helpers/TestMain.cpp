// Runs the GoogleTest cases with JUCE initialised, the calling thread being the message thread.
// A call that breaks a thread rule of the code (see ThreadRules) fails the test that made it.

#include "common/ThreadRules.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
void reportViolation (const char* function, const char* file, int line)
{
    ADD_FAILURE_AT (file, line) << function << " was called off the message thread";
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    threadrules::setViolationHandler (reportViolation);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
