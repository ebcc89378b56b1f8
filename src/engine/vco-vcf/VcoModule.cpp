#include "engine/vco-vcf/VcoModule.h"

// Interface placeholder: the oscillator answers the port protocol and stays silent.
namespace { int vcoInstances = 0; }

VcoModule::VcoModule() noexcept { ++vcoInstances; }
VcoModule::~VcoModule() { if (vcoInstances > 0) --vcoInstances; }
int VcoModule::prepare (float fs, int number, const LookupTable* table)
{
    if (table == nullptr) return 1;
    oscillatorNumber = number;
    silent.resize (kBlockSize);
    for (auto& l : lists) l.port.clear (&silent.port);
    for (int i = 0; i < 7; ++i)
    {
        delete[] outputBlocks[i];
        outputBlocks[i] = new float[kBlockSize]();
        outputs[i] = OutputPort {};
        outputs[i].data = outputs[i].buffer = outputBlocks[i];
    }
    outputs[5].kind = ports::kindSyncTrigger;
    delete[] syncMarks; syncMarks = new int32_t[kBlockSize](); outputs[5].trigger = syncMarks;
    setSampleRate (fs);
    prepared = 1;
    return 0;
}
void VcoModule::setSampleRate (float fs) noexcept { sampleRate = fs; }
void VcoModule::releaseBuffers() { for (auto*& b : outputBlocks) { delete[] b; b = nullptr; } prepared = 0; }
void VcoModule::setActive (int o, double) noexcept { active = o != 0; }
int VcoModule::connect (int input, const OutputPort* s, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    if (auto* l = listFor (input)) return l->port.append (key, s, mode, flags);
    return 0;
}
void VcoModule::disconnect (int input, uint32_t key) noexcept { if (auto* l = listFor (input)) l->port.removeSource (key); }
void VcoModule::setAmount (uint32_t key, int input, float a) noexcept { if (auto* l = listFor (input)) l->port.setSourceAmount (key, a); }
VcoModule::ListState* VcoModule::listFor (int input) noexcept
{
    switch (input) { case 7: return &lists[0]; case 8: return &lists[1]; case 9: return &lists[2]; case 12: return &lists[3]; case 13: return &lists[4]; default: return nullptr; }
}
int VcoModule::outputSlot (int o) noexcept { return (o >= 0 && o <= 5) ? o : (o == 11 ? 6 : -1); }
const OutputPort* VcoModule::getOutput (int o) noexcept
{
    const int s = outputSlot (o);
    if (s < 0 || ! prepared) return nullptr;
    ++outputUse[s]; ++useTotal; on = 1;
    return &outputs[s];
}
void VcoModule::releaseOutput (int o) noexcept
{
    const int s = outputSlot (o);
    if (s < 0) return;
    if (outputUse[s] > 0) --outputUse[s];
    if (--useTotal < 1) { useTotal = 0; on = 0; }
}
void VcoModule::render() noexcept {}
void VcoModule::setFrequency (float hz) noexcept { frequencyParam = hz; }
void VcoModule::configure (int, int, int, int, int, int, int, int, int) noexcept {}
void VcoModule::setWaveLevel (float, int) noexcept {}
void VcoModule::setWaveOffset (float o) noexcept { waveOffset = o; }
void VcoModule::setWidth (float w, int, int) noexcept { widthTarget = w; }
void VcoModule::setDrift (float d, float r) noexcept { driftDepth = d; driftRate = r; }
int VcoModule::getInstanceCount() noexcept { return vcoInstances; }
