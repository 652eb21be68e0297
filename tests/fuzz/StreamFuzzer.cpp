// libFuzzer target: the input is a stream of operations as a host and an editor would send
// them to one fresh processor: parameter changes (in range and out of range), MIDI at any
// position, transport reports (NaN, negative, huge), audio blocks of any size with NaN,
// infinity and denormals, state saves and loads, and re-preparations at other rates and bus
// layouts. After every processed block the output must be finite and within the safety clip,
// and every parameter inside its range; anything else aborts so that libFuzzer keeps the input.
//
// Byte format (tests/fuzz/make_stream_corpus.py writes the seeds): one opcode byte, then the
// operation's own bytes; a stream that runs out reads zeros.

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint16_t u16() { return (std::uint16_t) (byte() | (byte() << 8)); }

    template <typename T>
    T raw()
    {
        unsigned char bytes[sizeof (T)];
        for (auto& b : bytes)
            b = byte();
        T value;
        std::memcpy (&value, bytes, sizeof (T));
        return value;
    }

    // Ordinary values most of the time, the values hosts get wrong the rest.
    double number (double scale)
    {
        switch (byte() % 10)
        {
            case 0: return raw<double>();
            case 1: return std::numeric_limits<double>::quiet_NaN();
            case 2: return std::numeric_limits<double>::infinity();
            case 3: return -std::numeric_limits<double>::infinity();
            case 4: return -scale * u16() / 64.0;
            case 5: return 1.0e300;
            case 6: return 0.0;
            default: return scale * u16() / 64.0;
        }
    }
};

struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

[[noreturn]] void fail (const char* what, double value, int a, int b)
{
    std::fprintf (stderr, "%s: %g (%d, %d)\n", what, value, a, b);
    std::abort();
}

struct Session
{
    explicit Session (Reader& r)
        : in (r)
    {
        processor.setPlayHead (&playHead);
        prepare (48000.0, 256);
    }

    void prepare (double rate, int block)
    {
        processor.prepareToPlay (rate, block);
        preparedBlock = block;
    }

