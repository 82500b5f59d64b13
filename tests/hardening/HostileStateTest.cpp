// States and sounds made to hurt, at the limits of their doors: a host's saved state (and the
// standalone application's, and the renderer's state files) and the musician's sounds folder.
// Each is taken whole or refused with its reason, never crashes, and leaves the instrument either
// with the state or exactly as it was.
#include <gtest/gtest.h>

#include "processor/OwnSounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"
#include "tests/support/ScratchFolder.h"

#include <functional>
#include <optional>
#include <string>

namespace
{
using Refusal = processor::StateBlock::Refusal;

// The single space after the declaration belongs to the text, so every text built on it starts
// with 39 bytes before the root.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Gives an empty string for zero times. The whole length is reserved first, as the families ask
// for texts up to the size limit and would otherwise make the string grow again and again.
std::string repeated (std::string_view part, std::size_t times)
{
    std::string out;
    out.reserve (part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

/** How many copies of a part fill what is left of the budget beside the rest of the text. */
std::size_t fill (std::size_t budget, std::size_t rest, std::string_view part)
{
    // Division rounds down, so the copies stay within the budget: with 1000 bytes, 200 of them for
    // the rest, the seven bytes of "<X></X>" fit 800 / 7 = 114 times and fill 798. The rest must
    // not exceed the budget, because the unsigned subtraction would wrap round to a huge count.
    return (budget - rest) / part.size();
}

// The root counts as an element and as a level of depth, so families that aim at those limits pass
// children for one less. Root attributes must bring their own leading space, as they follow the
// root's name directly.
std::string state (const std::string& children, const std::string& rootAttributes = {})
{
    return declaration + "<SCHLUERFORGEL" + rootAttributes + ">" + children + "</SCHLUERFORGEL>";
}

// Declaration and root tags take 39 + 15 + 16 = 70 bytes, which leaves 130 for the fixed tags a
// family adds. A family whose fixed part outgrows this would overrun its budget and fail the size
// assertion at the head of both tests.
constexpr std::size_t frame = 200; // the declaration, the root's tags and a parameter or two

/** Elements and attributes with names that are all different, as many as the limits and the
    budget allow, their names sharing a long prefix and coming in descending order: the order in
    which every new name would go to the front of a sorted table of names. */
std::string distinctNamesDescending (std::size_t budget)
{
    // Prefix and digits make names of 57 bytes, which must stay within maxNameBytes, since this
    // family is expected to be accepted.
    const std::string prefix (50, 'n');
    const auto name = [&prefix] (std::size_t number)
    {
        // Padding to seven digits makes the order of the texts equal the order of the numbers: 42
        // becomes 0000042 and sorts before 0000100. A number of more than seven digits would wrap
        // the unsigned subtraction.
        auto digits = std::to_string (number);
        return prefix + std::string (7 - digits.size(), '0') + digits;
    };

    std::string children;
    // Each element uses up one name for its tag and maxAttributes names for its attributes. The
    // start value covers maxElements such groups and the loop writes at most one group fewer, the
    // root being the missing element, so the count cannot run below zero.
    auto number = processor::StateBlock::maxElements * (processor::StateBlock::maxAttributes + 1);
    for (std::size_t element = 1; element < processor::StateBlock::maxElements; ++element)
    {
        std::string child = "<" + name (number--);
        for (std::size_t attribute = 0; attribute < processor::StateBlock::maxAttributes; ++attribute)
            child += " " + name (number--) + "=\"\"";
        child += "/>";
        // A child that no longer fits is dropped whole, which keeps the text well-formed under a
        // small budget.
        if (children.size() + child.size() + frame > budget)
            break;
        children += child;
    }
    return state (children);
}

// One kind of hostile text with its expected verdict. The text is made on demand because the two
// tests have different budgets, the host's limit and the sounds folder's, and the verdict must
// hold for both.
struct Family
{
    const char* what;
    std::function<std::string (std::size_t budget)> make; // a text of at most budget bytes
    Refusal refusal;                                      // by the block's checks
    // Left empty, the processor must agree with the block's checks. The two families that set it
    // read well but grow when saved: a bare quote is one byte coming in and six as &quot; going
    // out, and a block already at the element limit has no room for a further child.
    std::optional<Refusal> byProcessor{};                 // when the processor refuses what the block takes
};

// GoogleTest finds this through the argument's namespace and prints the description in a failure
// message instead of the object's raw bytes.
void PrintTo (const Family& f, std::ostream* os)
{
    *os << f.what;
}

const Family families[] = {
    { "nesting at the depth limit",
      [] (std::size_t)
      {
          // The root is the first level, so maxDepth - 1 nested elements reach exactly maxDepth.
          return state (repeated ("<X>", processor::StateBlock::maxDepth - 1) +
                        repeated ("</X>", processor::StateBlock::maxDepth - 1));
      },
      Refusal::none },
    { "nesting one level beyond",
      [] (std::size_t)
      {
          return state (repeated ("<X>", processor::StateBlock::maxDepth) +
                        repeated ("</X>", processor::StateBlock::maxDepth));
      },
      Refusal::tooDeep },
    { "nesting as deep as the size allows, closed",
      [] (std::size_t budget)
      {
          // Opening and closing tag are counted together, since each level costs both.
          const auto n = fill (budget, frame, "<X></X>");
          return state (repeated ("<X>", n) + repeated ("</X>", n));
      },
      Refusal::tooDeep },
    { "unclosed tags to the size limit",
      [] (std::size_t budget) { return declaration + repeated ("<X>", fill (budget, frame, "<X>")); },
      Refusal::tooDeep },
    { "siblings at the element limit",
      [] (std::size_t) { return state (repeated ("<U/>", processor::StateBlock::maxElements - 1)); }, Refusal::none },
    { "siblings to the size limit",
      [] (std::size_t budget) { return state (repeated ("<U/>", fill (budget, frame, "<U/>"))); },
      Refusal::tooManyElements },
    { "a value as long as the size allows",
      [] (std::size_t budget)
      { return state ("<PARAM id=\"fizz\" note=\"" + std::string (budget - frame, 'x') + "\" value=\"0.25\"/>"); },
      Refusal::none },
    { "attributes at the limit",
      [] (std::size_t)
      {
          // Counting starts at 2 because id and value already take two of the allowed attributes.
          std::string attributes;
          for (std::size_t i = 2; i < processor::StateBlock::maxAttributes; ++i)
              attributes += " a" + std::to_string (i) + "=\"\"";
          return state ("<PARAM id=\"fizz\" value=\"0.25\"" + attributes + "/>");
      },
      Refusal::none },
    { "attributes to the size limit",
      [] (std::size_t budget)
      {
          std::string attributes;
          // The size is tested before the next attribute is added, so 16 bytes are kept spare for
          // it: a12345="" with its leading space takes 10.
          for (std::size_t i = 0; attributes.size() + frame + 16 < budget; ++i)
              attributes += " a" + std::to_string (i) + "=\"\"";
          return state ("<PARAM id=\"fizz\" value=\"0.25\"" + attributes + "/>");
      },
      Refusal::tooManyAttributes },
    { "one attribute named again and again",
      [] (std::size_t budget) {
          // A name given twice is no ground for refusal in itself; here it is the number of
          // occurrences that breaks the limit, although they all share one name.
          return state ("<PARAM id=\"fizz\"" + repeated (" value=\"0.25\"", fill (budget, frame, " value=\"0.25\"")) +
                        "/>");
      },
      Refusal::tooManyAttributes },
    { "character references filling a value",
      [] (std::size_t budget)
      {
          // Five bytes of text stand for one line feed, so the value read is a fifth as long as
          // what was written.
          return state ("<PARAM id=\"fizz\" value=\"0.25\" note=\"" +
                        repeated ("&#10;", fill (budget, frame, "&#10;")) + "\"/>");
      },
      Refusal::none },
    { "named references filling a value",
      [] (std::size_t budget)
      {
          return state ("<PARAM id=\"fizz\" value=\"0.25\" note=\"" +
                        repeated ("&amp;", fill (budget, frame, "&amp;")) + "\"/>");
      },
      Refusal::none },
    { "comments in bulk",
      [] (std::size_t budget) { return state (repeated ("<!-- x -->", fill (budget, frame, "<!-- x -->"))); },
      Refusal::none },
    { "CDATA in bulk",
      [] (std::size_t budget)
      { return state ("<![CDATA[" + std::string (budget - frame, '<') + "]]><PARAM id=\"fizz\" value=\"0.25\"/>"); },
      Refusal::none },
    { "unknown children of a later version before many MPE children",
      [] (std::size_t)
      {
          // Halving rounds down, so both groups and the root together stay within the limit: if it
          // were 100, 49 of each and the root would make 99.
          const auto half = (processor::StateBlock::maxElements - 1) / 2;
          return state (repeated ("<LATER kind=\"new\"/>", half) +
                        repeated ("<MPE mode=\"on\" perNoteRange=\"24\" masterRange=\"2\"/>", half));
      },
      Refusal::none },
    { "one parameter's id on every child, beyond the element limit when saved again",
      [] (std::size_t)
      { return state (repeated ("<PARAM id=\"fizz\" value=\"0.25\"/>", processor::StateBlock::maxElements - 1)); },
      Refusal::none, Refusal::notTakenBack },
    { "quotes filling a known value, beyond the size limit when saved again",
      [] (std::size_t budget)
      { return state ("<PARAM id=\"fizz\" value=\"0.25\"/><PARAM id='" + std::string (budget - frame, '"') + "'/>"); },
      Refusal::none, Refusal::notTakenBack },
    { "distinct names in descending order, at the element and attribute limits", distinctNamesDescending,
      Refusal::none },
    { "a name at the limit",
      [] (std::size_t) { return state ("<" + std::string (processor::StateBlock::maxNameBytes, 'N') + "/>"); },
      Refusal::none },
    { "a name as long as the size allows",
      [] (std::size_t budget) { return state ("<" + std::string (budget - frame, 'N') + "/>"); },
      Refusal::nameTooLong },
    { "a self-referring entity",
      [] (std::size_t) { return std::string ("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>"); }, Refusal::declaresDtd },
    { "an entity used thousands of times",
      [] (std::size_t)
      {
          // Expanded, the 5000 uses would come to 300 million characters, while the text itself is
          // about 85 KB and fits the budget. The expected reason is the DTD, which shows that the
          // refusal does not depend on expanding anything.
          return "<!DOCTYPE SCHLUERFORGEL [<!ENTITY big \"" + std::string (60000, 'x') + "\">]>" +
                 state ("<PARAM id=\"fizz\" note=\"" + repeated ("&big;", 5000) + "\"/>");
      },
      Refusal::declaresDtd },
    { "a byte-order mark before the text",
      [] (std::size_t) { return "\xEF\xBB\xBF" + state ("<PARAM id=\"fizz\" value=\"0.25\"/>"); }, Refusal::none },
};

// The bytes go in as they are, without a detour through juce::String, so a byte-order mark reaches
// the reader unchanged.
juce::MemoryBlock blockOf (const std::string& text)
{
    return processor::StateBlock::withText (juce::MemoryBlock (text.data(), text.size()));
}

// Gives the value in the parameter's own units rather than 0 to 1. The ID must exist, as the
// pointer is used unchecked.
float plainValue (processor::SchluerforgelProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Carries no state of its own; each family runs through both tests below with a processor made
// afresh.
class HostileStates : public ::testing::TestWithParam<Family>
{
};
} // namespace

TEST_P (HostileStates, AtTheHostsLimitAreTakenOrRefusedWithoutHarm)
{
    const auto& family = GetParam();
    const auto text = family.make (processor::StateBlock::maxTextBytes);
    // A text over the limit would be refused for its size and hide the check the family is meant
    // to reach.
    ASSERT_LE (text.size(), processor::StateBlock::maxTextBytes);

    const auto block = blockOf (text);
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
    EXPECT_EQ (reading.refusal, family.refusal) << reading.reason;
    EXPECT_EQ (reading.reason.isEmpty(), family.refusal == Refusal::none);

    // Through the processor, as a host hands it over: taken, or the instrument as it was.
    processor::SchluerforgelProcessor processor;
    // No family mentions gain, so if it differs after a refusal, the refused load has touched the
    // instrument. The value is read back for the comparison because the parameter may round what
    // it was given.
    processor.getValueTreeState().getParameter ("gain")->setValueNotifyingHost (0.1f);
    const auto gainBefore = plainValue (processor, "gain");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto byProcessor = family.byProcessor.value_or (family.refusal);
    // setStateInformation returns nothing, so the verdict has to be asked for afterwards.
    const auto taken = processor.getLastStateReading();
    EXPECT_EQ (taken.refusal, byProcessor) << taken.reason;
    EXPECT_EQ (taken.reason.isEmpty(), byProcessor == Refusal::none);
    if (byProcessor != Refusal::none)
        EXPECT_EQ (plainValue (processor, "gain"), gainBefore);

    // Whatever came in, what the instrument saves now it takes back.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto again = processor::StateBlock::read (saved.getData(), saved.getSize(), "SCHLUERFORGEL");
    EXPECT_FALSE (again.wasRefused()) << again.reason;
}

// Only the block's verdict counts here, not byProcessor: the two families the processor turns down
// as notTakenBack are expected to be listed as usable and to load.
TEST_P (HostileStates, InTheSoundsFolderAreListedAndLoadedOrRefusedWithTheirReason)
{
    const auto& family = GetParam();
    const auto text = family.make (static_cast<std::size_t> (processor::OwnSounds::maxFileBytes));
    ASSERT_LE (text.size(), static_cast<std::size_t> (processor::OwnSounds::maxFileBytes));

    const auto home = testsupport::makeScratchFolder ("hostile-sound");
    ASSERT_NE (home, juce::File());
    {
        // Declared before the processor, so it is destroyed after it and the processor lives
        // entirely within the scratch home. The inner scope ends both before the folder is
        // deleted.
        const testsupport::ScopedDataHome dataHome (home);
        processor::SchluerforgelProcessor processor;
        const auto folder = processor.getSoundLibrary().getOwnSounds().getFolder();
        ASSERT_TRUE (folder.createDirectory());
        // The file holds the bare text, without the wrapping that blockOf gives a host's block.
        ASSERT_TRUE (folder.getChildFile ("Fremd.state").replaceWithData (text.data(), text.size()));

        const auto entries = processor.getSoundLibrary().getOwnSounds().list();
        // A refused file must still appear in the list, with its problem, and not be left out. The
        // assertion also protects the access to the first entry below.
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].usable, family.refusal == Refusal::none) << entries[0].problem;
        EXPECT_EQ (entries[0].problem.isEmpty(), family.refusal == Refusal::none);
        EXPECT_EQ (processor.getSoundLibrary().loadOwnSound ("Fremd").wasOk(), family.refusal == Refusal::none);
    }
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Families, HostileStates, ::testing::ValuesIn (families));

// An ordinary test can share this suite name because the parameterised ones are registered as
// Families/HostileStates.
TEST (HostileStates, TextBeyondTheSizeLimitIsRefusedUnread)
{
    // The value alone is as long as the limit, so the tags around it push the text over. It is
    // otherwise well-formed, which leaves size as the only ground for refusal.
    const auto text =
        state ("<PARAM id=\"fizz\" note=\"" + std::string (processor::StateBlock::maxTextBytes, 'x') + "\"/>");
    const auto block = blockOf (text);
    EXPECT_EQ (processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL").refusal,
               Refusal::tooLarge);
}
