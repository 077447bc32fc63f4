#pragma once

#include "settings/SettingsValues.h"

#include <functional>
#include <memory>

/**
    Where Vemora keeps its one settings file, "Vemora.settings", and how it is opened.

    A portable copy (the zip, a build) keeps the file beside the executable, so that the copy
    carries its settings with it. An installed copy keeps it per user, in the user's application
    data folder, in a subfolder "Vemora" (on Windows %APPDATA%\Vemora, on Linux ~/.config/Vemora),
    even where it could write beside the executable: an operator who runs it as administrator
    or root must not write into Program Files or /usr/bin, and each operator keeps their own.
    A portable copy whose folder cannot be written uses the per-user place too: otherwise every
    change would be lost at each restart. Whether it can be written is found by writing there
    (`canWriteInto`), not by asking for permissions: root and administrators are told yes even
    on a read-only medium.

    A copy is installed when the file "Vemora.installed" lies beside the executable (the Windows
    installer puts it there) or, on Linux, when the executable lies under /usr or /opt (the
    package, `cmake --install` to a system prefix).

    Every reader and writer opens the file, works and lets it go again: the file is never held
    open between two uses. Message thread only.
*/
struct SettingsFile final
{
    /** The settings file's name. */
    static constexpr const char* fileName = "Vemora.settings";
    /** The subfolder of the user's application data folder used when the executable's folder
        cannot be written. */
    static constexpr const char* userFolderName = "Vemora";

    /** The marker file that makes a copy an installed one. */
    static constexpr const char* installedMarkerName = "Vemora.installed";

    /** The settings file of this process. */
    static juce::File location();

    /** True when the executable in `executableFolder` is an installed copy. */
    static bool isInstalledCopy (const juce::File& executableFolder);

    /** The settings file for an executable in `executableFolder`, with `userDataFolder` the
        user's application data folder, `installed` telling whether the copy is an installed
        one and `canWrite` whether a file can be made in a folder. */
    static juce::File chooseLocation (const juce::File& executableFolder, const juce::File& userDataFolder,
                                      bool installed,
                                      const std::function<bool (const juce::File&)>& canWrite);

    /** True when a file can be created in `folder` and removed again now: a small file of a
        unique name is made there and removed (named as a save's temporary file is, so that
        one left by a kill goes with those leftovers). JUCE's `File::hasWriteAccess` answers
        yes to root and administrators on a read-only medium too. */
    static bool canWriteInto (const juce::File& folder);

    /** The name of the copy kept of a settings file that could not be read. */
    static constexpr const char* setAsideSuffix = ".bad";
    /** Larger files are not read: Vemora's own are a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024;
    /** Deeper element nesting is not read: Vemora's own files nest four deep. */
    static constexpr int maxNesting = 32;

    /** Reads `file` once, whole, and gives its values; nothing else reads the file. They are
        parsed from the very bytes that were checked, so the file cannot change between the
        check and the parse.

        A file that cannot be opened or read (no read permission, another program holding it
        without sharing) is tried `readAttempts` times in all, with `pauseBeforeRetry` called
        between two tries. If it still cannot be read, it is left exactly as it is: the values
        are empty, `SettingsValues::getWhyNotRead` says why, and `write` refuses to write them.

        A file that was read but cannot be used as a properties file (not XML, larger than
        `maxFileBytes`, unsafe for JUCE's XML parser (see `whyUnsafeXml`), or not a PROPERTIES
        document) is moved aside to "<name>.bad" before anything else happens, so that the next
        save, which writes only defaults and the values set since, cannot destroy what the
        operator had; an older ".bad" copy is replaced. The values are then empty. If it cannot
        be moved, it stays as it is and `write` refuses to write over it. An empty file (or one
        of white space only) holds nothing to keep: it is removed and reads as missing.

        A usable file may still hold single values that are unsafe to parse as XML (they are
        parsed when read with `getXmlValue` and when saved), or nested deeper than
        `maxValueNesting`. Those values are left out and the
        bytes read are copied to "<name>.bad". */
    static std::unique_ptr<SettingsValues> openAt (const juce::File& file, int readAttempts = 1,
                                                   const std::function<void()>& pauseBeforeRetry = {});

    /** Writes `values` to their settings file in JUCE's XML properties layout, when something
        changed since they were read or last written. The text goes to a temporary file beside
        it ("Vemora_temp" and a number, ".settings"), which then replaces the file, so a write
        that fails or is cut short leaves the old file whole; the temporary file is removed.
        Values that must not be written over their file (`SettingsValues::getWhyNotWritable`)
        are not. A write that fails returns why, in words for the status line ("the disk is
        full", "no write access to <folder>", ...). */
    static juce::Result write (SettingsValues& values);

    /** How old a temporary file of a save must be before it counts as left behind. */
    static constexpr int leftoverAgeSeconds = 60;

    /** Removes the temporary files that saves into `file` left behind when they were killed
        (`write` names them: the file's name, "_temp", hexadecimal digits, its extension) and
        that are older than `leftoverAgeSeconds` at `now`. A younger one may belong to another
        copy's save in flight and stays; files of any other name, folders and links stay too.
        Returns how many were removed. */
    static int removeLeftovers (const juce::File& file, juce::Time now);

    /** Empty when `text` is safe to hand to JUCE's XML parser; otherwise why not. The parser
        expands entity declarations without limit, reads files that a DOCTYPE names and
        recurses once per nesting level, so no DOCTYPE or entity declaration is let through,
        nor a text that it would read deeper than `maxNesting` (measured by `XmlDepthGauge`,
        which follows the parser rule for rule), past its end or for too long. A value of the
        file is measured against `maxValueNesting` instead. */
    static juce::String whyUnsafeXml (const juce::String& text, int nestingLimit = maxNesting);

    /** Deeper values are not read: a value that parses as XML is saved as an element inside
        its VALUE element inside PROPERTIES, two levels down, and the file must still pass
        `maxNesting` when it is read again. */
    static constexpr int maxValueNesting = maxNesting - 2;
};
