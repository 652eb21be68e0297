#include "tests/processor/ProcessorFixture.h"
#include "tests/support/ProcessorInternals.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <thread>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
juce::MemoryBlock saveState (GloamweaverAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (GloamweaverAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::vector<float> rawValues (GloamweaverAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (
            p.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID())->load());
    return values;
}

float raw (GloamweaverAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

void setNormalised (GloamweaverAudioProcessor& p, const char* id, float normalised)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

// Builds a blob from XML text with JUCE's binary wrapping, as hosts and preset files carry it.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (State, BlobFormatIsMagicLengthOneLineXmlAndZero)
{
    GloamweaverAudioProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (blob.getSize(), (size_t) length + 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) length);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("GloamweaverParameters"));
    EXPECT_EQ (xml->getAttributeName (0), "ProgramName");
    EXPECT_EQ (xml->getAttributeName (1), "ProgramDescription");
    EXPECT_EQ (xml->getStringAttribute ("ProgramName"), "Default program");

    ASSERT_EQ (xml->getNumChildElements(), 47);
    int index = 0;
    for (auto* child : xml->getChildIterator())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index++]);
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getStringAttribute ("id"), param->getParameterID());
    }
}

TEST (State, SaveThenLoadRestoresEverythingAndClearsTheDelayLine)
{
    ProcessorRig source;
    juce::Random random (42);
    for (auto* param : source.processor.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    source.processor.presetsHandler.setProgramName ("Glass corridor");
    source.processor.presetsHandler.programDescription = "Long, dark, wide";
    const auto blob = saveState (source.processor);

    ProcessorRig target;
    target.set ("timeSmoothing", 0.0f);
    target.set ("timeMS", 100.0f);
    target.warmUp();
    // An echo is on its way through the ring...
    target.run (target.blockSize,
                [] (auto& b)
                {
                    b.setSample (0, 0, 1.0f);
                    b.setSample (1, 0, 1.0f);
                });
    loadState (target.processor, blob);

    EXPECT_EQ (rawValues (target.processor), rawValues (source.processor));
    EXPECT_EQ (target.processor.presetsHandler.programName, "Glass corridor");
    EXPECT_EQ (target.processor.presetsHandler.programDescription, "Long, dark, wide");
    EXPECT_EQ (internals (target.processor).pendingReset.load(), ResetType::clearState);

    // ... and is gone after the next block: with the input silent and the loaded settings
    // (whatever their delay), nothing but silence can come out.
    target.set ("timeUnit", valueOf (Unit::milliseconds));
    target.set ("timeSmoothing", 0.0f);
    target.set ("timeMS", 100.0f);
    target.set ("feedback", 0.0f);
    target.set ("mute", 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 40; ++i)
        peak = juce::jmax (peak, target.runSilence (target.blockSize).getMagnitude (0, 0, target.blockSize));
    EXPECT_EQ (internals (target.processor).pendingReset.load(), ResetType::none);
    EXPECT_LT (peak, 1e-6f);
}

TEST (State, SavedBlobLoadsInAFreshProcessorAndSavesByteIdentical)
{
    GloamweaverAudioProcessor source;
    juce::Random random (3);
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    const auto blob = saveState (source);

    GloamweaverAudioProcessor fresh;
    loadState (fresh, blob);
    EXPECT_EQ (saveState (fresh), blob);
}

TEST (State, UnreadableOrForeignBlobsChangeNothing)
{
    GloamweaverAudioProcessor reference;
    const auto valid = saveState (reference);

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append ("\x13\xf7\x00\x42", 4);
    const auto foreign = blobFromXml ("<OtherPlugin ProgramName=\"x\"><PARAM id=\"drywet\" value=\"0.9\"/></OtherPlugin>");
    const juce::MemoryBlock empty;
    const juce::MemoryBlock bareXml ("<GloamweaverParameters ProgramName=\"x\"/>", 40);

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& blob;
    };
    // Invalid UTF-8 in the text: a stray 0xff, and a multi-byte sequence cut off at the end.
    auto invalidUtf8 = [&] (const char* bytes, size_t count)
    {
        juce::MemoryBlock blob (valid);
        auto* text = static_cast<char*> (blob.getData()) + 8;
        const auto length = blob.getSize() - 9;
        std::memcpy (text + length - count, bytes, count);
        return blob;
    };
    const auto strayByte = invalidUtf8 ("\xff", 1);
    const auto cutSequence = invalidUtf8 ("\xe2\x82", 2);

    const Case cases[] = { { "truncated", truncated },
                           { "garbage", garbage },
                           { "foreign root", foreign },
                           { "empty", empty },
                           { "bare xml text", bareXml },
                           { "stray 0xff", strayByte },
                           { "cut multi-byte sequence", cutSequence } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GloamweaverAudioProcessor processor;
        setNormalised (processor, "feedback", 0.9f);
        processor.presetsHandler.setProgramName ("Mine");
        const auto before = rawValues (processor);

        loadState (processor, c.blob);
        EXPECT_EQ (rawValues (processor), before);
        EXPECT_EQ (processor.presetsHandler.programName, "Mine");
        EXPECT_EQ (internals (processor).pendingReset.load(), ResetType::none);
    }
}

