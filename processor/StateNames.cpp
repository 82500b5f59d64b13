/*
 * Holds the names the instrument reads from a saved state in two tables, one for the root's
 * attributes and one for its child elements, and looks up incoming text in them. A reader goes
 * from root() or findChild() to an Element and from there to findAttribute(). Both lookups compare
 * characters, so text from outside does not become a framework name on the way.
 */
#include "processor/StateNames.h"

#include "processor/MpeSettings.h"
#include "processor/StateFormat.h"
#include "processor/TuningState.h"

#include <initializer_list>

namespace processor
{

namespace StateNames
{
    namespace
    {
        bool named (const juce::Identifier& name, std::string_view text) noexcept
        {
            // sizeInBytes() counts the closing zero, so one is taken off: for "PARAM" it gives 6
            // and the view spans 5 characters. Whole names must agree, so neither "PARAMS" nor
            // "param" matches.
            const auto ownName = name.getCharPointer();
            return std::string_view (ownName.getAddress(), ownName.sizeInBytes() - 1) == text;
        }

        Element element (const char* tag, std::initializer_list<const char*> attributes)
        {
            Element made;
            // A null tag leaves the name unset, as root() needs it.
            if (tag != nullptr)
                made.tag = juce::Identifier (tag);
            for (const auto* attribute : attributes)
                made.attributes.emplace_back (attribute);
            return made;
        }

        const std::vector<Element>& children()
        {
            // Made on first use and kept until the process ends, so the pointers handed out by the
            // lookups stay valid.
            static const std::vector<Element> list{
                element (parameterTag, { idAttribute, valueAttribute }),
                element (TuningState::tag, { TuningState::scaleAttribute, TuningState::mappingAttribute }),
                element (MpeSettings::tag, { MpeSettings::modeAttribute, MpeSettings::perNoteRangeAttribute,
                                             MpeSettings::masterRangeAttribute }),
            };
            return list;
        }
    } // namespace

    const juce::Identifier* Element::findAttribute (std::string_view name) const noexcept
    {
        for (const auto& attribute : attributes)
            if (named (attribute, name))
                return &attribute;
        return nullptr;
    }

    const Element& root()
    {
        static const Element header = element (nullptr, { StateFormat::versionAttribute, StateFormat::programAttribute,
                                                          StateFormat::changedAttribute, StateFormat::soundAttribute });
        return header;
    }

    const Element* findChild (std::string_view tag) noexcept
    {
        for (const auto& child : children())
            if (named (child.tag, tag))
                return &child;
        return nullptr;
    }
} // namespace StateNames
} // namespace processor
