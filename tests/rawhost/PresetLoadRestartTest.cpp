// Loading a state as a DAW loads a user preset, through a raw VST3 host: the host holds its
// own non-recursive lock around setComponentState, and its restartComponent takes that lock,
// as Ardour 7.3 does. A plug-in that calls restartComponent from inside setComponentState
// then freezes such a host; here the lock's timeout turns the freeze into a failure. A host
// named otherwise must still get the notification synchronously, as JUCE sends it.
#include "rawhost/RawVst3Host.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <ostream>

using namespace Steinberg;

namespace
{
    rawhost::Module* module = nullptr;

    // One load of the module per process, as in a DAW; unloaded after the last test.
    class ModuleEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            module = new rawhost::Module();
            if (! module->load (KOLVO_VST3_BUNDLE))
                error = module->getError();
        }

        void TearDown() override
        {
            delete module;
            module = nullptr;
        }

        static inline std::string error;
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment);

    constexpr auto lockTimeout = rawhost::Milliseconds (1500);
    constexpr auto restartTimeout = rawhost::Milliseconds (5000);
    // The state keeps values at its own precision; the values loaded over are 0.1 or more away.
    constexpr double valueTolerance = 2.0e-3;

    // An X11 window for the editor to attach to.
    struct X11Window
    {
        X11Window()
        {
            display = XOpenDisplay (nullptr);

            if (display != nullptr)
            {
                // Override-redirect: a window manager that places new windows by hand (twm
                // does, grabbing the server meanwhile) leaves this one alone.
                XSetWindowAttributes attributes {};
                attributes.override_redirect = True;
                window = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0,
                                        CopyFromParent, InputOutput, nullptr /* the parent's visual */, CWOverrideRedirect,
                                        &attributes);
                XMapWindow (display, window);
                XFlush (display);
            }
        }

        ~X11Window()
        {
            if (display != nullptr)
            {
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        Display* display = nullptr;
        Window window = 0;
    };

    struct Scenario
    {
        const char* label;
        const char* hostName;
        bool editorOpen;   // the editor runs on the host's run loop: the loading thread is the message thread
    };

    void PrintTo (const Scenario& s, std::ostream* os) { *os << s.label; }

    bool isArdour (const Scenario& s) { return std::string (s.hostName) == "Ardour"; }

    class PresetLoadRestart : public ::testing::TestWithParam<Scenario>
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (module, nullptr);
            ASSERT_TRUE (ModuleEnvironment::error.empty()) << ModuleEnvironment::error;

            app = rawhost::HostApplication::create (GetParam().hostName);
            handler = rawhost::ComponentHandler::create (hostLock, lockTimeout);
            plugin = std::make_unique<rawhost::Instance> (*module, app, handler);
            ASSERT_TRUE (plugin->isValid()) << plugin->getError();

            if (GetParam().editorOpen)
            {
                if (std::getenv ("DISPLAY") == nullptr)
                    GTEST_SKIP() << "no X display for the editor";

                window = std::make_unique<X11Window>();
                ASSERT_NE (window->display, nullptr) << "cannot open the X display";
                frame = rawhost::RunLoopFrame::create();
                ASSERT_TRUE (plugin->openEditor (*frame, window->window)) << plugin->getError();
                frame->pump (rawhost::Milliseconds (50));
            }

            const auto all = plugin->findPlainParameters();
            ASSERT_GE (all.size(), 3u);
            watched = { all[0], all[all.size() / 2], all.back() };
            handler->watch (plugin->getController(), watched);
        }

        void TearDown() override
        {
            // Whatever is still posted runs before the instance goes.
            pump (rawhost::Milliseconds (50));

            if (plugin != nullptr)
                plugin->closeEditor();

            plugin.reset();
            window.reset();
        }

        void pump (rawhost::Milliseconds time)
        {
            if (frame != nullptr)
                frame->pump (time);
            else
                std::this_thread::sleep_for (time);
        }

        // Sets the watched parameters from the host's side and returns the values the
        // controller then reports (the parameters' own rounding applied).
        std::vector<double> setWatched (std::vector<double> values)
        {
            std::vector<double> reported;

            for (size_t i = 0; i < watched.size(); ++i)
            {
                plugin->getController()->setParamNormalized (watched[i], values[i]);
                reported.push_back (plugin->getController()->getParamNormalized (watched[i]));
            }

            return reported;
        }

        // Loads `state` as the scenario's host does; true when the load came back in time.
        bool loadAsHost (const std::vector<char>& state)
        {
            handler->setLoadReturned (false);

            // Ardour holds its lock; the other host has none, so that JUCE's synchronous
            // notification cannot deadlock it and is seen arriving inside the call.
            auto* lock = isArdour (GetParam()) ? &hostLock : nullptr;
            return plugin->loadState (state, lock, [this] { handler->setLoadReturned (true); });
        }

        bool waitForRestarts (size_t count)
        {
            if (frame != nullptr)
                return handler->pumpUntilValueRestarts (count, restartTimeout, [this] { frame->pump(); });

            return handler->waitForValueRestarts (count, restartTimeout);
        }

        rawhost::TimedHostLock hostLock;
        IPtr<rawhost::HostApplication> app;
        IPtr<rawhost::ComponentHandler> handler;
        std::unique_ptr<X11Window> window;
        IPtr<rawhost::RunLoopFrame> frame;
        std::unique_ptr<rawhost::Instance> plugin;
        std::vector<Vst::ParamID> watched;
    };
}

