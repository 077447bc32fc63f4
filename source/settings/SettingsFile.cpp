#include "settings/SettingsFile.h"

#include "settings/XmlDepthGauge.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

juce::File SettingsFile::chooseLocation (const juce::File& executableFolder, const juce::File& userDataFolder,
                                         bool installed,
                                         const std::function<bool (const juce::File&)>& canWrite)
{
    // Saving writes a temporary file beside the settings file and moves it over the old one, so
    // what matters is whether the folder can be written, not the file alone.
    if (! installed && canWrite (executableFolder))
        return executableFolder.getChildFile (fileName);

    return userDataFolder.getChildFile (userFolderName).getChildFile (fileName);
}

bool SettingsFile::isInstalledCopy (const juce::File& executableFolder)
{
    if (executableFolder.getChildFile (installedMarkerName).existsAsFile())
        return true;

#if JUCE_LINUX
    for (const auto* systemPrefix : { "/usr", "/opt" })
        if (executableFolder.isAChildOf (juce::File (systemPrefix)))
            return true;
#endif

    return false;
}

bool SettingsFile::canWriteInto (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    juce::TemporaryFile probe (folder.getChildFile (fileName));
    const auto made = probe.getFile().create().wasOk() && probe.getFile().existsAsFile();
    return probe.deleteTemporaryFile() && made;
}

juce::File SettingsFile::location()
{
    const auto executableFolder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return chooseLocation (executableFolder,
                           juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                           isInstalledCopy (executableFolder), &canWriteInto);
}

namespace
{
juce::File setAsideFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);
}

/** One read of the settings file. */
struct FileRead
{
    bool exists = false;
    /** Why it could not be opened or read; empty when it was read. */
    juce::String whyNot;
    /** The file's first `maxFileBytes` + 1 bytes: more tells that it is too large. */
    juce::MemoryBlock bytes;
};

FileRead readOnce (const juce::File& file)
{
    FileRead read;
    read.exists = file.existsAsFile();

    if (! read.exists)
        return read;

#if ! JUCE_WINDOWS
    // A named pipe or a device under the file's name: opening a pipe waits for a writer that
    // may never come, and a device's bytes are no one's settings. Neither is read, nor replaced.
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        read.whyNot = "not a regular file (" + file.getFullPathName() + ")";
        return read;
    }
#endif

    // Not File::loadFileAsString, which gives an empty text for a file it cannot open: that
    // would read as an empty file, to be removed.
    juce::FileInputStream in (file);

    if (in.openedOk())
        in.readIntoMemoryBlock (read.bytes, static_cast<ssize_t> (SettingsFile::maxFileBytes + 1));

    if (in.getStatus().failed())
    {
        const auto message = in.getStatus().getErrorMessage().trim();
        read.whyNot = (message.isNotEmpty() ? message : juce::String ("unknown error")) + " (" +
                      file.getFullPathName() + ")";
        read.bytes.reset();
    }

    return read;
}

/** True when `bytes` hold nothing but ASCII white space, after a UTF-8 byte order mark. */
bool isBlank (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    size_t start = 0;

    if (bytes.getSize() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        start = 3;

    for (auto i = start; i < bytes.getSize(); ++i)
        if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r' && data[i] != '\n')
            return false;

    return true;
}

/** Empty when the text may be parsed as a properties file; otherwise why not. */
juce::String whyUnusable (const juce::MemoryBlock& bytes, const juce::String& text)
{
    if (static_cast<juce::int64> (bytes.getSize()) > SettingsFile::maxFileBytes)
        return "too large";

    // Empty only when the bytes themselves are: a NUL ends the text early (a UTF-16 text
    // without a byte order mark, a block zeroed by a crash), and what follows it must be kept.
    if (isBlank (bytes))
        return "empty";

    if (text.trim().isEmpty())
        return "not XML";

    // Vemora writes XML. Anything else (including JUCE's binary properties formats, one of them
    // compressed) is not a file of ours.
    if (! text.trimStart().startsWithChar ('<'))
        return "not XML";

    return SettingsFile::whyUnsafeXml (text);
}
} // namespace

juce::String SettingsFile::whyUnsafeXml (const juce::String& text, int nestingLimit)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return "declares a DOCTYPE or entities";

    const auto reading = XmlDepthGauge::measure (text, nestingLimit);

    if (reading.hasDoctype)
        return "declares a DOCTYPE or entities";

    if (reading.endless)
        return "makes the parser loop for ever";

    if (reading.readsPastTheEnd)
        return "ends inside a character reference";

    if (reading.tooSlow)
        return "too slow to parse";

    if (reading.depth > nestingLimit)
        return "nested too deeply";

    return {};
}

