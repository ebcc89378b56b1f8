/*
 * Implements the context shared by DSP blocks, which holds the sample rate, tells registered
 * clients when it changes and reports errors, together with the sample storage and base-class
 * helpers those blocks use. Blocks send their warnings and errors through the context, which
 * decides whether to print, stay silent or throw.
 */
#include "dsp/DspContext.h"

#include <algorithm>
#include <iostream>

void DSPContext::addClient (stk::DSPClient* client)
{
    // A client added twice is kept once, so it hears of each rate change once and one removal is
    // enough.
    if (std::find (clients.begin(), clients.end(), client) == clients.end())
        clients.push_back (client);
}

void DSPContext::removeClient (stk::DSPClient* client)
{
    auto it = std::find (clients.begin(), clients.end(), client);
    if (it != clients.end())
        clients.erase (it);
}

void DSPContext::setSampleRate (double rate)
{
    // The negated comparison also rejects NaN. An unchanged rate returns here without notifying
    // the clients.
    if (! (rate > 0.0) || rate == sampleRate || ! std::isfinite (rate))
        return;

    const double old = sampleRate;
    // Stored before the loop, so a client that reads the context during its callback sees the new
    // rate.
    sampleRate = rate;

    // By index against the current length: a client may unregister while it is told.
    for (size_t i = 0; i < clients.size(); ++i)
        clients[i]->sampleRateChanged (sampleRate, old);
}

void DSPContext::handleError (const std::string& message, int type)
{
    // The conversion makes negative types very large, so they throw like types above 2.
    const auto kind = (unsigned) type;

    if (kind <= 1u)
    {
        if (showWarnings)
            std::cerr << '\n' << message << '\n' << std::endl;
        return;
    }

    if (kind == 2u)
        return;

    if (printErrors)
        std::cerr << '\n' << message << '\n' << std::endl;

    throw stk::StkError (message, type);
}

namespace stk
{
    void StkError::printMessage()
    {
        std::cerr << '\n' << message << "\n\n";
    }

    StkFrames::StkFrames (unsigned frames, unsigned channels)
        : nFrames (frames), nChannels (channels), count ((uint64_t) frames * channels), bufferSize (count)
    {
        // The trailing parentheses zero the new elements.
        if (count > 0)
            data.reset (new double[count]());
    }

    void StkFrames::resize (uint64_t frames, unsigned channels)
    {
        nFrames = frames;
        nChannels = channels;
        count = frames * channels;

        // Storage only grows. A smaller size keeps the old block and its values, while a larger
        // one gets a new block with uninitialised contents, so callers needing defined samples use
        // the overload with a value.
        if (count > bufferSize)
        {
            data.reset (new double[count]);
            bufferSize = count;
        }
    }

    void StkFrames::resize (uint64_t frames, unsigned channels, double value)
    {
        resize (frames, channels);
        std::fill (data.get(), data.get() + count, value);
    }

    void Filter::clear()
    {
        for (auto* frames : { &inputs, &outputs, &lastFrame_ })
            for (uint64_t i = 0; i < frames->size(); ++i)
                (*frames)[i] = 0.0;
    }

    void Effect::setEffectMix (double mix)
    {
        if (! (mix >= 0.0)) // also a mix that is not a number
        {
            context->handleError ("Effect::setEffectMix: mix parameter is less than zero ... setting to zero!", 1);
            effectMix = 0.0;
        }
        else if (mix > 1.0)
        {
            context->handleError ("Effect::setEffectMix: mix parameter is greater than 1.0 ... setting to one!", 1);
            effectMix = 1.0;
        }
        else
        {
            effectMix = mix;
        }
    }
}
