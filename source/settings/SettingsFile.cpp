#include "settings/SettingsFile.h"

#include <string_view>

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

juce::File SettingsFile::location()
{
    const auto executableFolder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return chooseLocation (
        executableFolder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
        isInstalledCopy (executableFolder), [] (const juce::File& f) { return f.hasWriteAccess(); });
}

namespace
{
juce::File setAsideFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + SettingsFile::setAsideSuffix);
}

/** Empty when the file may be handed to the properties-file reader; otherwise why not. */
juce::String whyUnreadable (const juce::File& file)
{
    if (file.getSize() > SettingsFile::maxFileBytes)
        return "too large";

    const auto text = file.loadFileAsString();

    if (text.trim().isEmpty())
        return "empty";

    // Vemora writes XML. Anything else (including JUCE's binary properties formats, one of them
    // compressed) is not a file of ours.
    if (! text.trimStart().startsWithChar ('<'))
        return "not XML";

    return SettingsFile::whyUnsafeXml (text);
}

/** The index of the '>' that closes the tag whose name starts at `i`, skipping quoted
    attribute values, or the text's end. */
size_t endOfTag (std::string_view text, size_t i)
{
    char quote = 0;

    for (; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            return i;
        }
    }

    return text.size();
}

/** The index of the last character of `terminator` after `from`, or the text's end. */
size_t endOf (std::string_view text, size_t from, std::string_view terminator)
{
    const auto at = text.find (terminator, from);
    return at == std::string_view::npos ? text.size() : at + terminator.size() - 1;
}
} // namespace

juce::String SettingsFile::whyUnsafeXml (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return "declares a DOCTYPE or entities";

    // Markup characters are ASCII, so the UTF-8 bytes can be scanned directly (indexing a
    // juce::String by character would make this quadratic).
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    int depth = 0;

    for (auto i = bytes.find ('<'); i != std::string_view::npos && i < bytes.size();
         i = bytes.find ('<', i + 1))
    {
        const auto rest = bytes.substr (i);

        if (rest.substr (0, 4) == "<!--")
            i = endOf (bytes, i + 4, "-->");
        else if (rest.substr (0, 9) == "<![CDATA[")
            i = endOf (bytes, i + 9, "]]>");
        else if (rest.substr (0, 2) == "</")
            --depth, i = endOfTag (bytes, i + 2);
        else if (rest.substr (0, 2) == "<?" || rest.substr (0, 2) == "<!")
            i = endOfTag (bytes, i + 2);
        else
        {
            const auto end = endOfTag (bytes, i + 1);
            const auto selfClosing = end < bytes.size() && bytes[end - 1] == '/';

            if (! selfClosing && ++depth > maxNesting)
                return "nested too deeply";

            i = end;
        }
    }

    return {};
}

std::unique_ptr<juce::PropertiesFile> SettingsFile::openAt (const juce::File& file)
{
    // JUCE's own writer checks too little: a write cut short by a full disk sets no error in
    // its stream, and the short file would replace the good one. `write` does it instead.
    juce::PropertiesFile::Options options;
    options.doNotSave = true;

    const auto reason = file.existsAsFile() ? whyUnreadable (file) : juce::String();

    if (reason == "empty")
    {
        // Nothing in it to keep, and nothing for the reader to trip over.
        file.deleteFile();
    }
    else if (reason.isNotEmpty())
    {
        // Moved rather than copied: the reader must never see it. If it cannot be moved, the
        // operator's file stays as it is and nothing is read or written this time.
        const auto aside = setAsideFile (file);

        if (! (aside.deleteFile() && file.moveFileTo (aside)))
            return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    auto properties = std::make_unique<juce::PropertiesFile> (file, options);

    if (! properties->isValidFile() && file.existsAsFile())
    {
        // Well-formed XML, but not a properties document (or not parsed after all).
        properties.reset();
        const auto aside = setAsideFile (file);
        aside.deleteFile();
        file.moveFileTo (aside);
        properties = std::make_unique<juce::PropertiesFile> (file, options);
    }

    auto& values = properties->getAllProperties();
    bool droppedAny = false;

    for (int i = values.size(); --i >= 0;)
    {
        const auto& value = values.getAllValues()[i];

        if (value.containsChar ('<') && whyUnsafeXml (value).isNotEmpty())
        {
            values.remove (i);
            droppedAny = true;
        }
    }

    if (droppedAny)
        file.copyFileTo (setAsideFile (file));

    return properties;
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

juce::Result SettingsFile::write (juce::PropertiesFile& properties)
{
    const auto& file = properties.getFile();

    if (file == juce::File())
        return juce::Result::fail ("the settings file could not be set aside and is left as it is");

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