std::unique_ptr<SettingsValues> SettingsFile::openAt (const juce::File& file, int readAttempts,
                                                      const std::function<void()>& pauseBeforeRetry)
{
    auto read = readOnce (file);

    // A backup program or a virus scanner may hold the file for a moment.
    for (int attempt = 1; read.whyNot.isNotEmpty() && attempt < readAttempts; ++attempt)
    {
        if (pauseBeforeRetry != nullptr)
            pauseBeforeRetry();

        read = readOnce (file);
    }

    if (read.whyNot.isNotEmpty())
        return std::make_unique<SettingsValues> (file, read.whyNot);

    if (! read.exists)
        return std::make_unique<SettingsValues> (file);

    // Checked and parsed from this one text: what the check saw is what the parser gets.
    const auto text =
        juce::String::createStringFromData (read.bytes.getData(), static_cast<int> (read.bytes.getSize()));
    auto reason = whyUnusable (read.bytes, text);

    if (reason == "empty")
    {
        // Read whole and found empty: nothing in it to keep.
        file.deleteFile();
        return std::make_unique<SettingsValues> (file);
    }

    std::unique_ptr<juce::XmlElement> document;

    if (reason.isEmpty())
    {
        // As JUCE's PropertiesFile reads its XML layout.
        document = juce::parseXMLIfTagMatches (text, "PROPERTIES");

        if (document == nullptr)
            reason = "not a properties document";
    }

    if (reason.isNotEmpty())
    {
        // Moved, not copied: the next save must not write over what the operator had. If it
        // cannot be moved, it stays as it is and nothing is written over it this time.
        const auto aside = setAsideFile (file);

        if (aside.deleteFile() && file.moveFileTo (aside))
            return std::make_unique<SettingsValues> (file);

        return std::make_unique<SettingsValues> (
            file, juce::String(), "the settings file could not be set aside and is left as it is");
    }

    auto values = std::make_unique<SettingsValues> (file);
    auto& all = values->getAllProperties();
    bool droppedAny = false;

    for (auto* element : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        auto value = element->getFirstChildElement() != nullptr
                         ? element->getFirstChildElement()->toString (
                               juce::XmlElement::TextFormat().singleLine().withoutHeader())
                         : element->getStringAttribute ("val");

        // Each value is parsed as XML again when read with getXmlValue and when saved, and
        // saved two levels down in the file.
        if (whyUnsafeXml (value, maxValueNesting).isNotEmpty())
        {
            all.remove (juce::StringRef (name));
            droppedAny = true;
            continue;
        }

        all.set (name, value);
    }

    if (droppedAny)
        setAsideFile (file).replaceWithData (read.bytes.getData(), read.bytes.getSize());

    return values;
}

namespace
{
/** Why a write into `folder` failed, in words for the status line. */
juce::String whyNotWritten (const juce::File& folder, juce::int64 bytesNeeded,
                            const juce::Result& streamResult)
{
    if (! folder.isDirectory())
        return "cannot create the folder " + folder.getFullPathName();

    if (! folder.hasWriteAccess())
        return "no write access to " + folder.getFullPathName();

    if (folder.getBytesFreeOnVolume() < bytesNeeded)
        return "the disk is full";

    return streamResult.failed() ? streamResult.getErrorMessage()
                                 : "cannot write to " + folder.getFullPathName();
}
} // namespace

juce::Result SettingsFile::write (SettingsValues& properties)
{
    const auto& file = properties.getSettingsFile();

    if (properties.getWhyNotWritable().isNotEmpty())
        return juce::Result::fail (properties.getWhyNotWritable());

    if (! properties.needsToBeSaved())
        return juce::Result::ok();

    // The layout of JUCE's PropertiesFile, value by value: a value that parses as XML is kept
    // as a child element, any other in the attribute "val".
    juce::XmlElement doc ("PROPERTIES");
    const auto& values = properties.getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = doc.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);

        if (auto child = juce::parseXML (values.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", values.getAllValues()[i]);
    }

    const auto text = doc.toString();
    const auto bytes = static_cast<juce::int64> (text.getNumBytesAsUTF8());
    const auto folder = file.getParentDirectory();

    if (! folder.createDirectory())
        return juce::Result::fail (whyNotWritten (folder, bytes, juce::Result::ok()));

    const juce::TemporaryFile temporary (file);
    auto result = juce::Result::ok();
    {
        juce::FileOutputStream out (temporary.getFile());
        result = out.getStatus();

        if (out.openedOk())
        {
            out.write (text.toRawUTF8(), static_cast<size_t> (bytes));
            out.flush(); // and fsync on POSIX
            result = out.getStatus();
        }
    }

    // The stream reports a failed write, but not one that wrote only part: the size tells.
    if (result.wasOk() && temporary.getFile().getSize() != bytes)
        result = juce::Result::fail ("the disk is full");

    if (result.wasOk() && ! temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail ("cannot replace " + file.getFullPathName());

    if (result.failed())
        return juce::Result::fail (whyNotWritten (folder, bytes, result));

    properties.setNeedsToBeSaved (false);
    return juce::Result::ok();
}

int SettingsFile::removeLeftovers (const juce::File& file, juce::Time now)
{
    // The name JUCE's TemporaryFile gives: the prefix, a hexadecimal number (with a further
    // number appended when the name was taken), the extension.
    const auto prefix = file.getFileNameWithoutExtension() + "_temp";
    const auto extension = file.getFileExtension();
    const auto isOurs = [&] (const juce::File& candidate)
    {
        const auto name = candidate.getFileName();

        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            return false;

        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        return middle.isNotEmpty() && middle.length() <= 16 && middle.containsOnly ("0123456789abcdef");
    };

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false,
                                                            prefix + "*" + extension, juce::File::findFiles))
    {
        const auto& candidate = entry.getFile();

        if (isOurs (candidate) && ! candidate.isSymbolicLink() &&
            now - candidate.getLastModificationTime() > juce::RelativeTime::seconds (leftoverAgeSeconds) &&
            candidate.deleteFile())
            ++removed;
    }

    return removed;
}
