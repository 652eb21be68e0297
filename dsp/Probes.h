#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

// Measurements handed from the audio thread to the editor's displays.
// update() runs on the audio thread, get() on the message thread; every
// measured number is a relaxed atomic, so a reader may combine values of two
// neighbouring blocks, which the displays do not mind.
class Probe
{
public:
    std::atomic<bool> enabled { false }; // set by the editor while a display is attached

    virtual void prepareToPlay (double sampleRate) = 0;
    virtual void update (const double* data, int numSamples) = 0;
    virtual double get() const = 0;

protected:
    // Probes are members of their owners and never deleted through the base.
    ~Probe() = default;
};

// Peak level with a release that halves every halfLife seconds (output meters).
class EnvProbe : public Probe
{
public:
    void prepareToPlay (double sampleRate) override; // assumes 1024-sample blocks
    void prepareToPlay (double sampleRate, int blockSize);
    void update (const double* data, int numSamples) override;
    void update (const float* data, int numSamples);
    double get() const override; // (dB + 48) / 48, floor at -100 dB

    void resetEnvelope();

private:
    void updatePeak (double blockMin, double blockMax);

    int blockSize = 1;
    std::atomic<double> envelope { 0.0 };
    double decay = 0.0;
    std::atomic<double> minimum { 0.0 }, maximum { 0.0 };
    double halfLife = 0.2f;
    double sampleRate = 1.0;
};

// Centre of the LFO's movement during the last block.
class LFOProbe : public Probe
{
public:
    void prepareToPlay (double sampleRate) override;
    void update (const double* data, int numSamples) override;
    double get() const override;

private:
    std::atomic<double> minimum { 0.0 }, maximum { 0.0 };
};

// Smallest or largest value of the last block (control values such as a gain).
class CVProbe : public Probe
{
public:
    void prepareToPlay (double sampleRate) override;
    void update (const double* data, int numSamples) override;
    void update (const float* data, int numSamples);
    double get() const override;

    std::atomic<double> value { 0.0 };
    std::atomic<bool> useMinimum { false };
};

// Rate of change of the delay time, in seconds per second.
class PitchProbe : public Probe
{
public:
    void prepareToPlay (double sampleRate) override;
    void update (const double* data, int numSamples) override;
    double get() const override;

private:
    std::atomic<double> sampleRate { 1.0 };
    double lastValue = 0.0; // audio thread only
    std::atomic<double> slope { 0.0 };
};
