#pragma once

// A VST3 host written against the SDK's interfaces alone, without JUCE on the host side, for
// tests that must play a DAW's part of the protocol exactly: which thread calls what, and
// which lock the host holds meanwhile. It loads the bundle's module, creates the component
// and its edit controller, connects them, moves states between them, and can open the
// editor on a run loop of its own (the Linux IRunLoop), as a DAW's GUI thread does.
//
//     rawhost::Module module;
//     ASSERT_TRUE (module.load (KOLVO_VST3_BUNDLE)) << module.getError();
//     auto app = rawhost::HostApplication::create ("Ardour");
//     rawhost::TimedHostLock lock;
//     auto handler = rawhost::ComponentHandler::create (lock, rawhost::Milliseconds (1500));
//     rawhost::Instance plugin (module, app, handler);
//     plugin.loadState (state, &lock, [&] { handler->setLoadReturned (true); });

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rawhost
{
    using Milliseconds = std::chrono::milliseconds;

    //==============================================================================
    // A non-recursive lock whose owner cannot take it again: a second lock on the same thread
    // waits out its timeout, which is how a DAW's own lock deadlocks, turned into a result.
    class TimedHostLock
    {
    public:
        bool tryLockFor (Milliseconds timeout);
        void unlock();

    private:
        std::mutex mutex;
        std::condition_variable released;
        bool held = false;
    };

    //==============================================================================
    // The application object every plug-in object is initialised with; its name is what the
    // plug-in reads through getName.
    class HostApplication : public Steinberg::Vst::IHostApplication
    {
    public:
        static Steinberg::IPtr<HostApplication> create (const std::string& name);

        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;

    private:
        explicit HostApplication (const std::string& n) : name (n) {}
        virtual ~HostApplication() = default;

        std::string name;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    //==============================================================================
    // A growable in-memory stream for states.
    class MemoryStream : public Steinberg::IBStream
    {
    public:
        static Steinberg::IPtr<MemoryStream> create (std::vector<char> bytes = {});

        const std::vector<char>& getBytes() const noexcept { return bytes; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;

    private:
        explicit MemoryStream (std::vector<char> b) : bytes (std::move (b)) {}
        virtual ~MemoryStream() = default;

        std::vector<char> bytes;
        size_t position = 0;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    //==============================================================================
    // The host's component handler. Its restartComponent (kParamValuesChanged) does what a
    // DAW does with it: it takes the host's lock (the one the host holds around
    // setComponentState) and reads the controller's current values of the watched parameters.
    class ComponentHandler : public Steinberg::Vst::IComponentHandler
    {
    public:
        struct Restart
        {
            Steinberg::int32 flags = 0;
            std::thread::id thread;
            bool tookLock = false;            // false: the host would have frozen here
            bool loadHadReturned = false;     // the host's load had finished when the lock was taken
            std::vector<double> values;       // of the watched parameters, read under the lock
        };

        static Steinberg::IPtr<ComponentHandler> create (TimedHostLock& lock, Milliseconds lockTimeout);

        void watch (Steinberg::Vst::IEditController* controller, std::vector<Steinberg::Vst::ParamID> ids);
        void setLoadReturned (bool hasReturned) { loadReturned = hasReturned; }

        // The restarts seen so far with kParamValuesChanged set.
        std::vector<Restart> getValueRestarts() const;
        // Waits until that many value restarts have arrived; false on timeout.
        bool waitForValueRestarts (size_t count, Milliseconds timeout) const;
        // Calls `pump` until that many value restarts have arrived; false on timeout.
        template <typename Pump>
        bool pumpUntilValueRestarts (size_t count, Milliseconds timeout, Pump&& pump) const
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;

            while (getValueRestarts().size() < count)
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;

                pump();
            }

            return true;
        }

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;

    private:
        ComponentHandler (TimedHostLock& l, Milliseconds t) : lock (l), lockTimeout (t) {}
        virtual ~ComponentHandler() = default;

        TimedHostLock& lock;
        const Milliseconds lockTimeout;
        std::atomic<Steinberg::Vst::IEditController*> controller { nullptr };
        std::vector<Steinberg::Vst::ParamID> watched;
        std::atomic<bool> loadReturned { false };

        mutable std::mutex restartsMutex;
        mutable std::condition_variable restartArrived;
        std::vector<Restart> restarts;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    //==============================================================================
    // The editor's frame with the host's run loop: the plug-in registers its file
    // descriptors and timers here, and pump() serves them on the calling thread, which
    // thereby becomes the plug-in's message thread.
    class RunLoopFrame : public Steinberg::IPlugFrame,
                         public Steinberg::Linux::IRunLoop
    {
    public:
        static Steinberg::IPtr<RunLoopFrame> create();

        // Serves ready descriptors and due timers for about `time`.
        void pump (Milliseconds time = Milliseconds (5));

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;

    private:
        RunLoopFrame() = default;
        virtual ~RunLoopFrame() = default;

        struct Watch { Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler; int fd; };
        struct Timer { Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler; Milliseconds interval; std::chrono::steady_clock::time_point due; };

        std::vector<Watch> watches;
        std::vector<Timer> timers;
        std::atomic<Steinberg::uint32> refCount { 1 };
    };

    //==============================================================================
    // The bundle's shared library and its factory.
    class Module
    {
    public:
        Module() = default;
        ~Module();
        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

        bool load (const std::string& bundlePath);
        void unload();
        const std::string& getError() const noexcept { return error; }
        Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

    private:
        void* library = nullptr;
        bool entered = false;
        Steinberg::IPluginFactory* factory = nullptr;
        std::string error;
    };

    //==============================================================================
    // One plug-in: component and edit controller, initialised with the host application and
    // connected to each other, the controller talking to the given handler.
    class Instance
    {
    public:
        Instance (const Module& module, Steinberg::Vst::IHostApplication* app, Steinberg::Vst::IComponentHandler* handler);
        ~Instance();
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool isValid() const noexcept { return component != nullptr && controller != nullptr; }
        const std::string& getError() const noexcept { return error; }
        Steinberg::Vst::IComponent* getComponent() const noexcept { return component; }
        Steinberg::Vst::IEditController* getController() const noexcept { return controller; }

        // Writable, continuous parameters (no bypass, no program list), in the plug-in's order.
        std::vector<Steinberg::Vst::ParamID> findPlainParameters() const;

        std::vector<char> getComponentState() const;

        // Loads a state as a DAW loads a preset: the component's setState, then the
        // controller's setComponentState, both with `lock` held (when given). `onReturned` runs
        // still under the lock, after both calls have returned.
        template <typename OnReturned>
        bool loadState (const std::vector<char>& state, TimedHostLock* lock, OnReturned&& onReturned)
        {
            if (lock != nullptr && ! lock->tryLockFor (Milliseconds (10000)))
                return false;

            const bool ok = setStates (state);
            onReturned();

            if (lock != nullptr)
                lock->unlock();

            return ok;
        }

        // Opens the editor in an X11 window of the given display, on `frame`'s run loop.
        bool openEditor (RunLoopFrame& frame, unsigned long x11Window);
        void closeEditor();

    private:
        bool setStates (const std::vector<char>& state);

        Steinberg::IPtr<Steinberg::Vst::IComponent> component;
        Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
        Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
        Steinberg::IPtr<Steinberg::IPlugView> view;
        std::string error;
    };
}