TEST (State, MissingNameAndDescriptionGetTheirTexts)
{
    {
        GloamweaverAudioProcessor processor;
        loadState (processor, blobFromXml ("<GloamweaverParameters ProgramName=\"Tunnel\"/>"));
        EXPECT_EQ (processor.presetsHandler.programName, "Tunnel");
        EXPECT_EQ (processor.presetsHandler.programDescription,
                   "Current settings are based on \"Tunnel\".Click here to enter a description.");
    }
    {
        GloamweaverAudioProcessor processor;
        loadState (processor, blobFromXml ("<GloamweaverParameters/>"));
        EXPECT_EQ (processor.presetsHandler.programName, "(unnamed program)");
        EXPECT_EQ (processor.presetsHandler.programDescription,
                   "Current settings are based on \"(unnamed program)\".Click here to enter a description.");
    }
}

namespace
{
// Loads a state whose "width" (default 1, range -2 to 2) holds each text of the table: a
// corrupt text loads the default, a number loads that number limited to the range. "timeMS"
// holds "nan" throughout and must load its default of 500.
void expectStoredValuesReadAsNumbersOrDefaults()
{
    struct Case
    {
        const char* value;
        float expectedWidth;
    };
    const Case cases[] = {
        { "nan", 1.0f },   { "NaN", 1.0f }, { "inf", 1.0f },   { "-inf", 1.0f },    { "loud", 1.0f },
        { "", 1.0f },      { "  ", 1.0f },  { "1.5x", 1.0f },  { "1e999", 1.0f },   { "0x10", 1.0f },
        { "0,5", 1.0f },   { "--1", 1.0f }, { "1.25", 1.25f }, { " -0.5 ", -0.5f }, { "+0.75", 0.75f },
        { "1e-2", 0.01f }, { "99", 2.0f },  { "-99", -2.0f },  { "1e300", 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.value + "\"");
        GloamweaverAudioProcessor processor;
        setNormalised (processor, "width", 0.1f); // -1.6: neither the default nor any case's value
        loadState (processor, blobFromXml (juce::String ("<GloamweaverParameters ProgramName=\"p\">"
                                                         "<PARAM id=\"width\" value=\"")
                                           + c.value
                                           + "\"/>"
                                             "<PARAM id=\"timeMS\" value=\"nan\"/></GloamweaverParameters>"));
        const float width = raw (processor, "width");
        EXPECT_TRUE (std::isfinite (width));
        EXPECT_NEAR (width, c.expectedWidth, 1e-6f);
        EXPECT_FLOAT_EQ (raw (processor, "timeMS"), 500.0f);
    }
}

// Puts the whole process under a locale whose decimal separator is a comma, as a host or
// desktop may, and restores the previous one afterwards. scripts/setup.sh generates it.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        const char* current = std::setlocale (LC_ALL, nullptr);
        previous = current != nullptr ? current : "C";
        active = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    ~ScopedCommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    bool active = false;

private:
    std::string previous;
};
} // namespace

