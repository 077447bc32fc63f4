// The settings file's guards: what JUCE's XML parser may be given, a file that cannot be read,
// and whether a folder can be written.

#include "helpers/SurfaceHarness.h"
#include "settings/XmlDepthGauge.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace
{
const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

std::string repeated (const std::string& unit, int count)
{
    std::string text;
    text.reserve (unit.size() * static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

juce::String fromStd (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

/** `text` with the five XML markup characters escaped, as in an attribute value. */
juce::String escaped (const juce::String& text)
{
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
            case '\'':
                out += "&apos;";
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
    return fromStd (out);
}

/** What JUCE's parser does with a deep nesting after a trick. */
enum class Outcome
{
    reaches, // parses on into the nesting, one call deeper per level, and overflows its stack
    hides,   // never gets there: the trick swallows the rest, or ends the element or the parse
    hangs,   // goes round one loop for ever before it gets there
};

#if JUCE_LINUX
/** What JUCE's parser does with `text`, run on a 256 KB stack in a child process of its own (a
    deep recursion overflows it) that is stopped after a few seconds (a parse of these few
    hundred kilobytes takes milliseconds). */
Outcome realParserOnASmallStack (const juce::String& text)
{
    const auto pid = fork();

    if (pid == 0)
    {
        alarm (2);
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, 256 * 1024);
        pthread_t thread;
        const auto parse = [] (void* argument) -> void*
        {
            juce::parseXML (*static_cast<const juce::String*> (argument));
            return nullptr;
        };

        if (pthread_create (&thread, &attributes, parse, const_cast<juce::String*> (&text)) != 0)
            _exit (2);

        pthread_join (thread, nullptr);
        _exit (0);
    }

    int status = 0;
    waitpid (pid, &status, 0);

    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return Outcome::hides;

    return WIFSIGNALED (status) && WTERMSIG (status) == SIGALRM ? Outcome::hangs : Outcome::reaches;
}
#endif

/** Constructs the parser skips, each placed before a deep nesting, and what the parser then
    does before the document element, inside it, and inside an element within it. Worked out
    from juce_XmlDocument.cpp; on Linux the real parser confirms each. */
struct Trick
{
    const char* name;
    const char* text;
    Outcome inPrologue, inDocument, inNested;
};

constexpr auto reaches = Outcome::reaches;
constexpr auto hides = Outcome::hides;
constexpr auto hangs = Outcome::hangs;

const Trick tricks[] {
    { "nothing", "", reaches, reaches, reaches },
    // Processing instructions end at the first "?>", quotes or not; inside an element, text
    // right after one sends the parser round for ever.
    { "instruction with a double quote", "<?x \"?>", reaches, reaches, reaches },
    { "instruction with a single quote", "<?x '?>", reaches, reaches, reaches },
    { "instruction ending inside quotes", "<?x a=\"?>\"", hides, hangs, hangs },
    { "instruction with '>' in quotes", "<?x a=\">\" ?>", reaches, reaches, reaches },
    { "empty instruction",
      "<?"
      "?>",
      reaches, reaches, reaches },
    { "second declaration", "<?xml version='1.0' \"?>", reaches, reaches, reaches },
    { "instruction never ended", "<?x \"", hides, hides, hides },
    // Comments end at the first "-->".
    { "comment with a double quote", "<!-- \" -->", reaches, reaches, reaches },
    { "comment with a single quote", "<!-- ' -->", reaches, reaches, reaches },
    { "comment ending inside quotes", "<!-- \"-->\"", hides, reaches, reaches },
    { "comment with '--' and '>'", "<!-- -- > <a> -->", reaches, reaches, reaches },
    { "comment never ended", "<!-- \"", hides, hides, hides },
    { "half a comment opener", "<!-", hides, hides, reaches },
    // CDATA ends at the first "]]>" and is only read inside an element.
    { "CDATA with a double quote", "<![CDATA[ \" ]]>", hides, reaches, reaches },
    { "CDATA with markup and quotes", "<![CDATA[ <b c=\"]]>", hides, reaches, reaches },
    { "CDATA with ']]' and '>'", "<![CDATA[ ]] > ]]>", hides, reaches, reaches },
    { "CDATA never ended", "<![CDATA[ ' ", hides, hides, hides },
    // A DOCTYPE is read before the document element only, counting '<' and '>' without quotes.
    // Inside an element, "<!" that opens no comment or CDATA is a tag without a name: the
    // element ends, and in an element within another the parent reads on after the '<'.
    { "DOCTYPE with an internal subset", "<!DOCTYPE PROPERTIES [ <!ELEMENT a ANY> ]>", reaches, hides,
      reaches },
    { "DOCTYPE with quotes in its subset", "<!DOCTYPE x [ <!ATTLIST a b CDATA \">\"> ]>", hides, hides,
      reaches },
    { "DOCTYPE never ended", "<!DOCTYPE x [ \"", hides, hides, reaches },
    // Close tags end at the first '>', quotes or not.
    { "sibling closed with a quote", "<b></b \">", hides, reaches, reaches },
    { "sibling closed with a single quote", "<b></b'>", hides, reaches, reaches },
    // Quoted attribute values are read as quoted.
    { "attribute value never ended", "<b c=\"", hides, hides, hides },
    { "attribute with '>' in quotes", "<b c=\">\"/>", hides, reaches, reaches },
    // An unknown entity's name is read as markup: "&</;" is a close tag only to other readers.
    { "entity named like a close tag", "&</;", hides, reaches, reaches },
    { "entity named like an instruction", "&<?x \"?>;", hides, reaches, reaches },
};

/** Where a trick and the nesting after it sit in a settings file. */
enum class Place
{
    prologue,          // before <PROPERTIES>
    content,           // inside <PROPERTIES>
    audioStateElement, // inside the audioState value, kept as an element
    audioStateText,    // inside the audioState value, kept as an attribute's text (its
                       // document element is the value's own)
};

constexpr int deepNesting = 80000;        // 240 KB of "<a>", under the size limit
constexpr int deepNestingEscaped = 25000; // "&lt;a&gt;" takes 9 bytes

/** A settings file holding the trick and a deep nesting at `place`; for `audioStateText` also
    the value's text itself, as getXmlValue parses it. */
std::pair<juce::String, juce::String> hostileFile (const Trick& trick, Place place)
{
    const auto nest = [] (int depth) { return fromStd (repeated ("<a>", depth)); };

    switch (place)
    {
        case Place::prologue:
            return { header + trick.text + "<PROPERTIES>" + nest (deepNesting), {} };
        case Place::content:
            return { header + "<PROPERTIES>" + trick.text + nest (deepNesting), {} };
        case Place::audioStateElement:
            return { header + "<PROPERTIES><VALUE name=\"audioState\"><DEVICESETUP>" + trick.text +
                         nest (deepNesting),
                     {} };
        case Place::audioStateText:
        {
            const auto value = "<DEVICESETUP>" + juce::String (trick.text) + nest (deepNestingEscaped);
            return { header + "<PROPERTIES><VALUE name=\"audioState\" val=\"" + escaped (value) +
                         "\"/></PROPERTIES>\n",
                     value };
        }
    }

    return {};
}
} // namespace

// Every construct the parser skips, with quotes inside and left open, then a nesting 80 000
// deep: wherever the parser reaches the nesting, the file (or the value) is not handed to it.
TEST (SettingsGuard, TricksAroundSkippedConstructsDoNotHideDeepNesting)
{
    const ScopedTemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
    const auto aside = file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);
    int reached = 0;

    for (const auto& trick : tricks)
    {
        for (const auto place :
             { Place::prologue, Place::content, Place::audioStateElement, Place::audioStateText })
        {
            SCOPED_TRACE (juce::String (trick.name) + ", place " + juce::String (static_cast<int> (place)));
            const auto [text, value] = hostileFile (trick, place);
            ASSERT_LE (text.getNumBytesAsUTF8(), static_cast<size_t> (SettingsFile::maxFileBytes));

            // What the parser would be handed: the file, or the value.
            const auto& parsed = place == Place::audioStateText ? value : text;
            const auto outcome = place == Place::prologue            ? trick.inPrologue
                                 : place == Place::audioStateElement ? trick.inNested
                                                                     : trick.inDocument;
            const auto refused = SettingsFile::whyUnsafeXml (parsed);
            reached += outcome == reaches ? 1 : 0;

            if (outcome != hides)
            {
                EXPECT_TRUE (refused.isNotEmpty()) << "the parser does not come through";
            }

#if JUCE_LINUX
            // The parser itself: it does what the table says, and comes through whatever the
            // guard lets through.
            const auto real = realParserOnASmallStack (parsed);
            EXPECT_EQ (real, outcome) << "the table is wrong about this trick";
            if (refused.isEmpty())
            {
                EXPECT_EQ (real, hides) << "let through, and the parser does not come through";
            }
#endif

            // The whole way in: the file is set aside, or the value left out (getXmlValue
            // would parse it).
            aside.deleteFile();
            ASSERT_TRUE (file.replaceWithText (text));
            const auto values = SettingsFile::openAt (file);

            if (place == Place::audioStateText)
            {
                EXPECT_EQ (values->containsKey ("audioState"), refused.isEmpty());
                values->getXmlValue ("audioState");
            }
            else if (outcome != hides)
            {
                EXPECT_TRUE (aside.existsAsFile()) << "not set aside";
            }
        }
    }

    EXPECT_GT (reached, 40) << "most cases reach the nesting";
}

// Nesting the parser reaches only through text it reads differently from any tag counter, and
// other ways to hurt it: a loop without end, reading past the text's end, searching the text
// again at every '&'.
TEST (SettingsGuard, OtherWaysIntoTheParserAreRefused)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* why; // empty: accepted
    };
    const auto properties = header + "<PROPERTIES>";
    const Case cases[] {
        { "Vemora's own nesting",
          properties + "<VALUE name=\"audioState\"><DEVICESETUP><X/></DEVICESETUP></VALUE></PROPERTIES>",
          "" },
        { "32 levels", properties + fromStd (repeated ("<a>", 31) + repeated ("</a>", 31)) + "</PROPERTIES>",
          "" },
        { "33 levels", properties + fromStd (repeated ("<a>", 32) + repeated ("</a>", 32)) + "</PROPERTIES>",
          "nested too deeply" },
        { "a gap after '<'", properties + fromStd (repeated ("< a>", 40)), "nested too deeply" },
        { "an instruction in the gap", properties + fromStd (repeated ("<<?x \"?>a>", 40)),
          "nested too deeply" },
        { "close tags hidden in entity names", properties + fromStd (repeated ("<a>&</a>;", 40)),
          "nested too deeply" },
        { "markup in one entity name", properties + "&" + fromStd (repeated ("<a>", 40)) + ";",
          "nested too deeply" },
        { "'/ >' does not close", properties + fromStd (repeated ("<a/ >", 40)) + "</PROPERTIES>", "" },
        { "text after an instruction", properties + "<?x?>b</PROPERTIES>", "makes the parser loop for ever" },
        { "... after white space", properties + " <?x?> b</PROPERTIES>", "makes the parser loop for ever" },
        { "... in a reference read as markup", properties + "&<b><?x?>c;</PROPERTIES>",
          "makes the parser loop for ever" },
        { "an element after an instruction", properties + "<?x?><b/></PROPERTIES>", "" },
        { "text after a comment", properties + "<!--x-->b</PROPERTIES>", "" },
        { "a character reference at the end", properties + "&#x", "ends inside a character reference" },
        { "... in an attribute", header + "<PROPERTIES a=\"&#x", "ends inside a character reference" },
        { "'&' without ';' throughout", properties + fromStd (repeated ("&", 100000)), "too slow to parse" },
        { "a DOCTYPE", header + "<!DOCTYPE PROPERTIES><PROPERTIES/>", "declares a DOCTYPE or entities" },
        { "a DOCTYPE in lower case", header + "<!doctype PROPERTIES><PROPERTIES/>",
          "declares a DOCTYPE or entities" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SettingsFile::whyUnsafeXml (c.text), c.why);
    }
}

