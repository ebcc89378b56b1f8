/*
 * Setter calls become entries in one ordered list: each setter of Engine, Host and Effects
 * converts its arguments to double and appends them, with its own name, to a Recorder. Host owns a
 * Recorder and binds its Engine to it, so host and engine calls stay in the order they were made;
 * an Effects joins that order when it is given the same Recorder. sameCalls compares two such
 * lists entry by entry, and describe turns a list into readable text.
 */
#pragma once

// An engine host, engine and output chain that only record the calls the parameter
// dispatch makes, so a test can compare them with what each parameter must send. The engine
// has no setSustain on purpose: ARP Key Hold must not reach the sustain pedal.

#include "engine/HostIds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace recording
{
struct Call
{
    std::string name;
    std::vector<double> args;

    // The tolerance is absolute for arguments up to 1 and relative above: an argument of 0.5 may
    // differ by 0.00001, one of 20000 by 0.2. That absorbs the small error of a float widened to
    // double, so 0.1f still matches 0.1.
    bool matches (const Call& other) const
    {
        // The size check has to come before the loop, which indexes the other call's arguments by
        // this call's count.
        if (name != other.name || args.size() != other.args.size())
            return false;
        for (size_t i = 0; i < args.size(); ++i)
            if (std::abs (args[i] - other.args[i]) > 1.0e-5 * std::max (1.0, std::abs (args[i])))
                return false;
        return true;
    }
};

// Gives text such as setTune(1, 0.5), with the stream's default of six significant digits.
inline std::ostream& operator<< (std::ostream& os, const Call& call)
{
    os << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        os << (i > 0 ? ", " : "") << call.args[i];
    return os << ")";
}

using Calls = std::vector<Call>;

// Puts each call on its own indented line. An empty list gives "(none)", so that it stays visible
// in a message.
inline std::string describe (const Calls& calls)
{
    std::string text;
    for (const auto& call : calls)
    {
        std::ostringstream os;
        os << call;
        text += "  " + os.str() + "\n";
    }
    return text.empty() ? "  (none)\n" : text;
}

// Order counts: the same calls in another sequence are not the same. The lists must also be
// equally long, so an extra or a missing call fails even when the rest agrees.
inline bool sameCalls (const Calls& a, const Calls& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! a[i].matches (b[i]))
            return false;
    return true;
}

struct Recorder
{
    Calls calls;
    // The argument list lives only for the duration of the call, so its values are copied into the
    // vector of the stored Call.
    void add (const char* name, std::initializer_list<double> args) { calls.push_back ({ name, args }); }
};

struct Engine
{
    // Held by reference, not owned: the Recorder must outlive the engine.
    Recorder& log;

    void setEnvelope (int e, int voice, double a, double d, double s, double r, int reset) { log.add ("setEnvelope", { (double) e, (double) voice, a, d, s, r, (double) reset }); }
    void setNoise (int type, double lpf, double lpfRes, double hpf, double hpfRes, double levelDb, double pan) { log.add ("setNoise", { (double) type, lpf, lpfRes, hpf, hpfRes, levelDb, pan }); }
    void setArpHoldMode (int on) { log.add ("setArpHoldMode", { (double) on }); }
    // Recorded under a name of its own, so a test can tell key hold from setArpHoldMode although
    // both carry one switch value.
    void setArpKeyHold (int on) { log.add ("setArpKeyHold", { (double) on }); }
    void setArpeggiator (int on, int direction, int octaves, double rate, int sync, double value) { log.add ("setArpeggiator", { (double) on, (double) direction, (double) octaves, rate, (double) sync, value }); }
    void setArpSteps (int last, int s1, int s2, int s3, int s4, int s5) { log.add ("setArpSteps", { (double) last, (double) s1, (double) s2, (double) s3, (double) s4, (double) s5 }); }
    void setLfo (int lfo, int wave, double rate, double delay, int sync, double syncValue, int retrigger, int mono) { log.add ("setLfo", { (double) lfo, (double) wave, rate, delay, (double) sync, syncValue, (double) retrigger, (double) mono }); }
    void setLfoShape (int lfo, double value) { log.add ("setLfoShape", { (double) lfo, value }); }
    void setGlide (double time, int type, int curve) { log.add ("setGlide", { time, (double) type, (double) curve }); }
};

struct Host
{
    Recorder log;
    // Bound to this host's own log. Pass a Host by reference, because the engine of a copy would
    // still write to the log of the host it was copied from.
    Engine engine { log };

    Engine& getEngine() { return engine; }

    void setTune (int slot, double factor) { log.add ("setTune", { (double) slot, factor }); }
    void setRange (int slot, int choice) { log.add ("setRange", { (double) slot, (double) choice }); }
    void setMasterTune (double semitones) { log.add ("setMasterTune", { semitones }); }
    void setLevel (int slot, double levelDb) { log.add ("setLevel", { (double) slot, levelDb }); }
    void setOscillatorEnabled (int slot, int on) { log.add ("setOscillatorEnabled", { (double) slot, (double) on }); }
    void setOscillatorWidth (int slot, double width) { log.add ("setOscillatorWidth", { (double) slot, width }); }
    void setWave (int slot, double wave) { log.add ("setWave", { (double) slot, wave }); }
    void setOscillatorSync (int oscillator, int sync, int trigger) { log.add ("setOscillatorSync", { (double) oscillator, (double) sync, (double) trigger }); }
    void setKeyTracking (int keyOff) { log.add ("setKeyTracking", { (double) keyOff }); }
    void setFmAmount (int mode, double amount) { log.add ("setFmAmount", { (double) mode, amount }); }
    void setPitchBendRange (float semitones) { log.add ("setPitchBendRange", { (double) semitones }); }
    void setVoiceMode (int mode, int count, double spread, double gain) { log.add ("setVoiceMode", { (double) mode, (double) count, spread, gain }); }
    void setFilter (int filter, int type, double cutoff, double res, double keyTracking, double envAmount, double pan) { log.add ("setFilter", { (double) filter, (double) type, cutoff, res, keyTracking, envAmount, pan }); }
    void setFilterFollow (int on) { log.add ("setFilterFollow", { (double) on }); }
    void setRouting (int routingSwitch, int on) { log.add ("setRouting", { (double) routingSwitch, (double) on }); }
    // The enum values are stored as their idIndex numbers, so an expected call has to be built
    // with the same conversion.
    void setRouteAmount (matrixids::Source source, matrixids::Destination destination, float amount) { log.add ("setRouteAmount", { (double) idIndex (source), (double) idIndex (destination), (double) amount }); }
};

struct Effects
{
    // Give it the log of the Host under test to see the order between effect calls and host calls.
    Recorder& log;
    void setPlateAmount (float amount) { log.add ("setPlateAmount", { (double) amount }); }
};
}
