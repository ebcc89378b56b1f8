// A test binary is no JUCE application, so JUCE leaves Xlib's default error handler in
// place, and that handler ends the process on any X error. With many windows opening and
// closing at once (the suite runs in parallel on one display, and the window manager
// reparents and destroys frames as it goes), JUCE can ask about a window that has just gone:
// a harmless BadWindow that would kill the test. The editor ignores such errors in a host
// (JUCE installs a handler that does); the tests do the same.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    using ErrorHandler = int (*) (void* display, void* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    int ignoreError (void*, void*) { return 0; }

    class StrayXErrorsIgnored : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // The same library JUCE loads; the handler is global to it.
            if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
                if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
                    set (ignoreError);
        }
    };

    const auto* const environment = ::testing::AddGlobalTestEnvironment (new StrayXErrorsIgnored);
}