namespace
{
/** How deep the element tree goes: each element one level below its parent, text not counted. */
int treeDepth (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, treeDepth (*child));
    return 1 + deepest;
}
} // namespace

// The gauge against the parser itself on random texts of the pieces the parser treats apart,
// shallow enough to parse: wherever the parser gives a tree back, the gauge found it at least
// as deep, and exactly as deep when no '&' could have made the parser forget an error (every
// call then made an element of the tree). Texts the gauge finds endless or over-reading are
// not handed to the parser.
TEST (SettingsGuard, TheGaugeMeasuresWhatTheParserBuilds)
{
    const char* const pieces[] { "<a>",  "</a>",  "<b c=\"", "\"",        "'",         "<?x ",
                                 "?>",   "<!--",  "-->",     "<![CDATA[", "]]>",       "&",
                                 ";",    "&amp;", "&#x41;",  "&#65;",     "<",         ">",
                                 "/>",   " ",     "t",       "=",         "<!",        "\r\n",
                                 "&<a>", "</",    "<a/>",    "< a>",      "<d e='1'>", "<?xml ?>" };
    juce::Random random (7);
    int compared = 0, exact = 0;

    for (int i = 0; i < 100000; ++i)
    {
        juce::String text ("<r>");
        for (int n = random.nextInt (40); --n >= 0;)
            text << pieces[random.nextInt (static_cast<int> (std::size (pieces)))];
        if (random.nextBool())
            text << "</r>";

        const auto reading = XmlDepthGauge::measure (text, 1000);

        if (reading.endless || reading.readsPastTheEnd)
            continue;

        if (const auto tree = juce::parseXML (text))
        {
            SCOPED_TRACE (text);
            ++compared;
            EXPECT_GE (reading.depth, treeDepth (*tree));

            if (! text.containsChar ('&'))
            {
                ++exact;
                EXPECT_EQ (reading.depth, treeDepth (*tree));
            }
        }
    }

    std::cout << "[ gauge    ] " << compared << " trees compared, " << exact << " of them exactly\n";
    EXPECT_GT (exact, 2000);
}

