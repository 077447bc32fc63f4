#include "helpers/SurfaceHarness.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace
{
std::vector<double> knobValues (MainComponent& surface)
{
    std::vector<double> values;
    for (auto* knob : surface.getKnobs())
        values.push_back (knob->getValue());
    return values;
}

std::vector<double> eqValues (MainComponent& surface)
{
    std::vector<double> values;
    for (int band = 0; band < MainComponent::numBands; ++band)
        values.push_back (surface.getEqSlider (band).getValue());
    return values;
}
#if JUCE_LINUX
/** A 64 KB tmpfs mounted over a folder for the object's life (needs root). */
class ScopedSmallDisk
{
public:
    explicit ScopedSmallDisk (const juce::File& over) : folder (over)
    {
        mounted = run ("mount -t tmpfs -o size=64k vemora-test " + folder.getFullPathName().quoted());
    }

    ~ScopedSmallDisk()
    {
        if (mounted)
            run ("umount " + folder.getFullPathName().quoted());
    }

    ScopedSmallDisk (const ScopedSmallDisk&) = delete;
    ScopedSmallDisk& operator= (const ScopedSmallDisk&) = delete;

    bool isMounted() const noexcept { return mounted; }

    /** Writes a file until not one more byte fits. */
    void fill() const
    {
        const auto path = filler().getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        const std::vector<char> bytes (65536, 'x');

        for (const size_t chunk : { 65536u, 4096u, 512u, 64u, 8u, 1u })
            while (::write (fd, bytes.data(), chunk) == static_cast<ssize_t> (chunk))
            {
            }

        ::close (fd);
        ASSERT_EQ (folder.getBytesFreeOnVolume(), 0);
    }

    void free() const { filler().deleteFile(); }

    bool setReadOnly (bool readOnly) const
    {
        return run ("mount -o remount," + juce::String (readOnly ? "ro " : "rw ") +
                    folder.getFullPathName().quoted());
    }

private:
    static bool run (const juce::String& command) { return std::system (command.toRawUTF8()) == 0; }
    juce::File filler() const { return folder.getChildFile ("filler"); }

    juce::File folder;
    bool mounted = false;
};
#endif
} // namespace

TEST (Persistence, FirstStartShowsTheDefaultsAndSavesHalfASecondLater)
{
    SurfaceHarness h;
    auto& s = *h.surface;

    EXPECT_EQ (knobValues (s), (std::vector<double> { 0, -40, 2, -12, 3, -16, -1 }));
    EXPECT_EQ (eqValues (s), (std::vector<double> { 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 }));
    EXPECT_EQ (s.getPresetBox().getText(), "INTERNET RADIO");
    EXPECT_FALSE (s.getBypassButton().getToggleState());
    EXPECT_FALSE (s.isLayoutLocked());
    EXPECT_TRUE (s.getEditLayoutButton().isEnabled());

    // The deferred notifications of start-up reach the chain and arm the save...
    h.deliverMessages();
    EXPECT_EQ (h.chain.getParameters().expThresholdDb, -40.0f);
    EXPECT_EQ (h.chain.getEqGain (8), 4.0f);
    EXPECT_TRUE (s.isSavePending());

    // ...which runs on the fifteenth tick (about half a second at 30 Hz), not before.
    h.tick (14);
    EXPECT_FALSE (h.file().existsAsFile());
    h.tick();
    ASSERT_TRUE (h.file().existsAsFile());
    EXPECT_EQ (h.stored ("expThreshold").getDoubleValue(), -40.0);
    EXPECT_EQ (h.stored ("preset"), "2");
    EXPECT_EQ (h.stored ("flex5").getFloatValue(), MainComponent::defaultPanelWeights[5]);
    EXPECT_TRUE (h.settings.open()->getXmlValue ("audioState") != nullptr);
}

