#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/*  The DSP block library has no global sample rate. Each owner of blocks (one part of a
    DspChain) holds a DSPContext with its rate and the blocks that want to hear of a rate
    change. Messages and errors go through the context too, but only on configuration paths:
    nothing that runs per sample prints, throws or allocates.
*/

namespace stk
{
    class DSPClient;
}

class DSPContext
{
public:
    DSPContext() = default;
    ~DSPContext() = default;

    DSPContext (const DSPContext&) = delete;
    DSPContext& operator= (const DSPContext&) = delete;

    /** Appends the client unless it is already registered. */
    void addClient (stk::DSPClient* client);

    /** Removes the first entry equal to the client, keeping the order of the rest. */
    void removeClient (stk::DSPClient* client);

    /** Stores a new positive rate and tells every client, in registration order. */
    void setSampleRate (double rate);

    void setRateDivisor (int divisor) { rateDivisor = divisor; }

    /** Types 0 and 1 are warnings, 2 is dropped, 3 and above are errors and are thrown
        as stk::StkError. Only construction and configuration code calls this. */
    void handleError (const std::string& message, int type);
    void handleError (const char* message, int type) { handleError (std::string (message), type); }

    size_t numClients() const { return clients.size(); }

    bool ignoreSampleRateChange = false;
    double sampleRate = 44100.0;
    int rateDivisor = 1;
    bool showWarnings = true;
    bool printErrors = true;

private:
    std::vector<stk::DSPClient*> clients;
};

namespace stk
{
    /** Base of every block: keeps the context it was built on. */
    class DSPClient
    {
    public:
        explicit DSPClient (DSPContext* ctx) noexcept : context (ctx) {}
        virtual ~DSPClient() = 0;

        virtual void sampleRateChanged (double newRate, double oldRate)
        {
            (void) newRate;
            (void) oldRate;
        }

        DSPContext* getContext() const noexcept { return context; }

    protected:
        DSPContext* context;
    };

    inline DSPClient::~DSPClient() = default;

    /** The library's error type, thrown for invalid construction arguments only. */
    class StkError
    {
    public:
        StkError (std::string msg, int errorType) : message (std::move (msg)), type (errorType) {}
        virtual ~StkError() = default;

        virtual void printMessage();
        virtual int& getType() { return type; }
        virtual std::string& getMessage() { return message; }
        virtual const char* getMessageCString() { return message.c_str(); }

    private:
        std::string message;
        int type;
    };

    /** Interleaved double-precision frames. Shrinking keeps the allocation. */
    class StkFrames
    {
    public:
        explicit StkFrames (unsigned nFrames = 0, unsigned nChannels = 0);

        StkFrames (const StkFrames&) = delete;
        StkFrames& operator= (const StkFrames&) = delete;

        void resize (uint64_t nFrames, unsigned nChannels);
        void resize (uint64_t nFrames, unsigned nChannels, double value);

        double& operator[] (size_t n) noexcept { return data[n]; }
        double operator[] (size_t n) const noexcept { return data[n]; }
        double& operator() (size_t frame, unsigned channel) noexcept { return data[frame * nChannels + channel]; }

        double* getData() noexcept { return data.get(); }
        uint64_t frames() const noexcept { return nFrames; }
        unsigned channels() const noexcept { return nChannels; }
        uint64_t size() const noexcept { return count; }
        uint64_t capacity() const noexcept { return bufferSize; }

    private:
        std::unique_ptr<double[]> data;
        uint64_t nFrames = 0;
        unsigned nChannels = 0;
        uint64_t count = 0;
        uint64_t bufferSize = 0;
    };

    class Filter : public DSPClient
    {
    public:
        explicit Filter (DSPContext* ctx) : DSPClient (ctx), lastFrame_ (1, 1) {}

        virtual void clear();
        virtual void tick (StkFrames& frames, unsigned channel) = 0;

        double lastOut() const noexcept { return lastFrame_[0]; }

    protected:
        unsigned channelsIn = 1;
        StkFrames lastFrame_;
        double gain = 1.0;
        std::vector<double> b, a;
        StkFrames outputs, inputs;
    };

    class Effect : public DSPClient
    {
    public:
        explicit Effect (DSPContext* ctx) : DSPClient (ctx) {}

        virtual void clear() = 0;

        /** Clamps to 0..1 with a warning. A configuration call, never per sample. */
        void setEffectMix (double mix);
        double getEffectMix() const noexcept { return effectMix; }

    protected:
        StkFrames lastFrame_;
        double effectMix = 0.5;
    };

    class Generator : public DSPClient
    {
    public:
        explicit Generator (DSPContext* ctx) : DSPClient (ctx), lastFrame_ (1, 1) {}

        virtual void tick (StkFrames& frames, unsigned channel) = 0;

        double lastOut() const noexcept { return lastFrame_[0]; }

    protected:
        StkFrames lastFrame_;
    };

    /** 10^0.2 and 10^-0.2 in single precision, the shaper's output gains. */
    constexpr float plus2dB = 1.5848932f;
    constexpr float minus2dB = 0.63095737f;
}

/** 2π as the one-pole coefficients use it. */
constexpr double kTwoPi = 6.283185307179586;

/*  One-pole filters embedded in larger blocks. They hold their coefficient and state in
    single precision and their owners step them inline, so they cost no virtual call.
*/
class OnePoleLP : public stk::DSPClient
{
public:
    explicit OnePoleLP (DSPContext* ctx) noexcept : stk::DSPClient (ctx) {}

    /** a = exp(-2π fc / rate), computed in double and kept as float. */
    static float coefficientFor (double cutoffHz, double rate) noexcept
    {
        return (float) std::exp (-kTwoPi * cutoffHz / rate);
    }

    void setCutoff (double cutoffHz, double rate) noexcept { a = coefficientFor (cutoffHz, rate); }

    /** y = (1 - a) x + a y: the first product in double, the second in single precision. */
    float step (double x) noexcept
    {
        y = (float) ((1.0 - (double) a) * x + (double) (a * y));
        return y;
    }

    float a = 1.0f;
    float y = 0.0f;
};

class OnePoleHP : public stk::DSPClient
{
public:
    explicit OnePoleHP (DSPContext* ctx) noexcept : stk::DSPClient (ctx) {}

    void setCutoff (double cutoffHz, double rate) noexcept { a = OnePoleLP::coefficientFor (cutoffHz, rate); }

    /** Runs the low-pass step on x; the high-pass output is x minus the state. */
    float stepState (double x) noexcept
    {
        y = (float) ((1.0 - (double) a) * x + (double) (a * y));
        return y;
    }

    float a = 1.0f;
    float y = 0.0f;
};