#if JUCE_LINUX
namespace
{
/** Takes the file-system identity of another user (nobody) while it lives, when run as root. */
class ScopedOtherUser final
{
public:
    ScopedOtherUser()
    {
        if (geteuid() == 0)
            switched = setegid (otherId) == 0 && seteuid (otherId) == 0;
    }

    ~ScopedOtherUser()
    {
        if (switched)
        {
            [[maybe_unused]] const auto user = seteuid (0);
            [[maybe_unused]] const auto group = setegid (0);
        }
    }

    ScopedOtherUser (const ScopedOtherUser&) = delete;
    ScopedOtherUser& operator= (const ScopedOtherUser&) = delete;

    static constexpr uid_t otherId = 65534;

private:
    bool switched = false;
};

/** A settings file that its reader cannot read, in a folder every user may write: owned by root
    with mode 0600 when run as root (the test reads it as nobody), mode 0000 otherwise. */
struct UnreadableFile
{
    UnreadableFile()
    {
        chmod (temporary.folder.getFullPathName().toRawUTF8(), 0777);
        file.replaceWithText (text);
        written = file.loadFileAsString();
        chmod (file.getFullPathName().toRawUTF8(), geteuid() == 0 ? 0600 : 0000);
    }

    ~UnreadableFile() { chmod (file.getFullPathName().toRawUTF8(), 0600); }

