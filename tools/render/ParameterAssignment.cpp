/*
 * Turns "ID=VALUE" text into a checked value for one of the processor's ranged parameters, and
 * lists those parameters with their kinds, ranges and defaults. parseAssignment looks the ID up
 * with findParameter, suggests the nearest ID by edit distance when it is unknown, and then checks
 * the value by parameter kind: bool words, choice texts or indices, or numbers held to the range.
 * The resulting ParameterAssignment keeps the value in the parameter's own units; applyTo converts
 * it to the normalised form only when it is set on a processor.
 */
#include "tools/render/ParameterAssignment.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
// A whole, finite number and nothing else ("0.5", "-3", "1e3"); not "0.5dB" or "nan".
bool parseNumber (const juce::String& text, double& value)
{
    // Trimming lets blanks around the number pass; text that trims to nothing is not a number.
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;

    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    // strtod must consume the whole text, and infinities and NaN are rejected.
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

// Case-insensitive edit distance counting insertions, deletions and substitutions, kept in two
// rows of the table: "dely" against "Delay" is 1.
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto s = a.toLowerCase(), t = b.toLowerCase();
    const int n = s.length(), m = t.length();
    std::vector<int> previous ((size_t) m + 1), current ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        previous[(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int substitution = previous[(size_t) j - 1] + (s[i - 1] == t[j - 1] ? 0 : 1);
            current[(size_t) j] = juce::jmin (substitution, previous[(size_t) j] + 1, current[(size_t) j - 1] + 1);
        }
        std::swap (previous, current);
    }
    // After the final swap the last row computed is in previous.
    return previous[(size_t) m];
}

juce::String formatNumber (double value)
{
    // Six decimals with trailing zeros and then a bare point removed: 0.5 becomes "0.5", 100.0
    // becomes "100", and a negative zero becomes "0".
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String choiceList (const juce::StringArray& choices)
{
    juce::StringArray items;
    for (int i = 0; i < choices.size(); ++i)
        items.add (juce::String (i) + " " + quoted (choices[i]));
    return items.joinIntoString (", ");
}

RenderError badValue (const juce::String& message)
{
    return { ExitCode::badValue, message };
}
} // namespace

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Linear search by parameter ID; parameters that are not ranged are skipped, and nullptr means
    // no match.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

juce::String closestParameterId (const juce::String& name, juce::AudioProcessor& processor)
{
    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        // A parameter counts by the nearer of its ID and its name; ties keep the earlier
        // parameter, and with no ranged parameters the result stays empty.
        const int distance =
            juce::jmin (editDistance (name, ranged->getParameterID()), editDistance (name, ranged->getName (100)));
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = ranged->getParameterID();
        }
    }
    return best;
}

void ParameterAssignment::applyTo (juce::AudioProcessor& processor) const
{
    // An ID that no longer exists is ignored; the stored value is in the parameter's own units and
    // is normalised here.
    if (auto* param = findParameter (processor, id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

RenderError parseAssignment (const juce::String& text, juce::AudioProcessor& processor, ParameterAssignment& result)
{
    const int equals = text.indexOfChar ('=');
    // A missing "=" or one in first place ("=5") is a usage error; only the first "=" splits, so
    // the value text may contain more.
    if (equals <= 0)
        return { ExitCode::usage, "--set expects ID=VALUE, got " + quoted (text) };

    const auto id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1).trim();
    auto* param = findParameter (processor, id);
    if (param == nullptr)
        return { ExitCode::unknownParameter, "unknown parameter " + quoted (id) + "; did you mean "
                                                 + quoted (closestParameterId (id, processor))
                                                 + "? (--list-parameters lists them all)" };

    result.id = id;

    // Bool words are matched case-insensitively, after trimming.
    if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        const auto word = valueText.toLowerCase();
        if (word == "on" || word == "true" || word == "yes" || word == "1")
            result.value = 1.0f;
        else if (word == "off" || word == "false" || word == "no" || word == "0")
            result.value = 0.0f;
        else
            return badValue (id + " is on or off (1 or 0), not " + quoted (valueText));
        return RenderError::none();
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // The choice texts come first: "1" in a list of note values is the whole note.
        // Some texts end in a blank ("1/8d "), so they are compared trimmed.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].trim().equalsIgnoreCase (valueText))
            {
                result.value = (float) i;
                return RenderError::none();
            }

        double index = 0.0;
        // Only a whole, non-negative index below the number of choices is accepted: "2" of three
        // choices is the third, "1.5" is refused.
        if (parseNumber (valueText, index) && index == std::floor (index) && index >= 0 && index < choice->choices.size())
        {
            result.value = (float) index;
            return RenderError::none();
        }
        return badValue ("no choice " + quoted (valueText) + " for " + id + "; choices: " + choiceList (choice->choices));
    }

    double number = 0.0;
    if (! parseNumber (valueText, number))
        return badValue (id + " expects a number, not " + quoted (valueText));

    const auto& range = param->getNormalisableRange();
    const bool isInt = dynamic_cast<juce::AudioParameterInt*> (param) != nullptr;
    // Whole-number parameters refuse fractions before the range check.
    if (isInt && number != std::floor (number))
        return badValue (id + " expects a whole number, not " + quoted (valueText));

    // The ends are stored as floats and listed rounded, so a value within half a step of an
    // end (or, for a continuous range, within the float's precision) counts as that end.
    const double span = (double) range.end - (double) range.start;
    // Example: a step of 1 gives a tolerance of 0.5; a continuous range of 20 to 20000 gives about
    // 0.02, so 20000.01 is accepted.
    const double tolerance = range.interval > 0.0f ? 0.5 * (double) range.interval : 1.0e-6 * span;
    if (number < (double) range.start - tolerance || number > (double) range.end + tolerance)
        return badValue ("value " + valueText + " is outside the range of " + id + ", " + formatNumber (range.start) + " to "
                         + formatNumber (range.end));

    // A value accepted within the tolerance is pulled back onto the range end it was close to.
    result.value = juce::jlimit (range.start, range.end, (float) number);
    return RenderError::none();
}

juce::String describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        const auto& range = param->getNormalisableRange();
        // The default is stored normalised, so it is converted back to the parameter's own units
        // before printing.
        const float defaultValue = param->convertFrom0to1 (param->getDefaultValue());
        juce::String kind, defaultText, choices;

        if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
        {
            kind = "bool  on/off";
            // The default reads as on when above one half.
            defaultText = defaultValue > 0.5f ? "on" : "off";
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            kind = "choice 0.." + juce::String (choice->choices.size() - 1);
            defaultText =
                juce::String (juce::roundToInt (defaultValue)) + " " + quoted (choice->choices[juce::roundToInt (defaultValue)]);
            choices = "  choices: " + choiceList (choice->choices);
        }
        else if (dynamic_cast<juce::AudioParameterInt*> (param) != nullptr)
        {
            kind = "int   " + formatNumber (range.start) + ".." + formatNumber (range.end);
            defaultText = formatNumber (defaultValue);
        }
        else
        {
            kind = "float " + formatNumber (range.start) + ".." + formatNumber (range.end) + " step "
                   + formatNumber (range.interval);
            defaultText = formatNumber (defaultValue);
        }

        // Fixed-width columns of 18, 25 and 32 characters keep the ID, name and kind aligned from
        // line to line.
        text << param->getParameterID().paddedRight (' ', 18) << param->getName (100).paddedRight (' ', 25)
             << kind.paddedRight (' ', 32) << "default " << defaultText << choices << "\n";
    }
    return text;
}
