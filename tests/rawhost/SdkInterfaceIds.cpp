// The interface ids of the VST3 SDK's editor and Linux run-loop interfaces, which the SDK's
// own id files leave to the host.
#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg
{
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)

    namespace Linux
    {
        DEF_CLASS_IID (IEventHandler)
        DEF_CLASS_IID (ITimerHandler)
        DEF_CLASS_IID (IRunLoop)
    }
}