    /** Replaces the file with a readable copy of the same text, as a lock that passes. */
    void makeReadable() const
    {
        const auto readable = temporary.folder.getChildFile ("readable");
        readable.replaceWithText (text);
        chmod (readable.getFullPathName().toRawUTF8(), 0666);
        readable.moveFileTo (file);
    }

    ScopedTemporaryFolder temporary;
    juce::File file = temporary.folder.getChildFile (SettingsFile::fileName);
    juce::String text = settingsText ({ { "inputGain", "7.0" }, { "someOtherTool", "kept" } });
    /** The file's text as written (with JUCE's line endings). */
    juce::String written;
};

std::vector<juce::String> filesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.push_back (entry.getFile().getFileName());
    return names;
}
} // namespace

// A file that cannot be read is never removed or written over: the run goes on with the
// first-start values, says so in the status line and saves nothing.
TEST (SettingsUnreadable, TheFileIsKeptAndTheRunSavesNothing)
{
    const UnreadableFile unreadable;
    const auto& file = unreadable.file;
    struct stat before
    {
    };
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &before), 0);

    int pauses = 0;
    SettingsStore store (file, [&pauses] { ++pauses; });
    ProcessingChain chain;
    AudioEngine engine;
    {
        const ScopedOtherUser other;
        MainComponent surface (chain, engine, store);
        surface.stopTimer();

        EXPECT_EQ (pauses, SettingsStore::readAttempts - 1) << "tried again before giving up";
        EXPECT_TRUE (store.getWhyNotReadable().startsWith ("Permission denied")) << store.getWhyNotReadable();
        EXPECT_EQ (surface.getKnobs()[0]->getValue(), 0.0) << "the first-start input gain";
        EXPECT_FALSE (store.open()->containsKey ("inputGain"));
        EXPECT_EQ (pauses, SettingsStore::readAttempts - 1) << "tried again only at the start";

        surface.timerCallback();
        EXPECT_EQ (surface.getStatusLabel().getText(),
                   "Settings not readable: Permission denied (" + file.getFullPathName() + ")");

        // Whatever else the line has to say comes first; the unreadable file is still said.
        surface.showNotice ("No tray: minimised");
        surface.timerCallback();
        EXPECT_EQ (surface.getStatusLabel().getText(),
                   "No tray: minimised  |  Settings not readable: Permission denied (" +
                       file.getFullPathName() + ")");

        // A change, its save, the retry timer and the last save on the way out write nothing.
        SurfaceHarness::turn (*surface.getKnobs()[0], 3.0);
        for (int tick = 0; tick < MainComponent::saveDelayTicks + MainComponent::saveRetryTicks; ++tick)
            surface.timerCallback();
        EXPECT_EQ (surface.getSaveError(), "");
    }

    struct stat after
    {
    };
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino) << "the same file, not a new one";
    EXPECT_EQ (after.st_uid, before.st_uid);
    EXPECT_EQ (after.st_mode, before.st_mode);
    chmod (file.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (file.loadFileAsString(), unreadable.written);
    EXPECT_EQ (filesIn (unreadable.temporary.folder), std::vector<juce::String> { SettingsFile::fileName })
        << "nothing set aside, no temporary file";
}

