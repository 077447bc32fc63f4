// Writes the application's icon, drawn by the same code as the tray icon, as PNG files in the
// freedesktop icon theme layout: <folder>/<N>x<N>/apps/vemora.png for N = 32, 64, 128 and 256.
// Run by the build; the install step puts the files under share/icons/hicolor.
//
// Usage: vemora_icon_export <folder>

#include "application/AppTrayIcon.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vemora_icon_export <folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (const auto size : { 32, 64, 128, 256 })
    {
        const auto file = folder.getChildFile (juce::String (size) + "x" + juce::String (size))
                              .getChildFile ("apps")
                              .getChildFile ("vemora.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (AppTrayIcon::createIconImage (size), out))
        {
            std::cerr << "vemora_icon_export: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