TEST (Persistence, StoredValuesAreClampedAndRounded)
{
    struct Case
    {
        const char* key;
        const char* stored;
        int knob;
        double shown;
    };
    const Case cases[] {
        { "inputGain", "99", 0, 24.0 },
        { "inputGain", "-1e308", 0, -24.0 },
        { "expRatio", "0.5", 2, 1.0 },
        { "compThreshold", "-12.34", 3, -12.3 },
        { "limCeiling", "not a number", 6, 0.0 },
        { "agcTarget", "-16.06", 5, -16.1 },
        // NaN takes the default (a slider holding NaN would notify itself for ever); infinities
        // clamp like any other value.
        { "inputGain", "nan", 0, 0.0 },
        { "expThreshold", "-inf", 1, -80.0 },
        { "compRatio", "inf", 4, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.stored);
        SurfaceHarness h (settingsText ({ { c.key, c.stored } }));
        h.deliverMessages();
        EXPECT_NEAR (h.surface->getKnobs()[static_cast<size_t> (c.knob)]->getValue(), c.shown, 1.0e-9);
    }
}

TEST (Persistence, StoredPresetIsShownNotApplied)
{
    struct Case
    {
        const char* stored;
        juce::String shown;
    };
    const Case cases[] { { "5", "VOICE" }, { "11", "CUSTOM" }, { "0", "" }, { "12", "" }, { "-3", "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        SurfaceHarness h (settingsText ({ { "preset", c.stored }, { "compRatio", "7.5" }, { "eq0", "-9" } }));
        h.deliverMessages();

        EXPECT_EQ (h.surface->getPresetBox().getText(), c.shown);
        EXPECT_EQ (h.surface->getKnobs()[4]->getValue(), 7.5);
        EXPECT_EQ (h.surface->getEqSlider (0).getValue(), -9.0);
        EXPECT_EQ (h.chain.getParameters().compRatio, 7.5f);

        // With nothing selected, hand moves leave the box empty.
        SurfaceHarness::turn (*h.surface->getKnobs()[0], 3.0);
        EXPECT_EQ (h.surface->getPresetBox().getText(), c.shown.isEmpty() ? "" : "CUSTOM");
    }
}

TEST (Persistence, ManyChangesInARowGiveOneWrite)
{
    SurfaceHarness h;
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    ASSERT_TRUE (h.file().existsAsFile());

    // Count writes: a write makes the file appear again after the test removes it.
    int writes = 0;
    const auto countWrite = [&]
    {
        if (h.file().existsAsFile())
        {
            ++writes;
            h.file().deleteFile();
        }
    };
    h.file().deleteFile();

    for (int i = 0; i < 60; ++i)
    {
        SurfaceHarness::turn (*h.surface->getKnobs()[1], -40.0 + 0.1 * i);
        h.tick();
        countWrite();
    }

    EXPECT_EQ (writes, 0) << "nothing is written while the knob keeps moving";

    for (int i = 0; i < 2 * MainComponent::saveDelayTicks; ++i)
    {
        h.tick();
        countWrite();
    }

    EXPECT_EQ (writes, 1);
}

TEST (Persistence, KeepsUnknownKeysAndSavesOnDestruction)
{
    SurfaceHarness h (settingsText ({ { "meterSensitivity", "6" }, { "someOtherTool", "kept" } }));
    h.deliverMessages();

    // Destroyed well within half a second of a change: the change is still stored.
    SurfaceHarness::turn (h.surface->getEqSlider (3), 7.5);
    h.surface.reset();

    EXPECT_EQ (h.stored ("eq3").getDoubleValue(), 7.5);
    EXPECT_EQ (h.stored ("meterSensitivity"), "6");
    EXPECT_EQ (h.stored ("someOtherTool"), "kept");

    // And a restart shows it, with the preset switched to CUSTOM by the hand move.
    h.create();
    EXPECT_EQ (h.surface->getEqSlider (3).getValue(), 7.5);
    EXPECT_EQ (h.surface->getPresetBox().getSelectedId(), MainComponent::customPresetId);
}

TEST (Persistence, BrokenFilesReadAsEmptyAndAreKeptAside)
{
    for (const auto* text : { "this is not XML", "<?xml version=\"1.0\"?><OTHER a=\"1\"/>" })
    {
        SCOPED_TRACE (text);
        SurfaceHarness h (text);
        const auto aside = h.file().getSiblingFile ("Vemora.settings.bad");
        EXPECT_EQ (aside.loadFileAsString(), text) << "kept before anything can write over it";
        EXPECT_EQ (knobValues (*h.surface), (std::vector<double> { 0, -40, 2, -12, 3, -16, -1 }));
        EXPECT_EQ (h.surface->getPresetBox().getSelectedId(), 2);

        h.deliverMessages();
        h.tick (MainComponent::saveDelayTicks);
        EXPECT_EQ (h.stored ("compRatio").getDoubleValue(), 3.0);
        EXPECT_EQ (aside.loadFileAsString(), text) << "kept once, not replaced by the save";
    }
}

TEST (Persistence, WindowMovesAreSavedOnceTheyStop)
{
    SurfaceHarness h;
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    ASSERT_FALSE (h.surface->isSavePending());

    // The surface is its own top-level component here: moving it is moving the window.
    h.tick();
    h.surface->setBounds (120, 80, 1111, 175);
    h.tick();
    EXPECT_TRUE (h.surface->isSavePending());
    h.tick (MainComponent::saveDelayTicks - 2);
    EXPECT_TRUE (h.surface->isSavePending());
    h.tick();
    EXPECT_FALSE (h.surface->isSavePending());
    EXPECT_EQ (h.stored ("windowState"), "120 80 1111 175");
}

TEST (SettingsLocation, BesideAPortableCopyWhenWritableElsePerUser)
{
    const juce::File exeFolder ("/srv/vemora");
    const juce::File userData ("/home/operator/.config");
    const juce::File beside ("/srv/vemora/Vemora.settings");
    const juce::File perUser ("/home/operator/.config/Vemora/Vemora.settings");

    struct Case
    {
        bool installed, writable;
        juce::File expected;
    };
    const Case cases[] {
        { false, true, beside },
        { false, false, perUser },
        // An installed copy never writes beside itself, even run as an administrator or root.
        { true, true, perUser },
        { true, false, perUser },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("installed ") + (c.installed ? "yes" : "no") + ", writable " +
                      (c.writable ? "yes" : "no"));
        EXPECT_EQ (SettingsFile::chooseLocation (exeFolder, userData, c.installed,
                                                 [&c] (const juce::File&) { return c.writable; }),
                   c.expected);
    }

    // This process: a build, its own folder writable, so the file sits beside the test binary.
    EXPECT_EQ (SettingsFile::location().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}

TEST (SettingsLocation, InstalledByTheMarkerOrASystemFolder)
{
    const ScopedTemporaryFolder temporary;
    EXPECT_FALSE (SettingsFile::isInstalledCopy (temporary.folder)) << "a portable copy";

    temporary.folder.getChildFile (SettingsFile::installedMarkerName).create();
    EXPECT_TRUE (SettingsFile::isInstalledCopy (temporary.folder)) << "the installer's marker";

#if JUCE_LINUX
    EXPECT_TRUE (SettingsFile::isInstalledCopy (juce::File ("/usr/bin")));
    EXPECT_TRUE (SettingsFile::isInstalledCopy (juce::File ("/opt/vemora/bin")));
    EXPECT_FALSE (SettingsFile::isInstalledCopy (juce::File ("/usrlocal/bin")));
#endif
}

#if JUCE_LINUX
// A save that cannot be written (a full disk, a read-only medium) says so in the status line,
// leaves the file as it was, keeps the values and writes them all once it can.
TEST (Persistence, AFailedSaveIsShownKeptAndRetried)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounts a small disk: needs root";

    SurfaceHarness h;
    auto& s = *h.surface;
    h.deliverMessages();
    const ScopedSmallDisk disk (h.temporary.folder);
    ASSERT_TRUE (disk.isMounted());

    const auto saveAfterAChange = [&] (juce::Slider& control, double value)
    {
        SurfaceHarness::turn (control, value);
        h.tick (MainComponent::saveDelayTicks);
    };
    const auto temporaryFiles = [&]
    { return h.temporary.folder.findChildFiles (juce::File::findFiles, false, "Vemora_temp*").size(); };

    saveAfterAChange (*s.getKnobs()[0], 3.0);
    ASSERT_EQ (s.getSaveError(), "");
    ASSERT_EQ (h.stored ("inputGain"), "3.0");

    struct Case
    {
        const char* name;
        std::function<void()> breakIt, mendIt;
        const char* expected;
    };
    const Case cases[] {
        { "disk full", [&] { disk.fill(); }, [&] { disk.free(); }, "Settings not saved: the disk is full" },
        { "read-only", [&] { ASSERT_TRUE (disk.setReadOnly (true)); },
          [&] { ASSERT_TRUE (disk.setReadOnly (false)); }, "Settings not saved: Read-only file system" },
    };

    double gain = 3.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.breakIt();

        saveAfterAChange (*s.getKnobs()[0], ++gain);
        EXPECT_TRUE (s.getSaveError().startsWith (c.expected)) << s.getSaveError();
        EXPECT_EQ (s.getStatusLabel().getText(), s.getSaveError());
        saveAfterAChange (s.getEqSlider (0), -gain);
        EXPECT_TRUE (s.getSaveError().startsWith (c.expected)) << s.getSaveError();

        // The file is as the last good save left it, whole, and no temporary file stays.
        EXPECT_EQ (h.stored ("inputGain").getDoubleValue(), gain - 1.0);
        EXPECT_EQ (temporaryFiles(), 0);

        // Mended: the retry writes every value the controls hold, without a further change.
        c.mendIt();
        h.tick (MainComponent::saveRetryTicks);
        EXPECT_EQ (s.getSaveError(), "");
        EXPECT_EQ (s.getStatusLabel().getText(), h.engine.getStatusText());
        EXPECT_EQ (h.stored ("inputGain").getDoubleValue(), gain);
        EXPECT_EQ (h.stored ("eq0").getDoubleValue(), -gain);
        EXPECT_EQ (temporaryFiles(), 0);
    }
}
#endif