// A lock that passes while the start-up read is tried again: the file is read after all.
TEST (SettingsUnreadable, ALockThatPassesIsWaitedFor)
{
    struct Case
    {
        int readableAfterPauses;
        bool read;
    };
    const Case cases[] { { 1, true },
                         { SettingsStore::readAttempts - 1, true },
                         { SettingsStore::readAttempts, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.readableAfterPauses);
        const UnreadableFile unreadable;
        int pauses = 0;
        const SettingsStore store (unreadable.file,
                                   [&]
                                   {
                                       if (++pauses == c.readableAfterPauses)
                                           unreadable.makeReadable();
                                   });
        const ScopedOtherUser other;
        const auto values = store.open();
        EXPECT_EQ (values->getValue ("inputGain"), c.read ? "7.0" : "");
        EXPECT_EQ (store.getWhyNotReadable().isEmpty(), c.read);
        EXPECT_EQ (SettingsStore::save (*values).wasOk(), c.read);
    }
}

// Readable at the start, then not for one save: that save fails and says why, the file stays
// as it was, and the retry writes everything once it can be read again.
TEST (SettingsUnreadable, ASaveOverAFileThatCannotBeReadWaits)
{
    SurfaceHarness h (settingsText ({ { "inputGain", "7.0" }, { "someOtherTool", "kept" } }));
    h.deliverMessages();
    const auto path = h.file().getFullPathName();
    chmod (h.temporary.folder.getFullPathName().toRawUTF8(), 0777);
    chmod (path.toRawUTF8(), geteuid() == 0 ? 0600 : 0000);
    {
        const ScopedOtherUser other;
        SurfaceHarness::turn (*h.surface->getKnobs()[0], 3.0);
        h.tick (MainComponent::saveDelayTicks);
        EXPECT_EQ (h.surface->getSaveError(),
                   "Settings not saved: cannot read the settings file: Permission denied (" + path + ")");
    }

    chmod (path.toRawUTF8(), 0666);
    EXPECT_EQ (h.stored ("inputGain"), "7.0") << "not written over";
    h.tick (MainComponent::saveRetryTicks);
    EXPECT_EQ (h.surface->getSaveError(), "");
    EXPECT_EQ (h.stored ("inputGain"), "3.0");
    EXPECT_EQ (h.stored ("someOtherTool"), "kept");
}

