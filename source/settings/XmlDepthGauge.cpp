/*
 * Walks an XML text with the same pointer moves as JUCE's XmlDocument parser, and records in a
 * Reading how deep its element recursion would go and whether it would loop, read past the end,
 * search too long or meet a DOCTYPE. measure builds one Walk per call, hands it the text's
 * character pointer and returns its reading. Inside Walk, parseDocumentElement steps over the
 * header and checks for a DOCTYPE, then readNextElement and readChildElements call each other once
 * per nesting level. All of them share the input pointer, the outOfData flag, the depth counter
 * and the running search total, and their loops give up as soon as stopped() reports a limit
 * passed.
 */
#include "settings/XmlDepthGauge.h"

#include <algorithm>

// Each function below is the XmlDocument function of the same name (juce_XmlDocument.cpp,
// JUCE 7.0.5) with the building of elements, attributes, text and error messages left out.
// Everything that moves `input` or sets `outOfData` is kept as it is there, in the same order:
// that is what decides where the parser goes next. XmlDocument's `errorOccurred` only decides,
// after the whole parse, whether the result is returned, so it is not kept.

namespace
{
using Pointer = juce::String::CharPointerType;

// XmlDocument's XmlIdentifierChars, which are private to its file.
bool isIdentifierCharSlow (juce::juce_wchar c) noexcept
{
    // Used only for characters beyond the table: letters or digits as CharacterFunctions judges
    // them, plus underscore, hyphen, colon and full stop.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    // Characters below 5 × 32 = 160 are answered from the table, one bit each: c >> 5 picks the
    // word and c & 31 the bit, so 'a' (97) reads bit 1 of word 3. Larger characters go to the slow
    // test.
    return ((int)c < (int)juce::numElementsInArray (legalChars) * 32)
               ? ((legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0)
               : isIdentifierCharSlow (c);
}

// Returns p itself when the first character already fails, which callers compare against input to
// detect a missing name.
Pointer findEndOfToken (Pointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

class Walk final
{
public:
    explicit Walk (int limitToUse) : limit (limitToUse) {}

    // XmlDocument::parseDocumentElement (text, false)
    void parseDocumentElement (Pointer textToParse)
    {
        input = textToParse;
        outOfData = false;

        // An empty text, an unfinished <?xml header or a DOCTYPE ends the walk before any element
        // is read, leaving depth at 0; of these, only the DOCTYPE marks the reading.
        if (textToParse.isEmpty() || ! parseHeader() || ! parseDTD())
            return;

        // The top call passes true, so the document element's children are walked as well; that
        // element counts as depth 1.
        readNextElement (true);
    }

    // Public so measure can return it once the walk is over; it is the walk's only result and
    // starts at zero and false.
    XmlDepthGauge::Reading reading;

private:
    bool stopped() const noexcept
    {
        // Once depth is one beyond the limit or any flag is set, every loop and recursion gives
        // up, so a text nested far deeper than the limit costs this walk only limit + 1 levels of
        // its own stack.
        return reading.depth > limit || reading.endless || reading.readsPastTheEnd || reading.tooSlow ||
               reading.hasDoctype;
    }

    /** Counts the characters a search that found nothing walked: from `input` to the end. */
    void searchedInVain()
    {
        // A failed search scanned all the rest of the text, so that length is added. For example,
        // '<a>' followed by 10000 '&' with no ';' adds the remaining length once per '&', about 50
        // million in all, and tooSlow is set partway through.
        searchSteps += static_cast<juce::int64> (input.sizeInBytes());

        if (searchSteps > XmlDepthGauge::maxSearchSteps)
            reading.tooSlow = true;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            // Stepping back onto the terminator keeps input inside the text, so later reads see 0
            // again.
            --input;
        }

        return c;
    }

    bool parseHeader()
    {
        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            // An unterminated header fails the whole parse, as it does in the parser.
            if (headerEnd.isEmpty())
                return false;

            // Steps over the two characters of '?>' itself.
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        return true;
    }

    bool parseDTD()
    {
        // The parser reads a DOCTYPE here and expands entities from it later: not followed.
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            // Recorded, not walked: stopped() is now true everywhere, and the caller refuses any
            // text with this flag.
            reading.hasDoctype = true;
            return false;
        }

        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            // Loops because whitespace, comments and <? ?> instructions may follow one another: '
            // <!--a--> <?p?> <b>' leaves input at '<b>'.
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                // The && chain stops at the first mismatch, so a text ending in '<' reads only its
                // terminator here.
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        // The scan found nothing, so its length counts toward maxSearchSteps;
                        // input is left just after '<!--'.
                        searchedInVain();
                        outOfData = true;
                        break;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        searchedInVain();
                        outOfData = true;
                        break;
                    }

                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    void readQuotedString()
    {
        // The first character read is the opening quote, and only the same character ends the
        // string: "it's" stays one string.
        auto quote = readNextChar();

        while (! outOfData)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            // readNextChar moved past c; stepping back leaves input on it, so the entity reader or
            // the inner loop starts there.
            --input;

            if (c == '&')
            {
                juce::String ignored;
                // Entities in attribute values are walked only for their pointer moves and search
                // costs; their text is dropped.
                readEntity (ignored);

                if (stopped())
                    return;
            }
            else
            {
                // Plain characters are passed one at a time until the closing quote (consumed,
                // ending the value), an '&' (back to the outer loop) or the terminator.
                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    /** Returns whether an element was begun (XmlDocument returns a node). */
    bool readNextElement (bool alsoParseSubElements)
    {
        // One call deeper on the parser's stack, whatever this one finds.
        ++depth;
        // The depth counts this call before anything is read, so '<a><b/></a>' records 2 even
        // though <b/> has no children; reading.depth keeps the maximum after the calls return.
        reading.depth = std::max (reading.depth, depth);
        // When depth has just reached limit + 1, stopped() is true at once: the level is recorded
        // but not read.
        const auto begun = stopped() ? false : readNextElementAtThisDepth (alsoParseSubElements);
        --depth;
        return begun;
    }

    bool readNextElementAtThisDepth (bool alsoParseSubElements)
    {
        skipNextWhiteSpace();

        // Text, the end of the text or anything other than '<' returns false, which
        // readChildElements takes as the end of its children.
        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            // no tag name - but allow for a gap after the '<' before giving an error
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            auto c = *input;

            // '/>' closes an element that has no children, so no deeper call is made.
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;

                // Only a '>' opens children; every call in this walk passes true.
                if (alsoParseSubElements)
                    readChildElements();

                break;
            }

            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    // readNextChar consumes the character whether or not it is '='; a value that
                    // is not quoted falls through to the break below and ends the tag.
                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();

                            // A stop inside the value ends the tag at once; true still tells the
                            // caller that an element was begun.
                            if (stopped())
                                return true;

                            continue;
                        }
                    }
                    else
                    {
                        return true; // "expected '=' after attribute"
                    }
                }
            }

            // Any other character ends the attribute loop; the element still counts as begun.
            break;
        }

        return true;
    }

    void readChildElements()
    {
        for (;;)
        {
            // Kept because a text block is reread from before its leading whitespace, as the
            // parser does.
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            // outOfData ends the children at the terminator; stopped() ends them once a deeper
            // call or an entity has passed a limit.
            if (outOfData || stopped())
                break;

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    // our close tag..
                    auto closeTag = input.indexOf ((juce::juce_wchar)'>');

                    // A close tag ends at the first '>', whatever its name; when no '>' is left,
                    // the whole remaining text was searched for nothing.
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    else
                        searchedInVain();

                    break;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (
                                     input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    // Steps over the nine characters of '<![CDATA[' and then passes everything up
                    // to ']]>' unread, so a '<' inside CDATA starts no element.
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement (true))
                {
                    // A '<' that begins no element, such as '< =' where no name follows even after
                    // the gap, ends the children of this level.
                    break;
                }
            }
            else // must be a character block
            {
                input = preWhitespaceInput; // roll back to include the leading whitespace

                for (;;)
                {
                    // Checked on each turn because an entity expanded below may have passed a
                    // limit.
                    if (stopped())
                        return;

                    auto c = *input;

                    if (c == '<')
                    {
                        if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                        {
                            input += 4;
                            auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                            if (closeComment < 0)
                            {
                                searchedInVain();
                                outOfData = true;
                                return;
                            }

                            input += closeComment + 3;
                            continue;
                        }

                        // Back where this turn of the loop began, with nothing else changed: the
                        // next turn is this one again, for ever. (A processing instruction that
                        // skipNextWhiteSpace passed over, rolled back to, and that this loop does
                        // not skip.)
                        if (input == preWhitespaceInput)
                            reading.endless = true;

                        // Any other '<' ends the text block; the outer loop then reads it as an
                        // element or a close tag.
                        break;
                    }

                    if (c == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    if (c == '&')
                    {
                        juce::String entity;
                        readEntity (entity);

                        // Only an unknown entity whose name starts with '<' and has more after it
                        // is reread as markup; '&lt;' gives a lone '<', which the entity[1] test
                        // excludes.
                        if (entity.startsWithChar ('<') && entity[1] != 0)
                        {
                            // The parser reads the reference's text as markup, one level down.
                            auto oldInput = input;
                            // The outer position and flag are saved because the nested walk runs
                            // on the entity's own string, which stays in scope until both are
                            // restored.
                            auto oldOutOfData = outOfData;

                            input = entity.getCharPointer();
                            outOfData = false;

                            // Each element in the name goes one call deeper than this level, so
                            // '&<a><a>;' adds two; the loop goes on through sibling elements until
                            // one is not begun.
                            while (readNextElement (true))
                            {
                            }

                            input = oldInput;
                            outOfData = oldOutOfData;
                        }
                    }
                    else
                    {
                        // Plain text runs to the next '<' or '&'; the '\r' steps only mirror the
                        // parser, since neither '\r' nor '\n' ends the run.
                        for (;; ++input)
                        {
                            auto nextChar = *input;

                            if (nextChar == '\r')
                            {
                                nextChar = '\n';

                                if (input[1] == '\n')
                                    continue;
                            }

                            if (nextChar == '<' || nextChar == '&')
                                break;

                            if (nextChar == 0)
                            {
                                outOfData = true;
                                return;
                            }
                        }
                    }
                }
            }
        }
    }

    void readEntity (juce::String& result)
    {
        // skip over the ampersand
        ++input;

        // Named references are matched regardless of case, so '&AMP;' counts as '&amp;'; each one
        // consumes its letters and the ';'.
        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
            result += '&';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0)
        {
            input += 5;
            result += '"';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
            result += '\'';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)
        {
            input += 3;
            result += '<';
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
            result += '>';
        }
        else if (*input == '#')
        {
            int64_t charCode = 0;
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    auto hexValue = juce::CharacterFunctions::getHexDigitValue (input[0]);

                    // At most 8 hex digits are read: '&#x41;' reads 4 and 1 and stops at the ';'.
                    if (hexValue < 0 || ++numChars > 8)
                        break;

                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }

                // The parser steps over whatever ended the digits, the text's terminating zero
                // included, and reads on beyond the text.
                if (*input == 0)
                {
                    reading.readsPastTheEnd = true;
                    return;
                }

                // Steps over the ';' or whatever other character ended the digits.
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    // A decimal reference cut off by the terminator leaves input on the zero, so
                    // the caller sees the end of the text.
                    if (firstChar == 0)
                        return;

                    if (firstChar == ';')
                        break;

                    if (++numChars > 12)
                        break;

                    charCode = charCode * 10 + ((int)firstChar - '0');
                    ++input;
                }

                ++input;
            }
            else
            {
                // '&#' followed by neither 'x' nor a digit gives a bare '&' and leaves input on
                // the character after '#'.
                result += '&';
                return;
            }

            result << (juce::juce_wchar)charCode;
        }
        else
        {
            auto entityNameStart = input;
            auto closingSemiColon = input.indexOf ((juce::juce_wchar)';');

            // With no ';' anywhere after it, the whole rest of the text was searched; input stays
            // just after the '&', so text reading goes on from there.
            if (closingSemiColon < 0)
            {
                searchedInVain();
                outOfData = true;
                result += '&';
            }
            else
            {
                // Without a DOCTYPE, XmlDocument::expandExternalEntity gives the name back.
                input += closingSemiColon + 1;
                // The name, such as '<a>' from '&<a>;', is what readChildElements rereads as
                // markup.
                result += juce::String (entityNameStart, (size_t)closingSemiColon);
            }
        }
    }

    const int limit;
    // The one read position that every method moves; while an entity is expanded it points into
    // that entity's string.
    Pointer input { nullptr };
    // Set at the terminator. Some loops test it, while others stop on a zero character themselves.
    bool outOfData = false;
    // The current nesting of readNextElement calls, back at 0 after the walk.
    int depth = 0;
    // The sum of all fruitless searches so far, compared with maxSearchSteps after each one.
    juce::int64 searchSteps = 0;
};
} // namespace

XmlDepthGauge::Reading XmlDepthGauge::measure (const juce::String& text, int limit)
{
    // A fresh Walk for each call, so nothing carries over from one text to the next.
    Walk walk (limit);
    walk.parseDocumentElement (text.getCharPointer());
    return walk.reading;
}
