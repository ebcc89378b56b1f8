/*
 * Sends connect, amount, disconnect and output requests for the whole voice to the one module that
 * owns the port. voiceports::input() or voiceports::output() turns the global id into a module
 * class, an instance and a local number, and a switch then makes the matching call. Ids that name
 * no module end in a neutral result: 0, nullptr or no action. Envelope and LFO gate inputs have
 * their own gate calls, so connect() and disconnect() must sort them the same way. Connections are
 * identified by key, so later calls have to pass the key that connect() was given.
 */
#include "engine/SynthVoice.h"
#include "engine/VoicePortMap.h"

// Port operations by the voice's global ids.

using voiceports::Module;

namespace
{
    // A range test, so it relies on the gate inputs having consecutive numbers from inTrigger to
    // inForcedRelease; EnvelopeModule::gateInput() indexes its gate lists on the same footing.
    bool isEnvelopeGate (int local) noexcept { return local >= EnvelopeModule::inTrigger && local <= EnvelopeModule::inForcedRelease; }
    bool isLfoGate (int local) noexcept { return local == LfoModule::inRetrigger || local == LfoModule::inDelayGate; }
}

int SynthVoice::connect (engineids::PortId portId, uint32_t key, const OutputPort* source, uint32_t mode, uint32_t flags) noexcept
{
    const auto t = voiceports::input (portId);
    // This is -1 for an id without a module; no array is indexed with it, because such an id has
    // Module::none.
    const int i = t.instance;
    switch (t.module)
    {
        case Module::vco: return oscillators[i].connect (t.local, source, key, mode, flags);
        case Module::gain: return gains[i].connect (t.local, source, key, mode, flags);
        case Module::fiveInput: return fiveInput.connect (t.local, source, key, mode, flags);
        case Module::vca: return amplifiers[i].connect (t.local, source, key, mode, flags);
        case Module::nineInput: return nineInput.connect (t.local, source, key, mode, flags);
        case Module::thirteenInput: return thirteenInput.connect (t.local, source, key, mode, flags);
        case Module::envelope:
            // The gate call takes neither mode nor flags and returns nothing, so the caller gets 0
            // whatever the list did with the source.
            if (isEnvelopeGate (t.local))
            {
                envelopes[i].connectGateInput (t.local, source, key);
                return 0;
            }
            return envelopes[i].connect (t.local, source, key, mode, flags);
        case Module::lfo:
            if (isLfoGate (t.local))
            {
                lfos[i].connectGateInput (t.local, source, key);
                return 0;
            }
            return lfos[i].connect (t.local, source, key, mode, flags);
        case Module::smoothedInput: return smoothedInput.connect (t.local, source, key, mode, flags);
        case Module::vcf: return filters[i].connect (t.local, source, key, mode, flags);
        case Module::twoInput: return twoInput.connect (t.local, source, key, mode, flags);
        case Module::none: break;
    }
    return 0;
}

void SynthVoice::setAmount (engineids::PortId portId, engineids::OutputId outputId, int idOffset, float amount) noexcept
{
    const auto t = voiceports::input (portId);
    // Stops unknown ids as well as gate-type inputs, so the switch below sees only inputs that
    // have an amount; an envelope's inTrigger, for example, ends here.
    if (! voiceports::takesAmount (t))
        return;
    // Rebuilds the key from the source output: index 70 with an offset of 1000 gives 1070.
    // connect() must have been given this same number for the amount to find its connection.
    const uint32_t key = (uint32_t) (idIndex (outputId) + idOffset);
    const int i = t.instance;
    switch (t.module)
    {
        // setAmount() takes the key before the local number, the reverse of disconnect(); both are
        // integers, so a swap would still compile.
        case Module::vco: oscillators[i].setAmount (key, t.local, amount); break;
        case Module::gain: gains[i].setAmount (key, t.local, amount); break;
        case Module::fiveInput: fiveInput.setAmount (key, t.local, amount); break;
        case Module::vca: amplifiers[i].setAmount (key, t.local, amount); break;
        case Module::nineInput: nineInput.setAmount (key, t.local, amount); break;
        case Module::thirteenInput: thirteenInput.setAmount (key, t.local, amount); break;
        case Module::envelope: envelopes[i].setAmount (key, t.local, amount); break;
        case Module::lfo: lfos[i].setAmount (key, t.local, amount); break;
        case Module::smoothedInput: smoothedInput.setAmount (key, t.local, amount); break;
        case Module::vcf: filters[i].setAmount (key, t.local, amount); break;
        case Module::twoInput: twoInput.setAmount (key, t.local, amount); break;
        case Module::none: break;
    }
}

