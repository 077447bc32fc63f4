// Starts the application's main window on generated hostile settings files: it must start
// every time, keep every control in range, read no other file, set aside what it could not
// read and write a valid file on the way out.
//
// The number of generated files is VEMORA_FUZZ_CASES (default 150); the seed is
// VEMORA_FUZZ_SEED (default 1), so a failing case can be repeated on its own.

#include "application/App.h"
#include "helpers/ScopedSettingsFile.h"
#include "surface/MainComponent.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
const char* const numberKeys[] {
    "inputGain", "expThreshold", "expRatio", "compThreshold", "compRatio",
    "agcTarget", "limCeiling",   "eq0",      "eq1",           "eq2",
    "eq3",       "eq4",          "eq5",      "eq6",           "eq7",
    "eq8",       "eq9",          "preset",   "flex0",         "flex1",
    "flex2",     "flex3",        "flex4",    "flex5",         "meterSensitivity"
};
const char* const flagKeys[] { "bypass", "layoutLocked" };

const char* const hostileNumbers[] {
    "abc",        "NaN",   "nan", "-nan", "inf",      "-inf",       "Infinity",    "1e308",
    "-1e308",     "1e309", "-0",  "-0.0", "4.9e-324", "2147483648", "-2147483649", "99999999999999999999999",
    "0x7fffffff", "",      " 3 ", "1,5",  "12abc",    "--1",        "+-3",         "\xc3\xa9"
};

const char* const hostileBounds[] { "a,b,c,d",
                                    "1e9 1e9 1e9 1e9",
                                    "2147483647 2147483647 2147483647 2147483647",
                                    "-2147483648 -2147483648 100 100",
                                    "0 0 0 0",
                                    "10 10 -500 -500",
                                    ",,,",
                                    "100 100 99999 99999",
                                    "nan nan nan nan" };

/** A marker that lives only in a file the settings file points at: it must never be read. */
constexpr const char* secretMarker = "VEMORA-SECRET-4711";

juce::String escaped (const juce::String& text)
{
    // Built as std::string: juce::String's replace and append copy the whole text each time.
    std::string out;
    for (const auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        switch (*c)
        {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += *c;
        }
    }
    return juce::String::fromUTF8 (out.data(), static_cast<int> (out.size()));
}

juce::String value (const juce::String& key, const juce::String& val)
{
    return "  <VALUE name=\"" + escaped (key) + "\" val=\"" + escaped (val) + "\"/>\n";
}

juce::String document (const juce::String& body, const juce::String& prologue = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prologue + "<PROPERTIES>\n" + body +
           "</PROPERTIES>\n";
}

juce::String validBody()
{
    juce::String body;
    for (const auto* key : numberKeys)
        body << value (key, "1.5");
    body << value ("bypass", "0") << value ("layoutLocked", "1") << value ("windowState", "50 60 1200 300");
    body << "  <VALUE name=\"audioState\">\n    <DEVICESETUP deviceType=\"JACK\" "
            "audioOutputDeviceName=\"system\""
            " audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"480\"/>\n"
            "  </VALUE>\n";
    return body;
}

juce::String billionLaughs (int levels)
{
    juce::String entities ("<!ENTITY lol0 \"lol\">\n");
    for (int i = 1; i <= levels; ++i)
    {
        entities << "<!ENTITY lol" << i << " \"";
        for (int j = 0; j < 10; ++j)
            entities << "&lol" << (i - 1) << ";";
        entities << "\">\n";
    }
    return "<!DOCTYPE PROPERTIES [\n" + entities + "]>\n";
}

juce::String nested (const std::string& tag, int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<" + tag + ">";
        close += "</" + tag + ">";
    }
    return juce::String (open + close);
}

/** `depth` opening tags "<a>", never closed. */
juce::String opened (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return juce::String (text);
}

/** How many kinds of file `generate` makes, in turn. */
constexpr int caseKinds = 15;

struct Case
{
    juce::String what;
    juce::MemoryBlock bytes;
    /** True when the whole file is unreadable, so that it must be found as ".bad" afterwards. */
    bool unreadable = false;
};