    int channels() const { return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()); }

    void changeParameter()
    {
        auto& params = processor.getParameters();
        auto* param = params[in.byte() % params.size()];
        float value = 0.0f;
        // No NaN here: JUCE's float parameters store it as given, and a later state save then
        // converts it to an int inside juce::serialiseDouble, which is undefined behaviour in
        // JUCE itself. NaN reaches the processor through the transport and the audio instead.
        switch (in.byte() % 6)
        {
            case 0:
                value = in.raw<float>();
                value = std::isnan (value) ? 2.0f : value;
                break;
            case 1: value = -std::numeric_limits<float>::infinity(); break;
            case 2: value = -(float) in.u16() / 256.0f; break;
            case 3: value = 1.0f + (float) in.u16() / 256.0f; break;
            default: value = (float) in.u16() / 65535.0f; break;
        }
        // JUCE's parameters keep a value outside 0..1 as they are given it (a boolean keeps 1.5,
        // a float NaN), so the range check leaves such a parameter alone until it gets a value
        // within the contract again; the output checks hold throughout.
        outsideContract[param->getParameterIndex()] = ! (value >= 0.0f && value <= 1.0f);
        const bool gesture = (in.byte() & 1) != 0;
        if (gesture)
            param->beginChangeGesture();
        param->setValueNotifyingHost (value);
        if (gesture)
            param->endChangeGesture();
    }

    void addMidi()
    {
        const int count = 1 + in.byte() % 8;
        for (int i = 0; i < count; ++i)
        {
            const int position = (int) (std::int16_t) in.u16(); // before, inside or after the block
            const int channel = 1 + in.byte() % 16;
            const auto a = (juce::uint8) (in.byte() & 0x7f);
            const auto b = (juce::uint8) (in.byte() & 0x7f);
            switch (in.byte() % 9)
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, a, b), position); break;
                case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, a, b), position); break;
                case 2: midi.addEvent (juce::MidiMessage::controllerEvent (channel, a, b), position); break;
                case 3: midi.addEvent (juce::MidiMessage::allNotesOff (channel), position); break;
                case 4: midi.addEvent (juce::MidiMessage::midiClock(), position); break;
                case 5: midi.addEvent (juce::MidiMessage::pitchWheel (channel, a << 7 | b), position); break;
                case 6: midi.addEvent (juce::MidiMessage::programChange (channel, a), position); break;
                case 7:
                {
                    juce::uint8 sysex[64];
                    const int length = a % (int) sizeof (sysex);
                    for (int k = 0; k < length; ++k)
                        sysex[k] = (juce::uint8) (in.byte() & 0x7f);
                    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, length), position);
                    break;
                }
                default:
                {
                    // Raw bytes, as a careless host might pass them on.
                    const juce::uint8 bytes[3] = { (juce::uint8) (0x80 | in.byte()), a, b };
                    midi.addEvent (bytes, 1 + in.byte() % 3, position);
                    break;
                }
            }
        }
    }

    void setTransport()
    {
        const auto flags = in.byte();
        if ((flags & 1) == 0)
        {
            playHead.position = {};
            return;
        }
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying ((flags & 2) != 0);
        info.setIsLooping ((flags & 4) != 0);
        info.setIsRecording ((flags & 8) != 0);
        if ((flags & 16) != 0)
            info.setBpm (in.number (4.0));
        if ((flags & 32) != 0)
            info.setPpqPosition (in.number (16.0));
        if ((flags & 64) != 0)
        {
            info.setTimeInSamples (in.raw<std::int64_t>());
            info.setTimeInSeconds (in.number (1.0));
            info.setPpqPositionOfLastBarStart (in.number (16.0));
        }
        if ((flags & 128) != 0)
        {
            info.setTimeSignature (
                juce::AudioPlayHead::TimeSignature { (int) (std::int8_t) in.byte(), (int) (std::int8_t) in.byte() });
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { in.number (16.0), in.number (16.0) });
        }
        playHead.position = info;
    }

    void processAudio()
    {
        const int selector = in.byte();
        int numSamples = in.u16() % 4097;
        if (selector % 16 == 0)
            numSamples = preparedBlock * (2 + selector % 5) + 1; // larger than prepared
        const int numChannels = channels();
        buffer.setSize (numChannels, numSamples, false, false, true);

        juce::Random random ((juce::int64) in.u16());
        const float amplitude = (float) (1 + in.byte() % 32) / 8.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

        // Poison: NaN, infinity, denormals and huge values, at a few places or throughout.
        const int poisons = in.byte() % 8;
        for (int p = 0; p < poisons && numSamples > 0; ++p)
        {
            const int ch = in.byte() % numChannels;
            const int start = in.u16() % numSamples;
            const int length = juce::jmin (numSamples - start, 1 + in.u16() % 512);
            float value = 0.0f;
            switch (in.byte() % 6)
            {
                case 0: value = std::numeric_limits<float>::quiet_NaN(); break;
                case 1: value = std::numeric_limits<float>::infinity(); break;
                case 2: value = -std::numeric_limits<float>::infinity(); break;
                case 3: value = std::numeric_limits<float>::denorm_min() * (float) (1 + in.byte()); break;
                case 4: value = 1.0e30f; break;
                default: value = in.raw<float>(); break;
            }
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch, start), value, length);
        }

        processor.processBlock (buffer, midi);
        midi.clear();
        check();
    }

    void check()
    {
        const int outputs = processor.getTotalNumOutputChannels();
        for (int ch = 0; ch < outputs; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (ch, i);
                if (! std::isfinite (x) || std::abs (x) > 2.0f)
                    fail ("output out of bounds", x, ch, i);
            }

        for (auto* param : processor.getParameters())
        {
            const int index = param->getParameterIndex();
            const float v = param->getValue();
            if (! outsideContract[index] && ! (std::isfinite (v) && v >= 0.0f && v <= 1.0f))
                fail ("parameter out of range", v, index, 0);
        }
    }

    void state()
    {
        switch (in.byte() % 3)
        {
            case 0:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            }
            case 1:
            {
                // A saved state with some of its bytes overwritten.
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                const int edits = 1 + in.byte() % 8;
                for (int e = 0; e < edits && saved.getSize() > 0; ++e)
                    saved[(int) (in.u16() % saved.getSize())] = (char) in.byte();
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            }
            default:
            {
                const std::size_t length = juce::jmin ((std::size_t) in.byte(), in.size - in.pos);
                processor.setStateInformation (in.data + in.pos, (int) length);
                in.pos += length;
                break;
            }
        }
    }

    void reprepare()
    {
        static const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        const double rate = rates[in.byte() % 6];
        const int block = in.u16() % 4097;
        const auto layoutBits = in.byte();

        if ((layoutBits & 1) != 0)
            processor.releaseResources();
        if ((layoutBits & 2) != 0)
        {
            const auto main = (layoutBits & 4) != 0 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            const auto side = (layoutBits & 8) != 0    ? juce::AudioChannelSet::disabled()
                              : (layoutBits & 16) != 0 ? juce::AudioChannelSet::mono()
                                                       : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (main);
            layout.inputBuses.add (side);
            layout.outputBuses.add (main);
            processor.setBusesLayout (layout);
        }
        prepare (rate, block);
    }

    void editorRequest()
    {
        switch (in.byte() % 4)
        {
            case 0: processor.scheduleReset (ResetType::panic); break;
            case 1: processor.scheduleReset (ResetType::clearState); break;
            case 2: processor.tapRequested = true; break;
            default: processor.testImpulseRequested = true; break;
        }
    }

    Reader& in;
    GloamweaverAudioProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int preparedBlock = 0;
    bool outsideContract[64] = {};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never shut down: JUCE's own statics, made later, are gone by the time a static
    // initialiser would be destroyed at exit.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    Reader in { data, size };
    auto session = std::make_unique<Session> (in);
    for (int op = 0; op < 256 && ! in.done(); ++op)
    {
        switch (in.byte() % 16)
        {
            case 0:
            case 1:
            case 2: session->changeParameter(); break;
            case 3:
            case 4: session->addMidi(); break;
            case 5: session->setTransport(); break;
            case 6: session->state(); break;
            case 7: session->editorRequest(); break;
            case 8: session->reprepare(); break;
            default: session->processAudio(); break;
        }
    }
    // Whatever the stream left behind, one more ordinary block.
    session->buffer.setSize (session->channels(), 64);
    session->buffer.clear();
    session->processor.processBlock (session->buffer, session->midi);
    session->check();
    return 0;
}
