// The engine host's part of one engine block for each voice: switching its oscillator and
// filter modules on and off with the voice, and running them before the engine's own
// render of the voice, which reads their outputs through the routes.
#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"


void EngineHost::setVoiceModulesActive (int v, int on, bool sounding) noexcept
{
    // Switching is only done on a change (the same state again changes nothing).
    const bool wanted = on != 0;
    for (int n = 0; n < 3; ++n)
    {
        OscillatorModule& osc = *oscillatorModules[n][v];
        if (osc.isActive() != wanted)
            osc.setActive (on);
        osc.setHeard (sounding || isOscillatorRead (n, v));
    }
    for (auto& filter : filterModules)
    {
        if (filter[v]->isActive() != wanted)
            filter[v]->setActive (on);
        filter[v]->setHeard (sounding);
    }
}

void EngineHost::renderVoiceOscillators (int v) noexcept
{
    OscillatorModule::renderVoice (*oscillatorModules[0][v], *oscillatorModules[1][v], *oscillatorModules[2][v]);
}

void EngineHost::prepareFollowing (int v) noexcept
{
    // Filter 2 follows filter 1's cutoff of the previous block (filter 1 has not run yet),
    // shifted by the difference of the two cutoff settings.
    FilterModule& filter1 = *filterModules[0][v];
    FilterModule& filter2 = *filterModules[1][v];
    if (filterFollow != 0)
    {
        filter2.setFollowing (1);
        // A switched-off filter 2 reads nothing of the record; once on, it gets every sample
        // of it here before its first block.
        if (filter2.isActive())
            filter2.followCutoffs (filter1, vcf2BaseCutoff - followBase, blockSize);
    }
    else
    {
        filter2.setFollowing (0);
    }
}

void EngineHost::renderVoiceModules (int v) noexcept
{
    renderVoiceOscillators (v);
    prepareFollowing (v);
    FilterModule::processPair (*filterModules[0][v], *filterModules[1][v]);
}

void EngineHost::renderVoiceModulePair (int v) noexcept
{
    // A voice's modules read only that voice's sources, and the engine's render of a voice
    // touches no other voice's outputs, so the second voice's oscillators may run before
    // the first voice's filters: the four filters then run side by side.
    renderVoiceOscillators (v);
    renderVoiceOscillators (v + 1);
    prepareFollowing (v);
    prepareFollowing (v + 1);
    FilterModule::processTwoPairs (*filterModules[0][v], *filterModules[1][v],
                                   *filterModules[0][v + 1], *filterModules[1][v + 1]);
}

void EngineHost::renderVoiceModuleQuad (int v) noexcept
{
    // As renderVoiceModulePair, with four voices: their eight filters run side by side.
    for (int k = 0; k < 4; ++k)
        renderVoiceOscillators (v + k);
    for (int k = 0; k < 4; ++k)
        prepareFollowing (v + k);
    FilterModule* const filters[8] = { filterModules[0][v].get(),     filterModules[1][v].get(),
                                       filterModules[0][v + 1].get(), filterModules[1][v + 1].get(),
                                       filterModules[0][v + 2].get(), filterModules[1][v + 2].get(),
                                       filterModules[0][v + 3].get(), filterModules[1][v + 3].get() };
    FilterModule::processFourPairs (filters);
}

void EngineHost::holdVoiceZeroOscillators() noexcept
{
    for (auto& slot : oscillatorModules)
        slot[0]->acquireOutput (OscillatorModule::outputSignal);
}

void EngineHost::resetVoiceModules() noexcept
{
    for (auto& slot : oscillatorModules)
        for (auto& osc : slot)
            osc->clearState();
    for (auto& slot : filterModules)
        for (auto& filter : slot)
            filter->reset();
}