Case textCase (const juce::String& what, const juce::String& text, bool unreadable)
{
    Case c { what, {}, unreadable };
    c.bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return c;
}

Case generate (juce::Random& random, int index, const juce::File& secretFile)
{
    const auto pick = [&random] (const auto& list)
    { return juce::String (list[random.nextInt (static_cast<int> (std::size (list)))]); };

    switch (index % caseKinds)
    {
        case 0:
            return textCase ("empty file", random.nextBool() ? juce::String() : juce::String (" \n\t\n"),
                             false);

        case 1:
        {
            const auto full = document (validBody());
            // A cut that leaves only closing tags unfinished (inside the last VALUE's or the
            // document's) still reads, values and all: JUCE's parser lets that pass, and what
            // the file holds is kept. Any other cut makes a file that must be set aside.
            const auto cut = random.nextInt (full.length() - 1);
            const auto text = full.substring (0, cut);
            return textCase ("truncated", text, juce::parseXML (text) == nullptr);
        }

        case 2:
        {
            Case c { "binary junk", {}, true };
            c.bytes.setSize (static_cast<size_t> (1 + random.nextInt (4096)));
            random.fillBitsRandomly (c.bytes.getData(), c.bytes.getSize());
            // Sometimes behind the magic numbers of JUCE's binary and compressed formats.
            if (random.nextBool())
                std::memcpy (c.bytes.getData(), random.nextBool() ? "PORP" : "PRPC", 4);
            else
                static_cast<char*> (c.bytes.getData())[0] = 'X';
            return c;
        }

        case 3:
        {
            auto text = document (validBody());
            for (const auto* key : numberKeys)
                if (random.nextInt (3) == 0)
                    text = text.replace (value (key, "1.5"), value (key, pick (hostileNumbers)));
            for (const auto* key : flagKeys)
                if (random.nextBool())
                    text = text.replace (value (key, juce::String (key) == "bypass" ? "0" : "1"),
                                         value (key, pick (hostileNumbers)));
            if (random.nextBool())
                text = text.replace ("50 60 1200 300", pick (hostileBounds));
            return textCase ("hostile numbers", text, false);
        }

        case 4:
        {
            const char* const states[] {
                "<VALUE name=\"audioState\"><NOTDEVICESETUP/></VALUE>",
                "<VALUE name=\"audioState\" val=\"not xml at all\"/>",
                "<VALUE name=\"audioState\"><DEVICESETUP deviceType=\"&#1;&#2;\" audioDeviceRate=\"nan\""
                " audioDeviceBufferSize=\"-2147483648\" "
                "audioDeviceInChans=\"1111111111111111111111111111111111\""
                " audioDeviceOutChans=\"xyz\"/></VALUE>",
                "<VALUE name=\"audioState\"><DEVICESETUP deviceType=\"JACK\" audioDeviceRate=\"1e308\""
                " audioDeviceBufferSize=\"2147483647\"/></VALUE>",
                "<VALUE name=\"audioState\"><DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:99\""
                " audioDeviceRate=\"-48000\" audioDeviceBufferSize=\"0\"/></VALUE>",
                "<VALUE name=\"audioState\"><DEVICESETUP><MIDIINPUT "
                "name=\"x\"/><DEVICESETUP/></DEVICESETUP></VALUE>",
            };
            return textCase ("odd audioState", document (pick (states) + "\n"), false);
        }

        case 5:
        {
            juce::String body;
            for (const auto* key : numberKeys)
                body << value (key, "2.0") << value (key, pick (hostileNumbers)) << value (key, "-3.0");
            return textCase ("duplicate keys", document (body), false);
        }

        case 6:
            return textCase (
                "billion laughs",
                document ("  <VALUE name=\"inputGain\" val=\"&lol" + juce::String (9) + ";\"/>\n",
                          billionLaughs (9)),
                true);

        case 7:
        {
            const auto path = secretFile.getFullPathName();
            const juce::String variants[] {
                "<!DOCTYPE PROPERTIES SYSTEM \"" + path + "\">\n",
                "<!DOCTYPE PROPERTIES [<!ENTITY % ext SYSTEM \"" + path + "\"> %ext;]>\n",
                "<!DOCTYPE PROPERTIES SYSTEM \"" + secretFile.getFileName() + "\">\n",
            };
            return textCase ("external entity",
                             document ("  <VALUE name=\"inputGain\" val=\"&secret;\"/>\n", pick (variants)),
                             true);
        }

        case 8:
            return textCase ("deeply nested", document (nested ("a", 20000 + random.nextInt (200000))), true);

        case 9:
        {
            // Hostile XML inside a value: parsed when the value is read as XML and when saved.
            const juce::String inner[] { billionLaughs (9) + "<DEVICESETUP a=\"&lol9;\"/>",
                                         nested ("DEVICESETUP", 5000),
                                         "<!DOCTYPE x SYSTEM \"" + secretFile.getFullPathName() +
                                             "\"><x>&y;</x>" };
            const auto key = random.nextBool() ? juce::String ("audioState") : juce::String ("someOtherTool");
            return textCase ("hostile XML in a value", document (validBody() + value (key, pick (inner))),
                             false);
        }

        case 10:
        {
            auto text = document (validBody());
            for (int flips = 1 + random.nextInt (8); --flips >= 0;)
            {
                const auto at = random.nextInt (text.length());
                text = text.substring (0, at) +
                       juce::String::charToString (static_cast<juce::juce_wchar> (1 + random.nextInt (126))) +
                       text.substring (at + 1);
            }
            // Mutated files may or may not still read; either way nothing may break.
            return textCase ("mutated", text, false);
        }

        case 11:
            return textCase ("not a properties document",
                             "<?xml version=\"1.0\"?>\n<SETTINGS><VALUE/></SETTINGS>", true);

        case 12:
        {
            // Once per run is enough for a large file: it takes time to write.
            if (index >= caseKinds)
                return textCase (
                    "huge value",
                    document (value ("someOtherTool", juce::String::repeatedString ("x", 200000))), false);

            Case c { "20 MB file", {}, true };
            const std::string body (validBody().toRawUTF8());
            std::string text ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n");
            while (text.size() < 20 * 1024 * 1024)
                text += body;
            text += "</PROPERTIES>\n";
            c.bytes.append (text.data(), text.size());
            return c;
        }

        case 13:
        {
            // Constructs the parser skips, with quotes that a reader honouring them would read
            // on through, then a nesting deep enough to overflow the parser's stack, which the
            // parser reaches all the same (or text after an instruction, on which it loops for
            // ever). The ones in the first list also work before the document element.
            const char* const anywhere[] { "<?x \"?>",
                                           "<?x '?>",
                                           "<?"
                                           "?>",
                                           "<?xml \"?>",
                                           "<!-- \" -->",
                                           "<!-- ' -->" };
            const char* const inContent[] {
                "<![CDATA[ \" ]]>", "<![CDATA[ <b c='x]]>", "<b></b \">", "<b></b'>", "&</;", "&<?x \"?>;",
                "<?x?>text"
            };
            const auto beforeTheDocument = random.nextBool();
            const auto trick = beforeTheDocument || random.nextBool() ? pick (anywhere) : pick (inContent);

            if (beforeTheDocument)
                return textCase ("trick before the document, then nesting",
                                 document (opened (60000 + random.nextInt (19000)), trick), true);

            const auto place = random.nextInt (3);

            if (place == 0)
                return textCase ("trick then nesting",
                                 document (trick + opened (60000 + random.nextInt (19000))), true);

            if (place == 1)
                return textCase ("trick then nesting in audioState",
                                 document ("<VALUE name=\"audioState\"><DEVICESETUP>" + trick +
                                           opened (60000 + random.nextInt (19000))),
                                 true);

            // Safe as a file; parsed when the value is read as XML.
            return textCase ("trick then nesting in audioState's text",
                             document (value ("audioState", "<DEVICESETUP>" + trick +
                                                                opened (20000 + random.nextInt (5000)))),
                             false);
        }

        default:
            return textCase ("comment and CDATA", document ("<!-- <<<< --><![CDATA[<a><b>]]>" + validBody()),
                             false);
    }
}

