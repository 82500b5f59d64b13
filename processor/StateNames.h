#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace processor
{

/** The names of the elements and attributes in a saved state that the instrument reads: the
    root's header (StateFormat), the parameters' children and the pieces' elements (TuningState,
    MpeSettings). A new piece or a new attribute of one is added to the list in StateNames.cpp.

    Only these names become the framework's names when a state from outside is read: StateBlock
    leaves every other element and attribute out before it builds the tree. The framework keeps
    each name it is given for an attribute, an element or a value tree in one sorted table shared
    by the whole process, inserting a new name by moving every name after it, and clears the table
    only now and then: thousands of new names a file, arriving in descending order, cost the square
    of their number and pile up from one file to the next. The names here are pooled once, when the
    list is first made. */
namespace StateNames
{
    /** The framework's names for a parameter's child of the state and its two attributes. */
    inline constexpr const char* parameterTag = "PARAM";
    inline constexpr const char* idAttribute = "id";
    inline constexpr const char* valueAttribute = "value";

    /** An element the instrument reads, with the attributes it reads on it. */
    struct Element
    {
        juce::Identifier tag;
        std::vector<juce::Identifier> attributes;

        /** The attribute of that name, or nullptr when the instrument reads none of that name here. */
        const juce::Identifier* findAttribute (std::string_view name) const noexcept;
    };

    /** The root's attributes (whatever the root's tag, which the reader of a block is given). */
    const Element& root();

    /** The root's children the instrument reads: the parameters' and the pieces'. */
    const Element* findChild (std::string_view tag) noexcept;
} // namespace StateNames
} // namespace processor
