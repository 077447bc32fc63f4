// Read first by every JUCE source file in the MinGW build (see CMakeLists.txt).
//
// JUCE's JPEG loader includes <jpeglib.h> inside juce::jpeglibNamespace and then uses `boolean`
// from that namespace. With the Windows headers present, libjpeg's jmorecfg.h does not declare
// `boolean` itself (rpcndr.h owns it, at global scope), so the loader's namespace would lack it.
// Declaring the same type there settles it; libjpeg's own `boolean` is the same unsigned char.
#pragma once

#if defined(__cplusplus) && defined(__MINGW32__)
namespace juce
{
namespace jpeglibNamespace
{
typedef unsigned char boolean;
}
} // namespace juce
#endif