/** The slider's value is a finite number in its range, on its 0.1 grid. */
void expectInRange (juce::Slider& slider, const juce::String& name)
{
    const auto v = slider.getValue();
    ASSERT_TRUE (std::isfinite (v)) << name;
    EXPECT_GE (v, slider.getMinimum()) << name;
    EXPECT_LE (v, slider.getMaximum()) << name;
    EXPECT_NEAR (v * 10.0, std::round (v * 10.0), 1.0e-6) << name << " off its step: " << v;
}

/** The application runs with JUCE's X error handler, which ignores errors; a test binary is not a
    JUCE application and would get Xlib's, which ends the process. Ignore them here as well. */
int ignoreXError (Display*, XErrorEvent* event)
{
    juce::ignoreUnused (event);
    return 0;
}

long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int fuzzCases()
{
    const auto* const text = std::getenv ("VEMORA_FUZZ_CASES");
    return text != nullptr ? std::max (1, std::atoi (text)) : 150;
}

juce::int64 fuzzSeed()
{
    const auto* const text = std::getenv ("VEMORA_FUZZ_SEED");
    return text != nullptr ? std::atoll (text) : 1;
}
} // namespace

TEST (HostileSettings, StartsEveryTimeAndWritesAValidFile)
{
    const ScopedSettingsFile keepOriginal ({});
    const auto file = SettingsFile::location();
    const auto aside = file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);
    const juce::TemporaryFile secret;
    secret.getFile().replaceWithText (secretMarker);
    const auto secretCopy = file.getSiblingFile (secret.getFile().getFileName());
    secretCopy.replaceWithText (secretMarker);

    XSetErrorHandler (ignoreXError);
    juce::Random random (fuzzSeed());
    const auto residentAtStart = peakResidentKb();
    double slowestSeconds = 0.0;

    for (int index = 0; index < fuzzCases(); ++index)
    {
        const auto c = generate (random, index, secret.getFile());
        SCOPED_TRACE ("case " + juce::String (index) + ": " + c.what);

        aside.deleteFile();
        {
            // Not File::replaceWithData, which deletes the file rather than leave it empty.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            if (! c.bytes.isEmpty())
                out.write (c.bytes.getData(), c.bytes.getSize());
        }

        const auto started = std::chrono::steady_clock::now();
        {
            // As the application starts: the store, the engine, the window, then the audio.
            SettingsStore settings (file);
            AudioEngine engine;
            App::W window (engine, settings);
            App::startAudio (engine, settings);
            auto* surface = &window.getSurface();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            for (auto* knob : surface->getKnobs())
                expectInRange (*knob, knob->getName());
            for (int band = 0; band < MainComponent::numBands; ++band)
                expectInRange (surface->getEqSlider (band), "eq" + juce::String (band));

            const auto p = surface->activeChain().getParameters();
            for (const auto x : { p.inputGainDb, p.expThresholdDb, p.expRatio, p.compThresholdDb, p.compRatio,
                                  p.agcTargetDb, p.limCeilingDb })
                EXPECT_TRUE (std::isfinite (x));
            EXPECT_TRUE (std::isfinite (surface->getMeterSensitivity()));
            EXPECT_TRUE (engine.getStatusText().isNotEmpty());
            surface->repaint();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        slowestSeconds = std::max (slowestSeconds, took.count());
        std::cout << "[ case " << index << " ] " << c.what << ", " << took.count() << " s" << std::endl;
        // A hang guard, not a speed target: an entity or nesting blow-up takes minutes.
        EXPECT_LT (took.count(), 20.0);

        // The file written on the way out is a plain properties file of ours.
        const auto written = file.loadFileAsString();
        const auto xml = juce::parseXML (written);
        ASSERT_NE (xml, nullptr) << written.substring (0, 300);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        EXPECT_TRUE (SettingsFile::whyUnsafeXml (written).isEmpty());
        EXPECT_FALSE (written.contains (secretMarker));
        const auto reread = SettingsFile::openAt (file);
        for (const auto* key : { "inputGain", "compRatio", "eq9", "windowState" })
            EXPECT_TRUE (reread->containsKey (key)) << key;

        if (c.unreadable)
        {
            ASSERT_TRUE (aside.existsAsFile())
                << "unreadable file not set aside; it ended: " << c.bytes.toString().getLastCharacters (60);
            juce::MemoryBlock kept;
            aside.loadFileAsData (kept);
            EXPECT_TRUE (kept == c.bytes) << "the unreadable file is kept as it was";
        }
    }

    aside.deleteFile();
    secretCopy.deleteFile();

    // Entity expansion or a deep parse would show here as hundreds of megabytes. (Not under
    // AddressSanitizer, whose quarantine holds freed memory back on purpose.)
#if ! defined(__SANITIZE_ADDRESS__)
    EXPECT_LT (peakResidentKb() - residentAtStart, 300 * 1024);
#else
    juce::ignoreUnused (residentAtStart);
#endif
    std::cout << "[ fuzz     ] " << fuzzCases() << " files, seed " << fuzzSeed() << ", slowest start "
              << slowestSeconds << " s, peak resident " << peakResidentKb() / 1024 << " MB\n";
}

