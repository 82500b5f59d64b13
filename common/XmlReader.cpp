/*
 * Reads one XML document from memory in a single forward pass and reports elements, attributes and
 * text to a handler as it meets them, building no tree. The parsing steps share one position in
 * the text, the names of the open elements and the text gathered so far. A step that fails stores
 * a problem with its reason, and false travels up to read(), which returns what was stored.
 * Handler calls made before a failure are not taken back, so what a handler gathered by then is
 * partial. Reading ends where the root element closes; what follows it is not looked at.
 */
#include "common/XmlReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace schluerf
{

namespace
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    /** Longest reference taken, from '&' to ';': "&#x0010FFFF;" and a little room for zeros. */
    constexpr std::size_t maxReferenceBytes = 16;

    // The four white-space characters of XML. std::isspace would also take vertical tab and form
    // feed, and depends on the locale.
    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // Bytes from 0x80 up count as name characters without being decoded, so a name with umlauts
    // passes byte by byte. The cast matters: where char is signed, such a byte is negative and
    // would fail the comparison with 0x80.
    bool isNameStart (char c) noexcept
    {
        const auto u = static_cast<unsigned char> (c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
    }

    bool isNameChar (char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    // The sizes are compared first because std::equal takes its length from a alone and would run
    // past the end of a shorter b. Only ASCII letters are folded, whatever the locale.
    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(),
                                                   [] (char x, char y)
                                                   {
                                                       const auto lower = [] (char c)
                                                       { return c >= 'A' && c <= 'Z' ? char (c - 'A' + 'a') : c; };
                                                       return lower (x) == lower (y);
                                                   });
    }

    // Writes c in one to four bytes: the lead byte carries the length and the top bits, the others
    // six bits each. U+20AC takes the third branch and becomes E2 82 AC. Surrogates and values
    // above 0x10FFFF must be kept out beforehand, which character() does.
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char> (0xC0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char> (0xE0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xF0 | (c >> 18));
            out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
    }

    /** A name for a message: cut short, so that a name of a megabyte does not become one. */
    std::string shown (std::string_view name)
    {
        return std::string (name.substr (0, 40)) + (name.size() > 40 ? "..." : "");
    }

    // Keeps the nesting in openNames and depth instead of calling itself for child elements, so
    // deep input costs vector entries and no call stack. Serves for one reading: nothing resets
    // its position or counters.
    class Reader
    {
    public:
        Reader (std::string_view textToRead, const XmlLimits& limitsToUse, XmlHandler& handlerToUse)
            : in (textToRead)
            , limits (limitsToUse)
            , handler (handlerToUse)
        {
        }

        XmlReading read()
        {
            // The order is fixed: prolog() leaves pos on the '<' that startTag() steps over, and
            // startTag() opens the root that elementContent() works inside. A root such as <a/> is
            // closed again by startTag(), so depth is 0 and elementContent() returns at once.
            if (! prolog() || ! startTag() || ! elementContent())
                return failure;

            return {};
        }

    private:
        /** Refuses the text for a reason; false, for the parts below to return. */
        bool refuse (XmlProblem problem, std::string reason)
        {
            fail (problem, std::move (reason));
            return false;
        }

        /** A byte-order mark, the XML declaration and, up to the root element, white space and
            comments. */
        bool prolog()
        {
            if (in.substr (0, byteOrderMark.size()) == byteOrderMark)
                pos = byteOrderMark.size();

            // The XML declaration, only where it may stand: before anything but white space.
            skipSpace();
            // The character after "<?xml" decides: "<?xml-stylesheet" goes on with '-', is no
            // declaration and is refused below as a processing instruction. What the declaration
            // says, its encoding included, is skipped unread.
            if (startsWith ("<?xml") && pos + 5 < in.size() && (isSpace (in[pos + 5]) || in[pos + 5] == '?'))
            {
                const auto end = in.find ("?>", pos);
                if (end == std::string_view::npos)
                    return refuse (XmlProblem::notXml, "its XML declaration is not closed");
                pos = end + 2;
            }

            // Up to the root element: white space and comments.
            for (;;)
            {
                skipSpace();
                if (pos >= in.size())
                    return refuse (XmlProblem::notXml, "it holds no XML element");
                if (startsWith ("<!--"))
                {
                    if (! skipComment())
                        return false;
                    continue;
                }
                if (startsWith ("<!"))
                    return markupDeclaration();
                if (startsWith ("<?"))
                    return processingInstruction();
                if (in[pos] != '<')
                    return refuse (XmlProblem::notXml, "it does not begin with an XML element");
                return true;
            }
        }

        /** Everything inside the root element, after its start tag, up to its end tag. */
        bool elementContent()
        {
            // depth is above 0 throughout the body, so openNames.back() always has an element to
            // name here and in endTag().
            while (depth > 0)
            {
                if (pos >= in.size())
                    return refuse (XmlProblem::notXml,
                                   "it ends before the element <" + shown (openNames.back()) + "> is closed");

                if (in[pos] != '<')
                {
                    if (! characterData())
                        return false;
                    continue;
                }

                // The longer openings are tested before the shorter ones they begin with: a
                // comment and a CDATA section also start with "<!", and an end tag would otherwise
                // be taken for a start tag without a name.
                if (startsWith ("<!--"))
                {
                    if (! skipComment())
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    const auto end = in.find ("]]>", pos + 9);
                    if (end == std::string_view::npos)
                        return refuse (XmlProblem::notXml, "a CDATA section is not closed");
                    // Nine is the length of "<![CDATA[". The content is taken literally, so
                    // "&amp;" in it stays five characters, and it joins the text around it:
                    // a<![CDATA[b]]>c reaches the handler as one "abc".
                    pendingText.append (in.substr (pos + 9, end - pos - 9));
                    pos = end + 3;
                }
                else if (startsWith ("<!"))
                {
                    return markupDeclaration();
                }
                else if (startsWith ("<?"))
                {
                    return processingInstruction();
                }
                else if (startsWith ("</"))
                {
                    // Text is handed over before the tag that ends it, so that the handler
                    // receives it while the element it belongs to is still the current one.
                    // Comments do not flush; the text on both sides of one arrives joined.
                    flushText();
                    if (! endTag())
                        return false;
                }
                else
                {
                    flushText();
                    if (! startTag())
                        return false;
                }
            }

            return true;
        }

        // pos may equal the size of the text, where the comparison simply fails. Beyond it
        // compare() would throw, and in a noexcept function that ends the process, so pos must not
        // be moved past the end.
        bool startsWith (std::string_view s) const noexcept { return in.compare (pos, s.size(), s) == 0; }

        void skipSpace() noexcept
        {
            while (pos < in.size() && isSpace (in[pos]))
                ++pos;
        }

        // Overwrites what was stored before. The first problem is the one reported because the
        // steps return false right after it and nothing further is read.
        XmlReading fail (XmlProblem problem, std::string reason)
        {
            failure.problem = problem;
            failure.reason = std::move (reason);
            return failure;
        }

        // Does the same as refuse(): stores the reason and gives the false that a parsing step
        // returns.
        bool failWith (XmlProblem problem, std::string reason)
        {
            fail (problem, std::move (reason));
            return false;
        }

        // Document types and entity declarations get a problem of their own and are refused
        // unread, so the five names in reference() are the only entities there can be.
        bool markupDeclaration()
        {
            if (startsWith ("<!DOCTYPE") || startsWith ("<!ENTITY"))
                return refuse (XmlProblem::declaresDtd,
                               "it declares a document type or entities, which a state never holds");
            return refuse (XmlProblem::notXml, "it holds a '<!' that starts no comment or CDATA section");
        }

        bool processingInstruction()
        {
            return refuse (XmlProblem::processingInstruction,
                           "its text holds a processing instruction after the XML declaration");
        }

        bool skipComment()
        {
            // The search starts behind the four characters of "<!--", so the dashes of the opening
            // cannot serve as the closing too: "<!-->" is still an open comment.
            const auto end = in.find ("-->", pos + 4);
            if (end == std::string_view::npos)
                return failWith (XmlProblem::notXml, "a comment is not closed");
            pos = end + 3;
            return true;
        }

        /** The name at pos, or an empty view when none starts there. */
        std::string_view name()
        {
            const auto start = pos;
            if (pos >= in.size() || ! isNameStart (in[pos]))
                return {};
            while (pos < in.size() && isNameChar (in[pos]))
                ++pos;
            return in.substr (start, pos - start);
        }

        // what goes into the middle of the message, article included, as in "an element". A name
        // of exactly maxNameBytes passes.
        bool checkedName (std::string_view n, const char* what)
        {
            if (n.empty())
                return failWith (XmlProblem::notXml, std::string ("it holds ") + what + " without a valid name");
            if (n.size() > limits.maxNameBytes)
                return failWith (XmlProblem::nameTooLong, std::string ("it holds ") + what +
                                                              " whose name is longer than " +
                                                              std::to_string (limits.maxNameBytes) + " bytes");
            return true;
        }

        // Expects pos on '<' and leaves it behind the '>' or "/>". The handler hears of the
        // element before its attributes are read, so an error in an attribute comes after
        // startElement().
        bool startTag()
        {
            ++pos; // '<'
            const auto tag = name();
            if (! checkedName (tag, "an element"))
                return false;

            // Both limits are tested before counting, so maxDepth 1 admits the root and no child.
            // depth falls again when an element closes; numElements keeps growing over the whole
            // text.
            if (depth >= limits.maxDepth)
                return failWith (XmlProblem::tooDeep,
                                 "its elements nest deeper than " + std::to_string (limits.maxDepth) + " levels");
            if (numElements >= limits.maxElements)
                return failWith (XmlProblem::tooManyElements,
                                 "it holds more than " + std::to_string (limits.maxElements) + " elements");

            ++depth;
            ++numElements;
            // Has to stay in step with depth; closeElement() takes both back together.
            openNames.push_back (tag);
            handler.startElement (tag);

            attributeNames.clear();
            std::size_t numAttributes = 0;
            for (;;)
            {
                skipSpace();
                if (pos >= in.size())
                    return failWith (XmlProblem::notXml, "it ends inside the tag <" + shown (tag) + ">");

                if (startsWith ("/>"))
                {
                    pos += 2;
                    // An empty element gets its endElement() here, as no end tag will come for it.
                    closeElement();
                    return true;
                }
                if (in[pos] == '>')
                {
                    ++pos;
                    return true;
                }

                const auto attributeName = name();
                if (! checkedName (attributeName, "an attribute"))
                    return false;

                // Repeated names count as well, which also bounds the linear search through
                // attributeNames below.
                if (++numAttributes > limits.maxAttributes)
                    return failWith (XmlProblem::tooManyAttributes, "the element <" + shown (tag) + "> has more than " +
                                                                        std::to_string (limits.maxAttributes) +
                                                                        " attributes");
                skipSpace();
                if (pos >= in.size() || in[pos] != '=')
                    return failWith (XmlProblem::notXml, "the attribute " + shown (attributeName) + " has no value");
                ++pos;
                skipSpace();
                if (pos >= in.size() || (in[pos] != '"' && in[pos] != '\''))
                    return failWith (XmlProblem::notXml,
                                     "the value of the attribute " + shown (attributeName) + " is not quoted");

                // A repeated attribute's value is read all the same: pos has to get past it, and
                // an error in it still refuses the text.
                std::string value;
                if (! quotedValue (value))
                    return false;

                // Named twice: the first counts, as it does for every reader of a state.
                if (std::find (attributeNames.begin(), attributeNames.end(), attributeName) == attributeNames.end())
                {
                    attributeNames.push_back (attributeName);
                    handler.attribute (attributeName, std::move (value));
                }
            }
        }

        // Copies runs of plain characters and stops at the opening kind of quote or at '&'; the
        // other kind of quote is ordinary text, as in "it's". A quote written as &quot; is
        // appended by reference() and so does not end the value.
        bool quotedValue (std::string& value)
        {
            const char quote = in[pos++];
            for (;;)
            {
                const auto stop = in.find_first_of (quote == '"' ? "\"&" : "'&", pos);
                if (stop == std::string_view::npos)
                    return failWith (XmlProblem::notXml, "it ends inside an attribute's value");
                value.append (in.substr (pos, stop - pos));
                pos = stop;
                if (in[pos] == quote)
                {
                    ++pos;
                    return true;
                }
                if (! reference (value))
                    return false;
            }
        }

        // Takes one run of text and at most one reference, then returns to the loop in
        // elementContent(). "a&amp;b" needs two calls, which gather "a&b" in pendingText. At the
        // end of the input it returns true, and the loop reports the unclosed element.
        bool characterData()
        {
            const auto stop = in.find_first_of ("<&", pos);
            const auto end = stop == std::string_view::npos ? in.size() : stop;
            pendingText.append (in.substr (pos, end - pos));
            pos = end;
            return pos >= in.size() || in[pos] == '<' || reference (pendingText);
        }

        void flushText()
        {
            // Text of white space alone, such as the indentation between tags, is dropped;
            // otherwise it is passed on with its leading and trailing blanks.
            if (std::any_of (pendingText.begin(), pendingText.end(), [] (char c) { return ! isSpace (c); }))
                handler.text (std::move (pendingText));
            // Needed after the move as well, since a moved-from string has no specified content.
            pendingText.clear();
        }

        /** The reference at pos ('&'), appended to out as the character it stands for. */
        bool reference (std::string& out)
        {
            const auto start = pos;
            ++pos;

            if (startsWith ("#x") || startsWith ("#X"))
            {
                pos += 2;
                std::uint32_t code = 0;
                const auto digitsStart = pos;
                while (pos < in.size() && std::isxdigit (static_cast<unsigned char> (in[pos])) != 0)
                {
                    const auto c = in[pos];
                    // Setting bit 0x20 turns a capital letter into its small one: 'F' (0x46)
                    // becomes 'f' (0x66), and 0x66 - 0x61 + 10 gives 15.
                    const auto digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
                    // Stops at 0x110000, one past the last code point, so a long row of digits
                    // cannot wrap round to a valid character; character() refuses that value. The
                    // largest step in between, 0x110000 * 16 + 15, fits in 32 bits.
                    code = std::min<std::uint32_t> (0x110000, code * 16 + static_cast<std::uint32_t> (digit));
                    ++pos;
                }
                // Tested before the missing digits, so "&#xZ;" counts as unterminated, while
                // "&#x;" is a reference without digits.
                if (pos >= in.size() || in[pos] != ';')
                    return failWith (XmlProblem::unterminatedHexReference,
                                     "its text holds a character reference without its closing ';'");
                if (pos == digitsStart)
                    return failWith (XmlProblem::notXml, "its text holds a character reference without digits");
                ++pos;
                return character (code, out);
            }

            const auto semicolon = in.find (';', pos);
            // The distance runs from '&' to ';', 4 for "&amp;". A semicolon further off belongs to
            // later text, so the '&' is reported as standing alone.
            if (semicolon == std::string_view::npos || semicolon - start > maxReferenceBytes)
                return failWith (XmlProblem::notXml, "its text holds an '&' that starts no reference");

            const auto body = in.substr (pos, semicolon - pos);
            pos = semicolon + 1;

            if (! body.empty() && body[0] == '#')
            {
                if (body.size() == 1)
                    return failWith (XmlProblem::notXml, "its text holds a character reference without digits");
                std::uint32_t code = 0;
                for (const auto c : body.substr (1))
                {
                    if (c < '0' || c > '9')
                        return failWith (XmlProblem::notXml, "its text holds a character reference that is no number");
                    code = std::min<std::uint32_t> (0x110000, code * 10 + static_cast<std::uint32_t> (c - '0'));
                }
                return character (code, out);
            }

            static constexpr std::pair<std::string_view, char> named[] = {
                { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
            };
            for (const auto& [entity, c] : named)
            {
                // Case is ignored, so &AMP; is read like &amp;, although XML itself tells them
                // apart.
                if (equalsIgnoringCase (body, entity))
                {
                    out += c;
                    return true;
                }
            }
            return failWith (XmlProblem::notXml,
                             "its text refers to an entity &" + shown (body) + "; that XML does not define");
        }

        // The common end of hexadecimal and decimal references. Zero, the surrogates and the
        // capped 0x110000 are refused here, before appendUtf8() would encode them.
        bool character (std::uint32_t code, std::string& out)
        {
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return failWith (XmlProblem::notXml, "its text refers to a character that does not exist");
            appendUtf8 (out, code);
            return true;
        }

        bool endTag()
        {
            pos += 2;
            const auto tag = name();
            skipSpace();
            if (pos >= in.size() || in[pos] != '>')
                return failWith (XmlProblem::notXml, "an end tag is not closed");
            // The name needs no check of its own: a missing or overlong one cannot equal the open
            // element's name, which passed checkedName().
            if (tag != openNames.back())
                return failWith (XmlProblem::notXml,
                                 "the element <" + shown (openNames.back()) + "> ends with </" + shown (tag) + ">");
            ++pos;
            closeElement();
            return true;
        }

        void closeElement()
        {
            openNames.pop_back();
            --depth;
            handler.endElement();
        }

        // A view: the names in openNames and attributeNames point into the caller's text, which
        // must outlive the reader. Values and text are built as strings, since references change
        // them.
        std::string_view in;
        std::size_t pos = 0;
        const XmlLimits& limits;
        XmlHandler& handler;

        int depth = 0;
        std::size_t numElements = 0;
        std::vector<std::string_view> openNames;      // never more than the depth limit
        std::vector<std::string_view> attributeNames; // of the element being read
        std::string pendingText;
        XmlReading failure;
    };
} // namespace

XmlReading readXml (std::string_view text, const XmlLimits& limits, XmlHandler& handler)
{
    // limits and handler are held by reference in a temporary that lives until the end of this
    // statement; the result is returned by value and outlasts it.
    return Reader (text, limits, handler).read();
}

} // namespace schluerf
