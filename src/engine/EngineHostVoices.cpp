// The engine host's part of one engine block for each voice: switching its oscillator and
// filter modules on and off with the voice, and running them before the engine's own
// render of the voice, which reads their outputs through the routes.
#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"


void EngineHost::setVoiceModulesActive (int v, int on, bool sounding) noexcept
{
    // Switching is only done on a change (the same state again changes nothing), and the
    // modules are not visited while the voice's state is the one they were last given.
    const bool wanted = on != 0;
    const uint32_t state = (wanted ? 1u : 0u) | (sounding ? 2u : 0u) | oscillatorReadBits[v];
    if (state != voiceModuleStates[v])
        applyVoiceModuleState (v, state);
}

void EngineHost::applyVoiceModuleState (int v, uint32_t state) noexcept
{
    voiceModuleStates[v] = state;
    restingKnown = false;
    switchedOff = (state & 1u) != 0 ? switchedOff & ~(1u << v) : switchedOff | (1u << v);
    const bool wanted = (state & 1u) != 0, sounding = (state & 2u) != 0;
    const int on = wanted ? 1 : 0;
    for (int n = 0; n < 3; ++n)
    {
        OscillatorModule& osc = *oscillatorModules[n][v];
        if (osc.isActive() != wanted)
            osc.setActive (on);
        osc.setHeard (sounding || (state & (4u << n)) != 0);
    }
    for (auto& filter : filterModules)
    {
        if (filter[v]->isActive() != wanted)
            filter[v]->setActive (on);
        filter[v]->setHeard (sounding);
    }
}

void EngineHost::prepareFollowing (int v) noexcept
{
    // Filter 2 follows filter 1's cutoff of the previous block (filter 1 has not run yet),
    // shifted by the difference of the two cutoff settings.
    FilterModule& filter1 = *filterModules[0][v];
    FilterModule& filter2 = *filterModules[1][v];
    // (The flag set only where it changes: most blocks leave it as it is.)
    if (filterFollow != 0)
    {
        if (! filter2.isFollowing())
            filter2.setFollowing (1);
        // A switched-off filter 2 reads nothing of the record; once on, it gets every sample
        // of it here before its first block.
        if (filter2.isActive())
            filter2.followCutoffs (filter1, vcf2BaseCutoff - followBase, blockSize);
    }
    else if (filter2.isFollowing())
    {
        filter2.setFollowing (0);
    }
}

void EngineHost::renderVoiceModules (int firstVoice, uint32_t voices) noexcept
{
    static_assert (2 * voicesPerGroup <= FilterModule::maxGroup, "a group's filters run side by side");
    // A voice's modules read only that voice's sources, and the engine's render of a voice
    // touches no other voice's outputs, so a later voice's oscillators may run before an
    // earlier voice's filters: the group's filters then run side by side. (The filters'
    // following, which touches only the filters, can come before the oscillators.) A voice
    // whose modules rest is left out: its block would change nothing.
    OscillatorModule* oscillators[3 * voicesPerGroup];
    FilterModule* filters[FilterModule::maxGroup];
    int n = 0, f = 0;
    for (uint32_t bits = voices; bits != 0; bits &= bits - 1)
    {
        const int v = firstVoice + __builtin_ctz (bits);
        for (auto& slot : oscillatorModules)
            oscillators[n++] = slot[v].get();
        prepareFollowing (v);
        filters[f++] = filterModules[0][v].get();
        filters[f++] = filterModules[1][v].get();
    }
    if (n > 0)
        OscillatorModule::renderVoices (oscillators, n / 3);
    if (f > 0)
        FilterModule::processGroup (filters, f);
}

bool EngineHost::voiceModulesRest (int v) const noexcept
{
    for (auto& slot : oscillatorModules)
        if (! slot[v]->restsThisBlock())
            return false;
    const FilterModule& filter2 = *filterModules[1][v];
    // prepareFollowing would change nothing either.
    if (filter2.isFollowing() != (filterFollow != 0) || (filterFollow != 0 && filter2.isActive()))
        return false;
    return filterModules[0][v]->restsThisBlock() && filter2.restsThisBlock();
}

uint32_t EngineHost::voicesWithModuleWork() noexcept
{
    static_assert (numVoices <= 32, "a bit for each voice");
    constexpr uint32_t all = numVoices == 32 ? ~0u : (1u << numVoices) - 1u;
    // Only a switched-off voice's filters can rest: the others are not looked at.
    restingVoices &= switchedOff;
    uint32_t look = (restingKnown ? all & ~restingVoices : all) & switchedOff;
    for (; look != 0; look &= look - 1)
    {
        const int v = __builtin_ctz (look);
        const uint32_t bit = 1u << v;
        restingVoices = voiceModulesRest (v) ? restingVoices | bit : restingVoices & ~bit;
    }
    restingKnown = true;
    return all & ~restingVoices;
}

void EngineHost::holdVoiceZeroOscillators() noexcept
{
    restingKnown = false;
    for (auto& slot : oscillatorModules)
        slot[0]->acquireOutput (OscillatorModule::outputSignal);
}

void EngineHost::forgetVoiceModuleStates() noexcept
{
    for (auto& state : voiceModuleStates)
        state = kUnknownModuleState;
    switchesKnown = false;
    restingKnown = false;
    switchedOff = 0;
}

void EngineHost::resetVoiceModules() noexcept
{
    forgetVoiceModuleStates();
    for (auto& slot : oscillatorModules)
        for (auto& osc : slot)
            osc->clearState();
    for (auto& slot : filterModules)
        for (auto& filter : slot)
            filter->reset();
}
