#pragma once

#include <juce_core/juce_core.h>

/**
    How JUCE's XML parser would fare on a text, found without handing the text to it.

    `juce::XmlDocument` calls itself once per element level, and once more for every unknown
    entity reference in text whose name starts with '<' ("&<a><a>;" is read as markup), so a
    text nested tens of thousands deep overflows the stack. Any shortcut that reads the text
    differently (where a processing instruction, a comment, a close tag or a quoted string
    ends) can be walked around. The gauge therefore walks the text by XmlDocument's own rules,
    function by function and step by step, in the same order, with the same character pointer
    type: the whitespace, comment and processing-instruction skipping, the tag-name gap, the
    attributes and their quotes, CDATA, close tags ending at the first '>', entity references
    and the end-of-text handling. It builds nothing and stops as soon as a limit is passed.
    It follows juce_XmlDocument.cpp of JUCE 7.0.5; a JUCE update must be checked against it.

    It also finds what the parser does wrong besides recursing: a processing instruction
    followed by text inside an element ("<a><?x?>b") sends it round the same loop for ever (it
    skips the instruction, sees text, steps back to the instruction to read the text, and
    stops there again); a hexadecimal character reference at the very end ("&#x") makes it step
    past the text's terminating zero and read on in memory that is not the text's; and every
    '&' in text with no ';' after it makes it search the whole remaining text again, so a text
    of nothing but '&' takes minutes.

    A DOCTYPE is only noted: the parser then expands entities from it, which no depth can
    bound, so a caller refuses such a text before anything else.

    Any thread; no state is kept between calls.
*/
class XmlDepthGauge final
{
public:
    struct Reading
    {
        /** The deepest nesting of the parser's element calls, counted up to `limit` + 1: the
            outermost element is at 1. */
        int depth = 0;
        /** True when the parser would go round a loop for ever. */
        bool endless = false;
        /** True when the parser would read past the text's end. */
        bool readsPastTheEnd = false;
        /** True when the parser's searches would walk more than `maxSearchSteps` characters. */
        bool tooSlow = false;
        /** True when the text starts with a DOCTYPE, which the parser reads. */
        bool hasDoctype = false;

        /** True when the parser may be given the text: none of the above, and no deeper than
            `limit`. */
        bool fits (int limit) const noexcept
        {
            return depth <= limit && ! endless && ! readsPastTheEnd && ! tooSlow && ! hasDoctype;
        }
    };

    /** How many characters the parser's fruitless searches may walk in all before the text
        counts as too slow to parse (well under a second). */
    static constexpr juce::int64 maxSearchSteps = 32 * 1024 * 1024;

    /** Walks `text` as `juce::parseXML (text)` would parse it, up to a nesting of `limit` + 1. */
    static Reading measure (const juce::String& text, int limit);
};