// The temporary files of killed saves go at the next start once they are a minute old; a young
// one may be another copy's save in flight, and nothing else is touched.
TEST (Persistence, LeftoversOfKilledSavesAreRemovedWhenOld)
{
    const ScopedTemporaryFolder temporary;
    const auto settingsFile = temporary.folder.getChildFile (SettingsFile::fileName);
    const auto now = juce::Time::getCurrentTime();

    struct Case
    {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] {
        { "Vemora_temp5f3a9c01.settings", 3600, true },
        { "Vemora_tempffffffff.settings", 61, true },
        { "Vemora_temp1a2b3c2.settings", 120, true },
        { "Vemora_temp5f3a9c02.settings", 30, false },
        { "Vemora_temp5f3a9c03.settings", 0, false },
        { "Vemora_temp.settings", 3600, false },
        { "Vemora_temp_notes.settings", 3600, false },
        { "Vemora_temp5F3A.settings", 3600, false },
        { "Vemora_temp5f3a.settings.bak", 3600, false },
        { "Other_temp5f3a9c01.settings", 3600, false },
        { "Vemora.settings", 3600, false },
        { "Vemora.settings.bad", 3600, false },
    };

    for (const auto& c : cases)
    {
        const auto file = temporary.folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES/>"));
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::seconds (c.ageSeconds)));
    }

    // A folder and a link of our name, however old, stay as well (Windows makes no links here).
    const auto folder = temporary.folder.getChildFile ("Vemora_temp5f3a9c04.settings");
    ASSERT_TRUE (folder.createDirectory());