// Read at the start, then unreadable for a moment while the surface loads its values (a lock
// or a virus scanner woken by that first read): the surface must not come up with first-start
// values that a later save writes over the operator's file.
TEST (SettingsUnreadable, AFileUnreadableOnlyWhileTheSurfaceLoadsIsNotWrittenOverLater)
{
    const ScopedTemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
    ASSERT_TRUE (file.replaceWithText (settingsText ({ { "inputGain", "7.0" } })));
    chmod (temporary.folder.getFullPathName().toRawUTF8(), 0777);
    chmod (file.getFullPathName().toRawUTF8(), 0666);
    SettingsStore store (file);
    ProcessingChain chain;
    AudioEngine engine;
    std::unique_ptr<MainComponent> surface;
    {
        const ScopedOtherUser other;
        EXPECT_EQ (store.open()->getValue ("inputGain"), "7.0") << "the start-up read, as App does it";
    }

    chmod (file.getFullPathName().toRawUTF8(), geteuid() == 0 ? 0600 : 0000);
    {
        const ScopedOtherUser other;
        surface = std::make_unique<MainComponent> (chain, engine, store);
        surface->stopTimer();
    }

    chmod (file.getFullPathName().toRawUTF8(), 0666);
    {
        // Readable again; the operator moves some other control, and that save comes.
        const ScopedOtherUser other;
        SurfaceHarness::turn (*surface->getKnobs()[1], surface->getKnobs()[1]->getValue() + 1.0);
        for (int tick = 0; tick < MainComponent::saveDelayTicks; ++tick)
            surface->timerCallback();
    }

    EXPECT_EQ (surface->getKnobs()[0]->getValue(), 7.0) << "the surface came up with the file's input gain";
    EXPECT_EQ (SettingsFile::openAt (file)->getValue ("inputGain"), "7.0") << "the operator's value kept";
    surface.reset();
}

// A file whose first byte is a NUL (a UTF-16 big-endian text without a byte order mark, a
// block zeroed by a crash before the rest) reads as an empty text, but holds bytes after it:
// it must be set aside, not deleted.
TEST (SettingsGuard, AFileThatOnlyStartsWithANulIsNotDeleted)
{
    const ScopedTemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
    const auto text = settingsText ({ { "inputGain", "7.0" } });
    juce::MemoryOutputStream utf16be;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        utf16be.writeByte (0);
        utf16be.writeByte (static_cast<char> (*p));
    }
    juce::MemoryBlock zeroedStart (16, true);
    zeroedStart.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (const auto& bytes : { utf16be.getMemoryBlock(), zeroedStart })
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto values = SettingsFile::openAt (file);
        const auto aside = file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);
        EXPECT_TRUE (file.exists() || aside.exists()) << "the operator's bytes are gone";
        aside.deleteFile();
    }
}

// A named pipe under the settings file's name: opening it would wait for a writer for ever,
// before any window shows. It is not read and stays as it is.
TEST (SettingsUnreadable, ANamedPipeIsNotWaitedFor)
{
    const ScopedTemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    int pauses = 0;
    const SettingsStore store (file, [&pauses] { ++pauses; });
    const auto values = store.open();
    EXPECT_EQ (store.getWhyNotReadable(), "not a regular file (" + file.getFullPathName() + ")");
    values->setValue ("inputGain", 3.0);
    EXPECT_TRUE (SettingsStore::save (*values).failed());
    struct stat info
    {
    };
    ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "left as it is";
}

// A value kept as an attribute's text is saved as elements two levels down, inside VALUE
// inside PROPERTIES: a value the file may hold must leave a file that the next start reads.
TEST (SettingsGuard, AValueThatIsKeptLeavesAFileTheNextStartReads)
{
    const ScopedTemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
    const auto aside = file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);

    for (const auto depth :
         { SettingsFile::maxValueNesting, SettingsFile::maxValueNesting + 1, SettingsFile::maxNesting })
    {
        SCOPED_TRACE (depth);
        aside.deleteFile();
        const auto nested = fromStd (repeated ("<a>", depth) + repeated ("</a>", depth));
        ASSERT_TRUE (file.replaceWithText (header + "<PROPERTIES><VALUE name=\"inputGain\" val=\"7.0\"/>" +
                                           "<VALUE name=\"otherTool\" val=\"" + escaped (nested) +
                                           "\"/></PROPERTIES>\n"));
        {
            const auto values = SettingsFile::openAt (file);
            EXPECT_EQ (values->containsKey ("otherTool"), depth <= SettingsFile::maxValueNesting);
            values->setValue ("bypass", true);
            ASSERT_TRUE (SettingsFile::write (*values).wasOk());
        }

        const auto again = SettingsFile::openAt (file);
        EXPECT_EQ (again->getValue ("inputGain"), "7.0") << "the saved file is read at the next start";
        EXPECT_EQ (again->getValue ("otherTool").isNotEmpty(), depth <= SettingsFile::maxValueNesting);
        EXPECT_EQ (aside.existsAsFile(), depth > SettingsFile::maxValueNesting)
            << "a value left out is kept in the copy";
    }
}

