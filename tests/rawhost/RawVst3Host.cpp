/*
 * Implements the reference-counted host objects that a plug-in calls back into, and the code that
 * loads its module, builds an instance and tears it down again. Module opens the shared library
 * and yields the factory, from which Instance creates the component and its controller; state
 * bytes then travel between them through MemoryStream. TimedHostLock ties a load to the
 * notification it causes: Instance may hold it during the load, and ComponentHandler tries to take
 * the same lock before it reads values and records the restart. RunLoopFrame calls the plug-in's
 * handlers only while pump runs, on the thread that called it. Instances have to be destroyed
 * before their Module unloads, since their code lives in the library.
 */
#include "rawhost/RawVst3Host.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

using namespace Steinberg;

namespace rawhost
{
namespace
{
    template <typename Interface>
    bool matches (const TUID iid)
    {
        return FUnknownPrivate::iidEqual (iid, Interface::iid);
    }
}

//==============================================================================
bool TimedHostLock::tryLockFor (Milliseconds timeout)
{
    // The mutex guards just the `held` flag and is free again when this returns; `held` is the
    // lock itself. That is what lets a wait on it time out.
    std::unique_lock<std::mutex> guard (mutex);

    // The predicate is tested before any waiting, so a free lock is taken at once, even with a
    // timeout of 0. While waiting, the mutex is released, which lets unlock() get in.
    if (! released.wait_for (guard, timeout, [this] { return ! held; }))
        return false;

    held = true;
    return true;
}

// No owner is recorded, so call this only after a tryLockFor that returned true; otherwise it
// would free a lock that another thread holds.
void TimedHostLock::unlock()
{
    {
        // The inner scope releases the mutex before the notification, so a woken waiter does not
        // block on it straight away.
        const std::lock_guard<std::mutex> guard (mutex);
        held = false;
    }

    released.notify_all();
}

//==============================================================================
IPtr<HostApplication> HostApplication::create (const std::string& name)
{
    // The count starts at 1 and owned() adopts that reference without adding one. With shared()
    // the count would be 2 and the object would never be deleted.
    return owned (new HostApplication (name));
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 out)
{
    if (out == nullptr)
        return kInvalidArgument;

    size_t i = 0;

    // String128 has room for 128 characters, so at most 127 are copied and one is left for the
    // terminator. "Ardour" fills out[0] to out[5] and the 0 goes to out[6].
    for (; i < name.size() && i < 127; ++i)
        out[i] = (Vst::TChar) (unsigned char) name[i];   // the names used here are ASCII

    out[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    // Messages between component and controller are not needed: the plug-ins hosted here
    // connect their halves directly.
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queried, void** obj)
{
    if (matches<FUnknown> (queried) || matches<Vst::IHostApplication> (queried))
    {
        // The caller receives a reference of its own and must release it.
        addRef();
        *obj = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostApplication::addRef() { return ++refCount; }
uint32 PLUGIN_API HostApplication::release()
{
    // The result is kept in a local because refCount is gone after `delete this`. The decrement is
    // atomic, so just one caller can see 0.
    const auto left = --refCount;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
IPtr<MemoryStream> MemoryStream::create (std::vector<char> bytes)
{
    return owned (new MemoryStream (std::move (bytes)));
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamps the request to what is left: with 10 bytes and position 8, a read of 4 gives 2. A
    // negative request or a position past the end gives 0. A short read still returns kResultOk,
    // so the caller learns of the end from numBytesRead alone.
    const auto count = (size_t) std::max<int32> (0, std::min<int32> (numBytes, (int32) (bytes.size() - std::min (position, bytes.size()))));

    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    // Cast to size_t, a negative count would become a huge size in the resize below.
    if (numBytes < 0)
        return kInvalidArgument;

    // Grows the buffer only when the write passes its end: 10 bytes, position 8 and a write of 4
    // make 12. Writes further inside overwrite and keep the size; a gap left by seeking past the
    // end is filled with zeros.
    if (bytes.size() < position + (size_t) numBytes)
        bytes.resize (position + (size_t) numBytes);

    std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
    position += (size_t) numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end, so with 10 bytes an offset of -4
    // leads to position 6.
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
    const auto target = base + pos;

    if (target < 0)
        return kInvalidArgument;

    // A target past the end is accepted: read then returns no bytes, and write fills the gap.
    position = (size_t) target;

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queried, void** obj)
{
    if (matches<FUnknown> (queried) || matches<IBStream> (queried))
    {
        addRef();
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API MemoryStream::addRef() { return ++refCount; }
uint32 PLUGIN_API MemoryStream::release()
{
    const auto left = --refCount;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
IPtr<ComponentHandler> ComponentHandler::create (TimedHostLock& lock, Milliseconds lockTimeout)
{
    return owned (new ComponentHandler (lock, lockTimeout));
}

// The controller is kept as a plain pointer without a reference, so it must stay alive as long as
// restarts can arrive. The ids are stored first, so a restart that sees the new pointer also sees
// its ids.
void ComponentHandler::watch (Vst::IEditController* c, std::vector<Vst::ParamID> ids)
{
    watched = std::move (ids);
    controller = c;
}

// Returns kResultOk even when the lock timed out; the failure shows only in the recorded tookLock.
// Flags without kParamValuesChanged are recorded without touching the lock.
tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    Restart restart;
    restart.flags = flags;
    restart.thread = std::this_thread::get_id();

    if ((flags & Vst::kParamValuesChanged) != 0)
    {
        // When this thread's own load holds the lock, nobody can release it meanwhile, so the
        // whole timeout passes and the result is false.
        restart.tookLock = lock.tryLockFor (lockTimeout);

        if (restart.tookLock)
        {
            // loadState runs its callback before unlocking, so a restart that had to wait for the
            // lock on another thread finds the flag already set by it.
            restart.loadHadReturned = loadReturned;

            // Without an earlier watch() there is no controller, and the values stay empty.
            if (auto* c = controller.load())
                for (auto id : watched)
                    restart.values.push_back (c->getParamNormalized (id));

            lock.unlock();
        }
    }

    {
        // Taken only after the host lock is released, so the two are never held together here and
        // cannot be locked in opposite orders.
        const std::lock_guard<std::mutex> guard (restartsMutex);
        restarts.push_back (std::move (restart));
    }

    restartArrived.notify_all();
    return kResultOk;
}

// Returns copies, so the caller can inspect them while further restarts arrive. Entries are only
// appended, so index n keeps meaning the same restart. Those that failed to take the lock are
// included.
std::vector<ComponentHandler::Restart> ComponentHandler::getValueRestarts() const
{
    const std::lock_guard<std::mutex> guard (restartsMutex);
    std::vector<Restart> result;

    for (const auto& r : restarts)
        if ((r.flags & Vst::kParamValuesChanged) != 0)
            result.push_back (r);

    return result;
}

// `count` is the total since the handler was created, not the number of new arrivals: after a
// second load, pass 2. This blocks the calling thread, so it does not suit a thread that must pump
// the run loop for the restart to come.
bool ComponentHandler::waitForValueRestarts (size_t count, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard (restartsMutex);

    return restartArrived.wait_for (guard, timeout, [&]
    {
        return (size_t) std::count_if (restarts.begin(), restarts.end(),
                                       [] (const Restart& r) { return (r.flags & Vst::kParamValuesChanged) != 0; }) >= count;
    });
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID queried, void** obj)
{
    if (matches<FUnknown> (queried) || matches<Vst::IComponentHandler> (queried))
    {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef() { return ++refCount; }
uint32 PLUGIN_API ComponentHandler::release()
{
    const auto left = --refCount;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
IPtr<RunLoopFrame> RunLoopFrame::create()
{
    return owned (new RunLoopFrame());
}

void RunLoopFrame::pump (Milliseconds time)
{
    // The time is checked after each round, so at least one round runs even for a time of 0, and a
    // slow handler can make the call last longer.
    const auto end = std::chrono::steady_clock::now() + time;

    do
    {
        // Copies: a handler may register or unregister descriptors while it is served.
        const auto currentWatches = watches;
        std::vector<pollfd> fds;

        for (const auto& w : currentWatches)
            fds.push_back ({ w.fd, POLLIN, 0 });

        ::poll (fds.data(), (nfds_t) fds.size(), 1);

        // fds was built from currentWatches in the same order, so one index serves both. Hang-ups
        // and errors are passed on too, since poll reports them without being asked.
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                currentWatches[i].handler->onFDIsSet (fds[i].fd);

        const auto now = std::chrono::steady_clock::now();
        // Copied after the descriptors were served, so timers they added or removed are taken into
        // account. The copy holds references, which keeps a handler alive if it unregisters itself
        // in its own callback.
        const auto currentTimers = timers;

        for (const auto& t : currentTimers)
        {
            if (t.due > now)
                continue;

            // The new due time goes into the live list, as the copy is thrown away, and before
            // onTimer, which may change that list. It counts from now, so missed ticks are not
            // made up: a 10 ms timer served 35 ms late fires once and is next due 10 ms later.
            for (auto& mine : timers)
                if (mine.handler == t.handler)
                    mine.due = now + mine.interval;

            t.handler->onTimer();
        }
    }
    while (std::chrono::steady_clock::now() < end);
}

tresult PLUGIN_API RunLoopFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Grants the size by telling the view at once; the X11 window itself is not resized here.
    return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
}

tresult PLUGIN_API RunLoopFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // shared() adds a reference, unlike owned(), because the handler belongs to the plug-in.
    // Erasing the entry gives it back.
    watches.push_back ({ shared (handler), fd });
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Drops every descriptor registered for this handler; an unknown handler removes nothing and
    // still gets kResultOk.
    watches.erase (std::remove_if (watches.begin(), watches.end(),
                                   [handler] (const Watch& w) { return w.handler == handler; }),
                   watches.end());
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // An interval of 0 would be due again in every round, so it is raised to 1 ms. The first call
    // comes one interval after registration.
    const auto interval = Milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
    timers.push_back ({ shared (handler), interval, std::chrono::steady_clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::queryInterface (const TUID queried, void** obj)
{
    // Both bases derive from FUnknown, so the cast must name one of them. FUnknown is answered
    // through IPlugFrame each time, which gives the object a single identity.
    if (matches<FUnknown> (queried) || matches<IPlugFrame> (queried))
    {
        addRef();
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    // This is how a view that was given the frame reaches the run loop; the cast adjusts the
    // pointer to the other base.
    if (matches<Linux::IRunLoop> (queried))
    {
        addRef();
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoopFrame::addRef() { return ++refCount; }
uint32 PLUGIN_API RunLoopFrame::release()
{
    const auto left = --refCount;

    if (left == 0)
        delete this;

    return left;
}

//==============================================================================
Module::~Module()
{
    unload();
}

bool Module::load (const std::string& bundlePath)
{
    // A bundle is a folder: Contents/<architecture>-linux/<name>.so, the name being the
    // bundle's own without ".vst3".
    auto name = bundlePath.substr (bundlePath.find_last_of ('/') + 1);
    // "/x/Name.vst3" gives "Name" and then "/x/Name.vst3/Contents/x86_64-linux/Name.so". The path
    // must not end in a slash, or the name would be empty.
    name = name.substr (0, name.rfind (".vst3"));
    const auto path = bundlePath + "/Contents/x86_64-linux/" + name + ".so";

    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = "cannot open " + path + ": " + dlerror();
        return false;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
    {
        error = path + " exports no ModuleEntry or GetPluginFactory";
        return false;
    }

    // The module must be started before its factory is requested. The result is kept because
    // unload() calls ModuleExit only after a successful entry.
    entered = entry (library);

    if (! entered || (factory = getFactory()) == nullptr)
    {
        error = path + ": the module did not start or gave no factory";
        return false;
    }

    return true;
}

// The order matters: the factory's code is in the library, so it is released first, then the
// module is shut down, then the library is closed. Resetting the fields makes a second call
// harmless, as when the destructor follows an explicit unload.
void Module::unload()
{
    if (factory != nullptr)
        factory->release();

    factory = nullptr;

    if (library != nullptr)
    {
        using ExitFunction = bool (*)();

        if (entered)
            if (auto exitModule = reinterpret_cast<ExitFunction> (dlsym (library, "ModuleExit")))
                exitModule();

        dlclose (library);
    }

    library = nullptr;
    entered = false;
}

//==============================================================================
Instance::Instance (const Module& module, Vst::IHostApplication* app, Vst::IComponentHandler* handler)
{
    auto* factory = module.getFactory();

    if (factory == nullptr)
    {
        error = "no module";
        return;
    }

    // Takes the first audio effect class that can be created and skips other categories; a class
    // that fails to create just moves the search on.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        Vst::IComponent* created = nullptr;

        if (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &created) == kResultOk && created != nullptr)
            component = owned (created);
    }

    if (component == nullptr || component->initialize (app) != kResultOk)
    {
        error = "no component could be created and initialised";
        // Dropped so that the destructor does not call terminate() on a component that never
        // initialised.
        component = nullptr;
        return;
    }

    TUID controllerId {};
    Vst::IEditController* created = nullptr;

    // The component names the class of its controller, which the same factory then creates. On
    // failure the component stays and is terminated by the destructor, while isValid() is false.
    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &created) != kResultOk
        || created == nullptr)
    {
        error = "no edit controller could be created";
        return;
    }

    controller = owned (created);

    if (controller->initialize (app) != kResultOk)
    {
        error = "the edit controller did not initialise";
        controller = nullptr;
        return;
    }

    // Each pointer is null if the object lacks the interface; the halves are then left unconnected
    // and this is not treated as an error.
    componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // Set last, so the controller has no handler to notify while it is being initialised and
    // connected.
    controller->setComponentHandler (handler);
}

Instance::~Instance()
{
    // Undoes the constructor in reverse: the view goes before the controller that made it, and the
    // halves are disconnected before either is terminated.
    closeEditor();

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }

    if (component != nullptr)
        component->terminate();

    componentPoint = nullptr;
    controllerPoint = nullptr;
    controller = nullptr;
    component = nullptr;
}

std::vector<Vst::ParamID> Instance::findPlainParameters() const
{
    std::vector<Vst::ParamID> ids;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;

        const auto special = Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange
                           | Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden;

        // A stepCount of 0 means continuous. A switch has 1 step and could not hold a value such
        // as 0.21, so it would not read back as set.
        if ((info.flags & special) == 0 && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0 && info.stepCount == 0)
            ids.push_back (info.id);
    }

    return ids;
}

std::vector<char> Instance::getComponentState() const
{
    auto stream = MemoryStream::create();

    // A failure yields an empty vector, which the caller cannot tell from an empty state.
    if (component->getState (stream) != kResultOk)
        return {};

    return stream->getBytes();
}

bool Instance::setStates (const std::vector<char>& state)
{
    // Each half gets its own stream, because reading moves the position: a shared one would start
    // the controller where the component had stopped.
    auto forComponent = MemoryStream::create (state);
    auto forController = MemoryStream::create (state);

    const bool componentOk = component->setState (forComponent) == kResultOk;
    // Called even if the component refused the state. A plug-in that notifies synchronously enters
    // restartComponent inside this call, with loadState's lock still held if one was given.
    const auto controllerResult = controller->setComponentState (forController);

    // JUCE's controller returns the SDK base class's "not implemented" after doing its work.
    return componentOk && (controllerResult == kResultOk || controllerResult == kNotImplemented);
}

bool Instance::openEditor (RunLoopFrame& frame, unsigned long x11Window)
{
    auto* created = controller->createView (Vst::ViewType::kEditor);

    if (created == nullptr)
    {
        error = "the controller made no editor";
        return false;
    }

    view = owned (created);
    // The frame is set before attaching so that the view can already register its descriptors and
    // timers while it attaches.
    view->setFrame (&frame);

    // The window id itself travels in the pointer argument; it is not the address of a variable.
    if (view->attached (reinterpret_cast<void*> (x11Window), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        error = "the editor did not attach";
        // The view never attached, so removed() is not called; clearing it makes a later
        // closeEditor() do nothing.
        view->setFrame (nullptr);
        view = nullptr;
        return false;
    }

    return true;
}

void Instance::closeEditor()
{
    if (view == nullptr)
        return;

    // The frame stays set during removed(), so the view can still unregister from the run loop.
    view->removed();
    view->setFrame (nullptr);
    view = nullptr;
}
}
