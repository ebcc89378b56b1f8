#pragma once

// The parameter IDs of each oscillator and filter of a voice, as rows for table tests, and
// the response that a filter of the voice should have.
#include <cmath>

namespace testhost
{
struct OscillatorPath
{
    const char* name;
    const char* toF1;
    const char* toF2;
    const char* range;
    const char* tune;
    const char* wave;
    const char* width;   // nullptr: the oscillator has no width control
    float unityRange;    // the range value at which key 69 sounds at 440 Hz; each step is an octave
    float sine;          // wave values at the two ends of the wave control
    float ramp;
    float square;        // and in between: width-controlled square, then triangle
    float triangle;
};

// Oscillator 3's range starts an octave lower than the others', and its wave control is a
// four-way switch with a fixed square.
inline const OscillatorPath oscillatorPaths[] = {
    { "VCO1", "bd_klv_vco1tof1_b", "bd_klv_vco1tof2_b", "bd_klv_vco1range_s", "bd_klv_vco1tune_s",
      "bd_klv_vco1wave_s", "bd_klv_vco1width_s", 2.0f, 1.0f, 0.0f, 0.33f, 0.67f },
    { "VCO2", "bd_klv_vco2tof1_b", "bd_klv_vco2tof2_b", "bd_klv_vco2range_s", "bd_klv_vco2tune_s",
      "bd_klv_vco2wave_s", "bd_klv_vco2width_s", 2.0f, 1.0f, 0.0f, 0.33f, 0.67f },
    { "VCO3", "bd_klv_vco3tof1_b", "bd_klv_vco3tof2_b", "bd_klv_vco3range_s", "bd_klv_vco3tune_s",
      "bd_klv_vco3wshape_s", nullptr, 3.0f, 3.0f, 0.0f, 1.0f, 2.0f },
};

struct FilterPath
{
    const char* name;
    const char* fromVco1;   // oscillator 1 into this filter
    const char* type;
    const char* freq;
    const char* res;
    const char* keyTrack;
    const char* envAmount;
};

inline const FilterPath filterPaths[] = {
    { "VCF1", "bd_klv_vco1tof1_b", "bd_klv_vcf1type_s", "bd_klv_vcf1freq_s", "bd_klv_vcf1res_s",
      "bd_klv_vcf1keyb_s", "bd_klv_vcf1env_s" },
    { "VCF2", "bd_klv_vco1tof2_b", "bd_klv_vcf2type_s", "bd_klv_vcf2freq_s", "bd_klv_vcf2res_s",
      "bd_klv_vcf2keyb_s", "bd_klv_vcf2env_s" },
};

enum FilterType { lowPass = 0, bandPass = 1, highPass = 2, notch = 3 };

/** The voice filter's magnitude at f Hz for this cutoff, at this sample rate: a state-
    variable filter whose damping (1 / Q) is 1 - Res for the low-, band- and high-pass and
    Res for the notch, made digital by the bilinear transform tuned at its cutoff (so far
    above the cutoff it falls faster than its analogue model, to nothing at half the rate). */
inline double filterGain (int type, double f, double cutoff, double resonance, double rate)
{
    const double pi = 3.141592653589793;
    const double x = std::tan (pi * f / rate) / std::tan (pi * cutoff / rate);
    const double damping = type == notch ? resonance : 1.0 - resonance;
    const double re = 1.0 - x * x, im = damping * x;
    const double lowPassGain = 1.0 / std::sqrt (re * re + im * im);
    switch (type)
    {
        case bandPass: return x * lowPassGain;
        case highPass: return x * x * lowPassGain;
        case notch:    return std::abs (re) * lowPassGain;
        default:       return lowPassGain;
    }
}
} // namespace testhost