#if ! JUCE_WINDOWS
    const auto link = temporary.folder.getChildFile ("Vemora_temp5f3a9c05.settings");
    ASSERT_TRUE (temporary.folder.getChildFile ("Vemora.settings").createSymbolicLink (link, true));
#endif

    EXPECT_EQ (SettingsFile::removeLeftovers (settingsFile, now), 3);

    for (const auto& c : cases)
        EXPECT_EQ (temporary.folder.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name;
    EXPECT_TRUE (folder.isDirectory());
#if ! JUCE_WINDOWS
    EXPECT_TRUE (link.isSymbolicLink());
#endif
}

// The silence alarm's three keys: written at first start, and whatever a file holds comes back
// clamped to the range and rounded to the step (a NaN as the first-start value).
TEST (Persistence, SilenceAlarmSettingsAreWrittenAndSanitised)
{
    {
        SurfaceHarness h;
        h.deliverMessages();
        h.tick (MainComponent::saveDelayTicks);
        EXPECT_EQ (h.stored ("silenceThresholdDb").getDoubleValue(), -50.0);
        EXPECT_EQ (h.stored ("silenceSeconds").getDoubleValue(), 10.0);
        EXPECT_EQ (h.stored ("silenceRecoverySeconds").getDoubleValue(), 2.0);
    }

    struct Case
    {
        const char *threshold, *seconds, *recovery;
        std::array<double, 3> expected;
    };
    const Case cases[] {
        { "-30", "42", "0", { -30, 42, 0 } },       { "-200", "0", "-5", { -90, 1, 0 } },
        { "5", "100000", "1e9", { -20, 600, 60 } }, { "nan", "NaN", "nan", { -50, 10, 2 } },
        { "inf", "-inf", "inf", { -20, 1, 60 } },   { "-33.7", "12.4", "2.6", { -34, 12, 3 } },
        { "loud", "", "two", { -20, 1, 0 } }, // not numbers: read as 0, then clamped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.threshold) + " / " + c.seconds + " / " + c.recovery);
        SurfaceHarness h (settingsText ({ { "silenceThresholdDb", c.threshold },
                                          { "silenceSeconds", c.seconds },
                                          { "silenceRecoverySeconds", c.recovery } }));
        const auto& values = h.surface->getAlarmSettings();
        EXPECT_EQ ((std::array<double, 3> { values[0], values[1], values[2] }), c.expected);
    }
}