void SynthVoice::disconnect (engineids::PortId portId, uint32_t key) noexcept
{
    const auto t = voiceports::input (portId);
    const int i = t.instance;
    switch (t.module)
    {
        case Module::vco: oscillators[i].disconnect (t.local, key); break;
        case Module::gain: gains[i].disconnect (t.local, key); break;
        case Module::fiveInput: fiveInput.disconnect (t.local, key); break;
        case Module::vca: amplifiers[i].disconnect (t.local, key); break;
        case Module::nineInput: nineInput.disconnect (t.local, key); break;
        case Module::thirteenInput: thirteenInput.disconnect (t.local, key); break;
        case Module::envelope:
            // The envelope's gate call also rebuilds its list of gate sources and can end the
            // gate, which the plain disconnect() does not do.
            if (isEnvelopeGate (t.local))
                envelopes[i].disconnectGateInput (t.local, key);
            else
                envelopes[i].disconnect (t.local, key);
            break;
        case Module::lfo:
            if (isLfoGate (t.local))
                lfos[i].disconnectGateInput (t.local, key);
            else
                lfos[i].disconnect (t.local, key);
            break;
        case Module::smoothedInput: smoothedInput.disconnect (t.local, key); break;
        case Module::vcf: filters[i].disconnect (t.local, key); break;
        case Module::twoInput: twoInput.disconnect (t.local, key); break;
        case Module::none: break;
    }
}

const OutputPort* SynthVoice::getOutput (engineids::OutputId outputId) noexcept
{
    // For envelopes the request also counts a user of that output, so each one that succeeds needs
    // a matching releaseOutput() with the same id. Callers must expect nullptr for an id in a gap.
    const auto t = voiceports::output (outputId);
    const int i = t.instance;
    switch (t.module)
    {
        case Module::vco: return oscillators[i].getOutput (t.local);
        // Modules with a single output take no local number; the port map supplies a 0 for them,
        // which is dropped here.
        case Module::gain: return gains[i].getOutput();
        case Module::fiveInput: return fiveInput.getOutput();
        case Module::vca: return amplifiers[i].getOutput();
        case Module::nineInput: return nineInput.getOutput();
        case Module::thirteenInput: return thirteenInput.getOutput();
        case Module::envelope: return envelopes[i].getOutput (t.local);
        case Module::lfo: return lfos[i].getOutput (t.local);
        case Module::smoothedInput: return smoothedInput.getOutput();
        case Module::vcf: return filters[i].getOutput();
        case Module::twoInput: return twoInput.getOutput();
        case Module::none: break;
    }
    return nullptr;
}

void SynthVoice::releaseOutput (engineids::OutputId outputId) noexcept
{
    const auto t = voiceports::output (outputId);
    const int i = t.instance;
    switch (t.module)
    {
        case Module::vco: oscillators[i].releaseOutput (t.local); break;
        case Module::gain: gains[i].releaseOutput(); break;
        case Module::fiveInput: fiveInput.releaseOutput(); break;
        case Module::vca: amplifiers[i].releaseOutput(); break;
        case Module::nineInput: nineInput.releaseOutput(); break;
        case Module::thirteenInput: thirteenInput.releaseOutput(); break;
        case Module::envelope: envelopes[i].releaseOutput (t.local); break;
        case Module::lfo: lfos[i].releaseOutput (t.local); break;
        case Module::smoothedInput: smoothedInput.releaseOutput(); break;
        case Module::vcf: filters[i].releaseOutput(); break;
        case Module::twoInput: twoInput.releaseOutput(); break;
        case Module::none: break;
    }
}