// Whether a portable copy's folder can be written is found by writing there: JUCE's own check
// says yes to root on a read-only medium, and the settings would never be saved.
TEST (SettingsLocation, AFolderIsWritableWhenAFileCanBeMadeThere)
{
    const ScopedTemporaryFolder temporary;
    const auto userData = temporary.folder.getChildFile ("home");
    const auto perUser = userData.getChildFile ("Vemora").getChildFile (SettingsFile::fileName);

    EXPECT_TRUE (SettingsFile::canWriteInto (temporary.folder));
    EXPECT_EQ (filesIn (temporary.folder), std::vector<juce::String>()) << "the probe leaves nothing";
    EXPECT_FALSE (SettingsFile::canWriteInto (temporary.folder.getChildFile ("missing")));

    if (geteuid() != 0)
        GTEST_SKIP() << "mounts a read-only tmpfs: needs root";

    const auto medium = temporary.folder.getChildFile ("medium");
    ASSERT_TRUE (medium.createDirectory());
    const auto mount = "mount -t tmpfs -o ro,size=64k vemora-test " + medium.getFullPathName().quoted();
    ASSERT_EQ (std::system (mount.toRawUTF8()), 0);

    EXPECT_TRUE (medium.hasWriteAccess()) << "JUCE's answer for root, the reason for the probe";
    EXPECT_FALSE (SettingsFile::canWriteInto (medium));
    EXPECT_EQ (SettingsFile::chooseLocation (medium, userData, false, &SettingsFile::canWriteInto), perUser);

    const auto umount = "umount " + medium.getFullPathName().quoted();
    EXPECT_EQ (std::system (umount.toRawUTF8()), 0);
}
#endif

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace
{
/** Holds a file open without sharing while it lives, as a backup program or a virus scanner may. */
class ScopedExclusiveHold final
{
public:
    explicit ScopedExclusiveHold (const juce::File& file)
        : handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }

    ~ScopedExclusiveHold() { release(); }

    ScopedExclusiveHold (const ScopedExclusiveHold&) = delete;
    ScopedExclusiveHold& operator= (const ScopedExclusiveHold&) = delete;

    bool isHeld() const noexcept { return handle != INVALID_HANDLE_VALUE; }

    void release()
    {
        if (isHeld())
            CloseHandle (handle);

        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle;
};
} // namespace

// A file that another program holds without sharing is waited for a moment; if it is still
// held, it is neither replaced nor written over, and nothing is set aside.
TEST (SettingsUnreadable, AFileHeldWithoutSharingIsWaitedForAndKept)
{
    struct Case
    {
        int releasedAfterPauses;
        bool read;
    };
    const Case cases[] { { 1, true }, { SettingsStore::readAttempts, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.releasedAfterPauses);
        const ScopedTemporaryFolder temporary;
        const auto file = temporary.folder.getChildFile (SettingsFile::fileName);
        ASSERT_TRUE (file.replaceWithText (settingsText ({ { "inputGain", "7.0" } })));
        ScopedExclusiveHold hold (file);
        ASSERT_TRUE (hold.isHeld());
        int pauses = 0;
        const SettingsStore store (file,
                                   [&]
                                   {
                                       if (++pauses == c.releasedAfterPauses)
                                           hold.release();
                                   });
        const auto values = store.open();
        EXPECT_EQ (values->getValue ("inputGain"), c.read ? "7.0" : "");
        EXPECT_EQ (store.getWhyNotReadable().isEmpty(), c.read) << store.getWhyNotReadable();
        values->setValue ("inputGain", 3.0);
        EXPECT_EQ (SettingsStore::save (*values).wasOk(), c.read);

        hold.release();
        EXPECT_EQ (SettingsFile::openAt (file)->getValue ("inputGain"), c.read ? "3.0" : "7.0");
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix).exists());
    }
}
#endif