TEST (State, CorruptStoredValuesLoadTheDefault)
{
    expectStoredValuesReadAsNumbersOrDefaults();
}

TEST (State, LoadsEveryValueUnderADecimalCommaLocale)
{
    GloamweaverAudioProcessor source;
    juce::Random random (5);
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    const auto blob = saveState (source);

    ScopedCommaLocale comma;
    // Missing locale is a failure, not a skip: the set-up script installs it.
    ASSERT_TRUE (comma.active) << "locale de_DE.UTF-8 is missing: run scripts/setup.sh";
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    GloamweaverAudioProcessor target;
    loadState (target, blob);
    EXPECT_EQ (rawValues (target), rawValues (source));
    EXPECT_EQ (saveState (target), blob) << "saved text keeps the '.'";

    expectStoredValuesReadAsNumbersOrDefaults();
}

TEST (State, OnlyParamElementsCountAndMissingParametersLoadTheirDefaults)
{
    GloamweaverAudioProcessor processor;
    setNormalised (processor, "width", 0.1f);

    // A stray element carrying an "id", a duplicate PARAM (the first one counts), and no
    // PARAM for "width" at all.
    loadState (processor, blobFromXml ("<GloamweaverParameters ProgramName=\"p\">"
                                       "<PRARAM id=\"timeMS\" value=\"nan\"/>"
                                       "<PARAM id=\"feedback\" value=\"0.25\"/>"
                                       "<PARAM id=\"feedback\" value=\"1.75\"/>"
                                       "<PARAM id=\"nosuchparameter\" value=\"3\"/>"
                                       "</GloamweaverParameters>"));
    EXPECT_FLOAT_EQ (raw (processor, "timeMS"), 500.0f);
    EXPECT_FLOAT_EQ (raw (processor, "feedback"), 0.25f);
    EXPECT_FLOAT_EQ (raw (processor, "width"), 1.0f);

    // The tree the parameters now follow holds one PARAM per parameter, in creation order.
    const auto state = processor.parameters.copyState();
    ASSERT_EQ (state.getNumChildren(), 47);
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        EXPECT_TRUE (state.getChild (i).hasType ("PARAM"));
        EXPECT_EQ (state.getChild (i)["id"].toString(),
                   dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i])->getParameterID());
    }
}

// "Oversampling" came after the first 46 parameters. A state saved before it (no PARAM for it)
// loads it as "Off", whatever was set, so that the state sounds as it did; a state that names
// it restores it like any other parameter.
TEST (State, AStateWithoutOversamplingLoadsItAsOff)
{
    GloamweaverAudioProcessor processor;
    setNormalised (processor, "Oversampling", 1.0f); // "4x"
    setNormalised (processor, "width", 0.1f);

    loadState (processor, blobFromXml ("<GloamweaverParameters ProgramName=\"old\">"
                                       "<PARAM id=\"feedback\" value=\"0.25\"/>"
                                       "</GloamweaverParameters>"));
    EXPECT_FLOAT_EQ (raw (processor, "Oversampling"), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, "width"), 1.0f); // so do the older ones

    loadState (processor, blobFromXml ("<GloamweaverParameters ProgramName=\"new\">"
                                       "<PARAM id=\"Oversampling\" value=\"1\"/>"
                                       "</GloamweaverParameters>"));
    EXPECT_FLOAT_EQ (raw (processor, "Oversampling"), 1.0f);
}

