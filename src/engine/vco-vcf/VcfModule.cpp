#include "engine/vco-vcf/VcfModule.h"

// Interface placeholder: the filter answers the port protocol and stays silent.
namespace { int vcfInstances = 0; }

VcfModule::VcfModule() noexcept { ++vcfInstances; }
VcfModule::~VcfModule() { if (vcfInstances > 0) --vcfInstances; releaseBuffers(); }
int VcfModule::prepare (float fs, int n, const LookupTable* sat, const LookupTable* semi)
{
    if (sat == nullptr || semi == nullptr || n <= 0) return 1;
    releaseBuffers();
    blockSize = n; saturation = sat; semitones = semi; sampleRate = fs;
    silent.resize (n);
    for (auto& p : ports) p.clear (&silent.port);
    outputBlock = new float[(size_t) n]();
    cutoffHistory = new double[(size_t) n];
    for (int i = 0; i < n; ++i) cutoffHistory[i] = 500.0;
    output = OutputPort {};
    output.polarity = ports::polarityBipolar;
    output.data = output.buffer = outputBlock;
    prepared = 1;
    return 0;
}
void VcfModule::setSampleRate (float fs) noexcept { sampleRate = fs; }
void VcfModule::releaseBuffers() { delete[] outputBlock; outputBlock = nullptr; delete[] cutoffHistory; cutoffHistory = nullptr; prepared = 0; }
void VcfModule::setParameters (float c, float r, int t, float l, float d, int b) noexcept
{ cutoffTarget = c; resonanceTarget = r; typeId = t; levelTarget = l; driveTarget = d * 8.9f + 0.1f; driveBeforeFilter = b; }
void VcfModule::setCutoffScale (float s) noexcept { cutoffScale = s; }
void VcfModule::setActive (int o) noexcept { on = o != 0; }
void VcfModule::reset() noexcept {}
InputPort* VcfModule::portFor (int input) noexcept { return input >= 1 && input <= 4 ? &ports[input - 1] : nullptr; }
int VcfModule::connect (int input, const OutputPort* s, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{ if (auto* p = portFor (input)) return p->append (key, s, mode, flags); return 0; }
void VcfModule::disconnect (int input, uint32_t key) noexcept { if (auto* p = portFor (input)) p->removeSource (key); }
void VcfModule::setAmount (uint32_t key, int input, float a) noexcept { if (auto* p = portFor (input)) p->setSourceAmount (key, a); }
const OutputPort* VcfModule::getOutput (int o) noexcept { if (o != 0) return nullptr; ++useCount; outputWritten = 1; return &output; }
void VcfModule::releaseOutput (int o) noexcept { if (o != 0) return; if (--useCount < 0) useCount = 0; }
void VcfModule::setFollowing (int f) noexcept { following = f != 0; }
void VcfModule::setFollowCutoff (int i, double hz) noexcept { if (following && cutoffHistory && i >= 0 && i < blockSize) cutoffHistory[i] = hz; }
double VcfModule::cutoffAt (int i) const noexcept { if (following || ! cutoffHistory || i < 0 || i >= blockSize) return 500.0; return cutoffHistory[i]; }
void VcfModule::render() noexcept {}
int VcfModule::getInstanceCount() noexcept { return vcfInstances; }