TEST_P (PresetLoadRestart, HostLearnsTheLoadedValuesOncePerLoad)
{
    const auto& scenario = GetParam();
    const auto loader = std::this_thread::get_id();

    const auto presetA = setWatched ({ 0.21, 0.62, 0.83 });
    const auto stateA = plugin->getComponentState();
    const auto presetB = setWatched ({ 0.74, 0.13, 0.37 });
    const auto stateB = plugin->getComponentState();
    ASSERT_FALSE (stateA.empty());
    ASSERT_NE (presetA, presetB);

    // The parameters are moved away from each preset before it loads, so only a working
    // load brings the preset's values back.
    const std::vector<std::pair<const std::vector<char>*, std::vector<double>>> loads
        { { &stateA, presetA }, { &stateB, presetB }, { &stateA, presetA } };

    for (size_t n = 0; n < loads.size(); ++n)
    {
        SCOPED_TRACE ("load " + std::to_string (n + 1));
        setWatched ({ 0.5, 0.5, 0.5 });

        ASSERT_TRUE (loadAsHost (*loads[n].first));

        if (! isArdour (scenario))
        {
            ASSERT_EQ (handler->getValueRestarts().size(), n + 1) << "a host not named Ardour is told inside setComponentState";
        }

        ASSERT_TRUE (waitForRestarts (n + 1)) << "no kParamValuesChanged after the load";
        const auto restart = handler->getValueRestarts()[n];

        if (isArdour (scenario))
        {
            ASSERT_TRUE (restart.tookLock) << "restartComponent came while the host held its lock on the same thread: Ardour freezes here";
            EXPECT_TRUE (restart.loadHadReturned);

            if (scenario.editorOpen)
                EXPECT_EQ (restart.thread, loader) << "not on the message thread (the host's run loop)";
            else
                EXPECT_NE (restart.thread, loader) << "not on the plug-in's message thread";
        }
        else
        {
            EXPECT_FALSE (restart.loadHadReturned);
            EXPECT_EQ (restart.thread, loader);
        }

        ASSERT_EQ (restart.values.size(), watched.size());

        for (size_t i = 0; i < watched.size(); ++i)
            EXPECT_NEAR (restart.values[i], loads[n].second[i], valueTolerance) << "parameter " << watched[i];
    }

    pump (rawhost::Milliseconds (300));
    EXPECT_EQ (handler->getValueRestarts().size(), loads.size()) << "one notification per load";
}

INSTANTIATE_TEST_SUITE_P (Hosts, PresetLoadRestart,
    ::testing::Values (Scenario { "ArdourHeadless", "Ardour", false },
                       Scenario { "ArdourWithEditor", "Ardour", true },
                       Scenario { "OtherHostHeadless", "Generic VST3 Host", false },
                       Scenario { "OtherHostWithEditor", "Generic VST3 Host", true }),
    [] (const ::testing::TestParamInfo<Scenario>& testCase) { return std::string (testCase.param.label); });