TEST (State, LockedMixSurvivesLoadResetAndRandomise)
{
    GloamweaverAudioProcessor source;
    setNormalised (source, "drywet", 0.9f);
    const auto blob = saveState (source);

    GloamweaverAudioProcessor processor;
    setNormalised (processor, "drywet", 0.3f);
    processor.lockParameter ("drywet", true);
    EXPECT_TRUE (processor.isParameterLocked ("drywet"));
    EXPECT_FALSE (processor.isParameterLocked ("feedback"));

    loadState (processor, blob);
    EXPECT_NEAR (raw (processor, "drywet"), 0.3f, 1e-6f);
    processor.resetParameters();
    EXPECT_NEAR (raw (processor, "drywet"), 0.3f, 1e-6f);
    for (int i = 0; i < 20; ++i)
    {
        processor.randomizeParameters();
        ASSERT_NEAR (raw (processor, "drywet"), 0.3f, 1e-6f);
    }

    processor.lockParameter ("drywet", false);
    loadState (processor, blob);
    EXPECT_NEAR (raw (processor, "drywet"), 0.9f, 1e-6f);
}

TEST (State, ResetSetsTheDefaultProgramButKeepsNotePriority)
{
    GloamweaverAudioProcessor processor;
    juce::Random random (11);
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    setNormalised (processor, "voicesteal", 0.0f); // "Lowest"

    processor.resetParameters();
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param->getParameterID() == "voicesteal")
            EXPECT_EQ (param->getValue(), 0.0f);
        else
            EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << param->getParameterID();
    }
    EXPECT_EQ (processor.presetsHandler.programName, "Default program");
    EXPECT_EQ (processor.presetsHandler.programDescription,
               "Current settings are based on the default program. Click here to enter a description.");
}

TEST (State, RandomiseKeepsItsHandsOffAndDrawsInsideTheIntervals)
{
    GloamweaverAudioProcessor processor;
    const char* untouched[] = { "mute", "inputGain", "outputGain", "timeTune", "duckSide", "voicesteal" };
    setNormalised (processor, "mute", 1.0f);
    setNormalised (processor, "inputGain", 0.8f);
    setNormalised (processor, "outputGain", 0.2f);
    setNormalised (processor, "timeTune", 0.7f);
    setNormalised (processor, "duckSide", 1.0f);
    setNormalised (processor, "voicesteal", 1.0f / 3.0f);
    std::map<juce::String, float> before;
    for (auto* id : untouched)
        before[id] = processor.parameters.getParameter (id)->getValue();

    int monoOn = 0, feedbackRandom = 0;
    const int draws = 600;
    for (int i = 0; i < draws; ++i)
    {
        processor.randomizeParameters();
        for (auto* id : untouched)
            ASSERT_EQ (processor.parameters.getParameter (id)->getValue(), before[id]) << id;

        const float feedback = processor.parameters.getParameter ("feedback")->getValue();
        ASSERT_GE (feedback, 0.25f - 1e-6f);
        ASSERT_LE (feedback, 0.75f + 1e-6f);
        feedbackRandom += feedback != 0.5f;

        const float mix = processor.parameters.getParameter ("drywet")->getValue();
        ASSERT_TRUE (mix == 0.5f || (mix >= 0.25f - 1e-3f && mix <= 1.0f));

        monoOn += raw (processor, "monoInput") > 0.5f;
    }

    EXPECT_EQ (processor.presetsHandler.programName, "Randomized program");
    // Half of the draws keep the default; a random monoInput is on for a third of its range.
    EXPECT_NEAR (feedbackRandom / (double) draws, 0.5, 0.08);
    EXPECT_NEAR (monoOn / (double) draws, 0.5 / 3.0, 0.06);
}

