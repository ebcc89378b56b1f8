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

void EngineHost::renderVoiceOscillators (int firstVoice, int count) noexcept
{
    // (renderVoices takes the group a few voices at a time.)
    OscillatorModule* modules[3 * voicesPerGroup];
    int n = 0;
    for (int v = firstVoice; v < firstVoice + count; ++v)
        for (auto& slot : oscillatorModules)
            modules[n++] = slot[v].get();
    OscillatorModule::renderVoices (modules, count);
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

void EngineHost::renderVoiceModules (int firstVoice, int count) noexcept
{
    static_assert (2 * voicesPerGroup <= FilterModule::maxGroup, "a group's filters run side by side");
    // A voice's modules read only that voice's sources, and the engine's render of a voice
    // touches no other voice's outputs, so a later voice's oscillators may run before an
    // earlier voice's filters: the group's filters then run side by side.
    renderVoiceOscillators (firstVoice, count);
    FilterModule* filters[FilterModule::maxGroup];
    int n = 0;
    for (int v = firstVoice; v < firstVoice + count; ++v)
    {
        prepareFollowing (v);
        filters[n++] = filterModules[0][v].get();
        filters[n++] = filterModules[1][v].get();
    }
    FilterModule::processGroup (filters, n);
}

void EngineHost::holdVoiceZeroOscillators() noexcept
{
    for (auto& slot : oscillatorModules)
        slot[0]->acquireOutput (OscillatorModule::outputSignal);
}

void EngineHost::forgetVoiceModuleStates() noexcept
{
    for (auto& state : voiceModuleStates)
        state = kUnknownModuleState;
    switchesKnown = false;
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