// The true-peak limiter's two keys: written at first start (off, -1 dBTP), and whatever a file
// holds comes back clamped and rounded as the OUTPUT page's controls would hold it; the chain
// gets the same values.
TEST (Persistence, TruePeakSettingsAreWrittenAndSanitised)
{
    {
        SurfaceHarness h;
        h.deliverMessages();
        h.tick (MainComponent::saveDelayTicks);
        EXPECT_EQ (h.stored ("truePeakEnabled").getDoubleValue(), 0.0);
        EXPECT_EQ (h.stored ("truePeakCeiling").getDoubleValue(), -1.0);
        EXPECT_FALSE (h.chain.isTruePeakEnabled());
        EXPECT_EQ (h.chain.getTruePeakCeiling(), -1.0f);
    }

    struct Case
    {
        const char *enabled, *ceiling;
        double expectedEnabled, expectedCeiling;
    };
    const Case cases[] {
        { "1", "-1.5", 1, -1.5 }, { "0", "-3", 0, -3 },        { "7", "-10", 1, -3 },
        { "-1", "2", 0, 0 },      { "0.4", "-0.26", 0, -0.3 }, { "0.6", "-2.04", 1, -2 },
        { "nan", "NaN", 0, -1 },  { "inf", "-inf", 1, -3 },    { "yes", "loud", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enabled) + " / " + c.ceiling);
        SurfaceHarness h (
            settingsText ({ { "truePeakEnabled", c.enabled }, { "truePeakCeiling", c.ceiling } }));
        const auto& values = h.surface->getOutputSettings();
        EXPECT_EQ (values[parameters::truePeakEnabled], c.expectedEnabled);
        EXPECT_NEAR (values[parameters::truePeakCeiling], c.expectedCeiling, 1.0e-9);
        EXPECT_EQ (h.chain.isTruePeakEnabled(), c.expectedEnabled == 1.0);
        EXPECT_NEAR (h.chain.getTruePeakCeiling(), c.expectedCeiling, 1.0e-6);
    }
}