// Stored bounds are used as they are only where the window lies whole on a present display;
// otherwise it is centred on the main display, at its stored size where that fits.
TEST (HostileSettings, WindowBoundsOffTheDisplaysComeBackOnTheMainOne)
{
    // A 1400 x 900 main display with a 30-px panel at the top, and a second one to its left.
    const juce::Rectangle<int> main (0, 30, 1400, 870), left (-1280, 0, 1280, 1024);
    const juce::Array<juce::Rectangle<int>> areas { main, left };
    const juce::Point<int> minimum (128, 128);

    struct Case
    {
        const char* what;
        const char* stored;
        juce::Rectangle<int> placed;
    };
    const Case cases[] {
        { "whole on the main display: kept exactly", "50 60 1200 300", { 50, 60, 1200, 300 } },
        { "whole on the second display: kept exactly", "-1200 100 1000 250", { -1200, 100, 1000, 250 } },
        { "off to the right (a monitor since removed)", "1950 100 1200 300", { 100, 315, 1200, 300 } },
        { "mostly off to the right", "1301 100 1200 300", { 100, 315, 1200, 300 } },
        { "across two displays", "-500 100 1200 300", { 100, 315, 1200, 300 } },
        { "at a far negative x", "-5000 -5000 800 200", { 300, 365, 800, 200 } },
        { "below the screen", "100 880 1200 300", { 100, 315, 1200, 300 } },
        { "under the panel", "100 0 1200 300", { 100, 315, 1200, 300 } },
        { "larger than the screen (stored at another scaling)", "691 0 2249 400", { 0, 265, 1400, 400 } },
        { "larger both ways", "0 0 3000 2000", { 0, 30, 1400, 870 } },
        { "not numbers", "a,b,c,d", { 200, 340, 1000, 250 } },
        { "the largest numbers", "2147483647 2147483647 2147483647 2147483647", { 0, 30, 1400, 870 } },
        { "below the minimum size", "10 10 100 100", { 200, 340, 1000, 250 } },
        { "a negative size", "10 10 -500 -500", { 200, 340, 1000, 250 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (App::W::placeOnScreen (juce::Rectangle<int>::fromString (c.stored), areas, main, minimum),
                   c.placed);
    }

    // A display smaller than the minimum: the minimum all the same.
    const juce::Rectangle<int> tiny (0, 0, 100, 100);
    EXPECT_EQ (App::W::placeOnScreen ({ 0, 0, 5000, 5000 }, { tiny }, tiny, minimum).getWidth(), 128);
}
