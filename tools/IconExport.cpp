// Writes the application's icon, drawn by the same code as the tray icon, as PNG files in the
// freedesktop icon theme layout: <folder>/<N>x<N>/apps/vemora.png for N = 32, 64, 128 and 256.
// Run by the build; the install step puts the files under share/icons/hicolor.
//
// Usage: vemora_icon_export <folder>
//        vemora_icon_export --sizes <folder> <size>...   writes <folder>/vemora-<size>.png (the
//        images scripts/build-windows packs into the Windows icon)

#include "application/AppTrayIcon.h"

#include <iostream>

namespace
{
bool writeIcon (const juce::File& file, int size)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.openedOk() && png.writeImageToStream (AppTrayIcon::createIconImage (size), out))
        return true;

    std::cerr << "vemora_icon_export: cannot write " << file.getFullPathName() << "\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const auto flat = argc > 2 && juce::String (argv[1]) == "--sizes";

    if (argc < 2 || (argc != 2 && ! flat) || (flat && argc < 4))
    {
        std::cerr << "usage: vemora_icon_export <folder>\n"
                     "       vemora_icon_export --sizes <folder> <size>...\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[flat ? 2 : 1]));

    if (flat)
    {
        for (int i = 3; i < argc; ++i)
        {
            const auto size = juce::String (argv[i]).getIntValue();

            if (size < 1 || size > 1024 ||
                ! writeIcon (folder.getChildFile ("vemora-" + juce::String (size) + ".png"), size))
                return 1;
        }

        return 0;
    }

    for (const auto size : { 32, 64, 128, 256 })
        if (! writeIcon (folder.getChildFile (juce::String (size) + "x" + juce::String (size))
                             .getChildFile ("apps")
                             .getChildFile ("vemora.png"),
                         size))
            return 1;

    return 0;
}
