/*
 * Feeds XML texts to the reader and checks both what it reports and what it hands to its handler.
 * A recorder turns each callback into one string, so a whole document can be compared as a list of
 * events in order. The shape cases run under deliberately small limits and look only at the
 * resulting problem and reason, while the two plain tests use the default limits and check the
 * decoded content.
 */
#include <gtest/gtest.h>

#include "common/XmlReader.h"

#include <string>
#include <vector>

namespace
{
using schluerf::XmlProblem;

/** Writes down what the reader hands over, one line per event. */
class Recorder final : public schluerf::XmlHandler
{
public:
    // The view owns no characters, so the name is copied into the event. The first character tells
    // the kinds of event apart: "<" for a start, a space for an attribute, ">" for an end and a
    // quote for text.
    void startElement (std::string_view name) override { events.push_back ("<" + std::string (name)); }
    void attribute (std::string_view name, std::string&& value) override
    {
        events.push_back (" " + std::string (name) + "=" + value);
    }
    void endElement() override { events.push_back (">"); }
    // The quotes make white space at either end of a text visible in a comparison.
    void text (std::string&& value) override { events.push_back ("'" + value + "'"); }

    std::vector<std::string> events;
};

schluerf::XmlReading read (const std::string& text, Recorder& recorder, const schluerf::XmlLimits& limits = {})
{
    return schluerf::readXml (text, limits, recorder);
}

std::string repeated (std::string_view part, std::size_t times)
{
    std::string out;
    out.reserve (part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// The text is a std::string because some cases are built by repetition at run time.
struct ShapeCase
{
    const char* what;
    std::string text;
    XmlProblem problem;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase. Failures then show the short label instead of the raw bytes of the struct.
void PrintTo (const ShapeCase& c, std::ostream* os)
{
    *os << c.what;
}

class XmlShapes : public ::testing::TestWithParam<ShapeCase>
{
};
} // namespace

// The byte order mark, the declaration and the comment yield no event. Of the two id attributes
// the first wins, &QUOT; is accepted in capitals, and the CDATA section joins the text around it
// into one event with its leading space kept. A self-closing element still gets its end event.
TEST (XmlReader, HandsOverElementsAttributesAndTextInDocumentOrder)
{
    Recorder recorder;
    const auto reading =
        read ("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a state --><S a=\"1 &amp; 2\" b='&lt;&#x263A;&#65;&QUOT;'>"
              "<P id=\"x\" id=\"y\"/> <![CDATA[<raw>]]> t&gt;<Q/></S> trailing words are ignored",
              recorder);

    ASSERT_EQ (reading.problem, XmlProblem::none) << reading.reason;
    // The literal is split before the A because a hex escape takes every hex digit that follows:
    // "\xBAA" would be one escape, not a byte and a letter.
    const std::vector<std::string> expected{ "<S",
                                             " a=1 & 2",
                                             " b=<\xE2\x98\xBA"
                                             "A\"",
                                             "<P",
                                             " id=x",
                                             ">",
                                             "' <raw> t>'",
                                             "<Q",
                                             ">",
                                             ">" };
    EXPECT_EQ (recorder.events, expected);
}

TEST_P (XmlShapes, TakesOrRefusesWithTheReason)
{
    const auto& c = GetParam();
    Recorder recorder;
    // Small enough that a case can sit exactly on a limit or one beyond it. Depth and element
    // count include the root: seven children and their parent make the allowed eight.
    schluerf::XmlLimits limits;
    limits.maxDepth = 4;
    limits.maxElements = 8;
    limits.maxAttributes = 3;
    limits.maxNameBytes = 5;

    const auto reading = read (c.text, recorder, limits);
    EXPECT_EQ (reading.problem, c.problem) << reading.reason;
    // A reason must be given exactly when the document is refused.
    EXPECT_EQ (reading.reason.empty(), c.problem == XmlProblem::none);
}

// Where two problems apply, the expected one shows which is met first: 100000 unclosed elements
// are too deep before their missing end tags matter, and a DTD is refused at its declaration,
// before &e; is ever expanded. Repeated attributes count towards the limit although only the first
// is handed over. An XML declaration may open the document, but any other processing instruction
// is refused.
INSTANTIATE_TEST_SUITE_P (
    Documents, XmlShapes,
    ::testing::Values (
        ShapeCase{ "nesting at the limit", "<a><a><a><a/></a></a></a>", XmlProblem::none },
        ShapeCase{ "nesting one beyond", "<a><a><a><a><a/></a></a></a></a>", XmlProblem::tooDeep },
        ShapeCase{ "unclosed nesting far beyond", repeated ("<a>", 100000), XmlProblem::tooDeep },
        ShapeCase{ "elements at the limit", "<a>" + repeated ("<b/>", 7) + "</a>", XmlProblem::none },
        ShapeCase{ "elements one beyond", "<a>" + repeated ("<b/>", 8) + "</a>", XmlProblem::tooManyElements },
        ShapeCase{ "attributes at the limit", "<a b='' c='' d=''/>", XmlProblem::none },
        ShapeCase{ "attributes one beyond", "<a b='' c='' d='' e=''/>", XmlProblem::tooManyAttributes },
        ShapeCase{ "one name repeated beyond the limit", "<a " + repeated ("b='' ", 4) + "/>",
                   XmlProblem::tooManyAttributes },
        ShapeCase{ "names at the limit", "<abcde vwxyz=''/>", XmlProblem::none },
        ShapeCase{ "an element name one beyond", "<abcdef/>", XmlProblem::nameTooLong },
        ShapeCase{ "an attribute name one beyond", "<a abcdef=''/>", XmlProblem::nameTooLong },
        ShapeCase{ "a self-referring entity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", XmlProblem::declaresDtd },
        ShapeCase{ "an entity declared inside", "<a><!ENTITY e 'x'></a>", XmlProblem::declaresDtd },
        ShapeCase{ "an unknown entity", "<a b='&e;'/>", XmlProblem::notXml },
        ShapeCase{ "a bare ampersand", "<a>fish & chips</a>", XmlProblem::notXml },
        ShapeCase{ "a reference to character 0", "<a b='&#0;'/>", XmlProblem::notXml },
        ShapeCase{ "a reference to a surrogate", "<a b='&#xD800;'/>", XmlProblem::notXml },
        ShapeCase{ "a reference beyond Unicode", "<a b='&#x7FFFFFFFFFFF;'/>", XmlProblem::notXml },
        ShapeCase{ "a hex reference without its end", "<a b='&#x41 '/>", XmlProblem::unterminatedHexReference },
        ShapeCase{ "a processing instruction in content", "<a><?x?></a>", XmlProblem::processingInstruction },
        ShapeCase{ "a processing instruction before the root", "<?xml version='1.0'?><?x?><a/>",
                   XmlProblem::processingInstruction },
        ShapeCase{ "mismatched end tag", "<a></b>", XmlProblem::notXml },
        ShapeCase{ "an open comment", "<a><!-- </a>", XmlProblem::notXml },
        ShapeCase{ "an open CDATA section", "<a><![CDATA[ </a>", XmlProblem::notXml },
        ShapeCase{ "an open value", "<a b='", XmlProblem::notXml },
        ShapeCase{ "an unquoted value", "<a b=c/>", XmlProblem::notXml },
        ShapeCase{ "nothing", "", XmlProblem::notXml }, ShapeCase{ "white space only", " \n\t", XmlProblem::notXml },
        ShapeCase{ "text only", "no state", XmlProblem::notXml },
        ShapeCase{ "a name that starts with a digit", "<1a/>", XmlProblem::notXml }));

TEST (XmlReader, ValuesFullOfReferencesAreDecodedWhole)
{
    // A tuning text inside a state: every line end is a reference.
    const auto lines = repeated ("1/1&#10;", 200000);
    Recorder recorder;
    // The value is 1.6 million bytes long and shrinks to 800000, as each eight-byte "1/1&#10;"
    // becomes four bytes. The default limits must let it through.
    const auto reading = read ("<a t=\"" + lines + "\"/>", recorder);
    ASSERT_EQ (reading.problem, XmlProblem::none) << reading.reason;
    // Start, attribute and end; asserted so that index 1 below exists.
    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_EQ (recorder.events[1], " t=" + repeated ("1/1\n", 200000));
}