TEST (State, FirstChangeAfterANameAppendsOneStar)
{
    // The test runs on the message thread, as the editor and the menu bar do.
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    auto savedName = [] (GloamweaverAudioProcessor& p)
    {
        const auto blob = saveState (p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        return xml != nullptr ? xml->getStringAttribute ("ProgramName") : juce::String ("(unreadable)");
    };

    GloamweaverAudioProcessor processor;
    processor.resetParameters();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (savedName (processor), "Default program") << "the reset's own changes are not modifications";

    // A change on the message thread marks the name at once: a state saved right after it,
    // before any timer could run, carries the star.
    processor.parameters.getParameter ("feedback")->setValueNotifyingHost (0.7f);
    EXPECT_EQ (savedName (processor), "Default program*");
    processor.parameters.getParameter ("width")->setValueNotifyingHost (0.1f);
    EXPECT_EQ (savedName (processor), "Default program*");

    // Loading or randomising sets a new name that their own changes do not mark.
    processor.presetsHandler.setProgramName ("Tunnel");
    const auto blob = saveState (processor);
    processor.parameters.getParameter ("feedback")->setValueNotifyingHost (0.2f);
    EXPECT_EQ (savedName (processor), "Tunnel*");
    loadState (processor, blob); // feedback back to its stored value
    EXPECT_EQ (savedName (processor), "Tunnel");
    processor.randomizeParameters();
    EXPECT_EQ (savedName (processor), "Randomized program");

    // A change made on another thread (tap tempo on the audio thread) only raises a flag,
    // which the message thread's timer turns into the star.
    processor.resetParameters();
    std::thread audio ([&] { internals (processor).updateTimeMSParam (250.0f); });
    audio.join();
    EXPECT_EQ (processor.presetsHandler.programName, "Default program");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (savedName (processor), "Default program*");
}

TEST (State, ListenerHearsNameChangesOnTheMessageThread)
{
    struct Listener : PresetHandlerListener
    {
        void presetNameChanged (const juce::String& name) override
        {
            names.add (name);
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        juce::StringArray names;
        bool onMessageThread = true;
    } listener;

    GloamweaverAudioProcessor processor;
    processor.presetsHandler.listener = &listener;
    processor.resetParameters();
    EXPECT_EQ (listener.names.joinIntoString ("|"), "Default program|Default program");

    // A change on the message thread is told at once.
    processor.parameters.getParameter ("width")->setValueNotifyingHost (0.2f);
    EXPECT_EQ (listener.names.joinIntoString ("|"), "Default program|Default program|Default program*");
    processor.resetParameters();

    // A change on another thread reaches the listener from the message thread's timer.
    std::thread audio ([&] { internals (processor).updateTimeMSParam (250.0f); });
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (listener.names[listener.names.size() - 1], "Default program*");
    EXPECT_TRUE (listener.onMessageThread);
    processor.presetsHandler.listener = nullptr;
}

TEST (State, PanicZeroesFeedbackAndSaturationAndSilencesTheTail)
{
    ProcessorRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeMS", 50.0f);
    rig.set ("feedback", 0.95f);
    rig.set ("Saturation", 0.4f);
    rig.set ("width", 0.3f);
    rig.set ("timeUnit", valueOf (Unit::milliseconds));
    rig.warmUp();
    rig.run (rig.blockSize, [] (auto& b) { b.setSample (0, 0, 1.0f); });
    // Echoes come every 2400 samples: look at ten blocks to see the tail ringing.
    float ringing = 0.0f;
    for (int i = 0; i < 30; ++i)
        ringing = juce::jmax (ringing, rig.runSilence (rig.blockSize).getMagnitude (0, rig.blockSize));
    ASSERT_GT (ringing, 0.01f) << "a tail is ringing";

    const auto before = rawValues (rig.processor);
    rig.processor.scheduleReset (ResetType::panic);
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i)
        peak = juce::jmax (peak, rig.runSilence (rig.blockSize).getMagnitude (0, rig.blockSize));
    EXPECT_LT (peak, 1e-6f);

    const auto after = rawValues (rig.processor);
    const auto& params = rig.processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID();
        if (id == "feedback" || id == "Saturation")
            EXPECT_EQ (after[(size_t) i], 0.0f) << id;
        else
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << id;
    }
}
