// The built bundle's editor as a host opens it: in a real window on the display, at the
// design size, grabbed from the screen into a picture the test run keeps.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

juce::File screenshotFolder()
{
    const char* dir = std::getenv ("KOLVO_SNAPSHOT_DIR");
    auto folder = dir != nullptr && *dir != 0 ? juce::File (dir) : juce::File (KOLVO_SNAPSHOT_DEFAULT_DIR);
    folder.createDirectory();
    return folder;
}

// Grabs a window from the screen with ImageMagick's import: the plug-in draws into its own X
// window inside the host's, which only the screen shows as one picture.
bool grabWindow (juce::Component& window, const juce::File& target)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    juce::ChildProcess grab;
    const auto id = "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());

    if (! grab.start (juce::StringArray { "import", "-window", id, target.getFullPathName() }))
        return false;

    return grab.waitForProcessToFinish (20000) && grab.getExitCode() == 0 && target.existsAsFile();
}

// A bare top-level window holding only the editor, as a host's plug-in window does.
struct HostWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

TEST (EditorThroughHost, OpensInARealWindowAtTheDesignSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    std::unique_ptr<juce::AudioProcessorEditor> editor (host.getPlugin().createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1033);
    EXPECT_EQ (editor->getHeight(), 654);

    HostWindow window;
    window.addAndMakeVisible (*editor);
    window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (false);
    testhost::pumpMessages (1500);

    EXPECT_EQ (window.getWidth(), 1033);
    EXPECT_EQ (window.getHeight(), 654);

    const auto picture = screenshotFolder().getChildFile ("editor-through-host.png");
    picture.deleteFile();
    ASSERT_TRUE (grabWindow (window, picture)) << "could not grab the screen into " << picture.getFullPathName();

    // The face is drawn: the grab is a picture of the window's size that is not one flat colour.
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1033);
    EXPECT_EQ (image.getHeight(), 654);

    const auto first = image.getPixelAt (0, 0);
    int differing = 0;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            differing += image.getPixelAt (x, y) != first ? 1 : 0;
    EXPECT_GT (differing, 500);

    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
    editor.reset();
    testhost::pumpMessages (100);
}

//==============================================================================
// The host's "parameter under the mouse" query, through VST3's own interfaces: a second edit
// controller from the bundle's factory, connected to the loaded component, makes the view.
#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstplugview.h>

namespace
{
using namespace Steinberg;

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    Interface* result = nullptr;
    if (object != nullptr && object->queryInterface (Interface::iid, (void**) &result) == kResultOk)
        return result;
    return nullptr;
}

IPluginFactory* bundleFactory()
{
    const auto library = juce::File (KOLVO_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/KOLVO.so");
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    using GetFactory = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    dlclose (handle);   // the host keeps its own reference
    return getFactory != nullptr ? getFactory() : nullptr;
}

// The loaded plug-in's component, through JUCE's visitor.
struct ComponentReader : juce::ExtensionsVisitor
{
    Vst::IComponent* component = nullptr;
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
};
} // namespace

TEST (EditorThroughHost, TheViewNamesTheParameterUnderAKnob)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    ComponentReader reader;
    host.getPlugin().getExtensions (reader);
    auto* component = reader.component;
    ASSERT_NE (component, nullptr);
    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);

    auto* factory = bundleFactory();
    ASSERT_NE (factory, nullptr);
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    auto* controllerLink = queryFrom<Vst::IConnectionPoint> (controller);
    auto* componentLink = queryFrom<Vst::IConnectionPoint> (component);
    ASSERT_NE (controllerLink, nullptr);
    ASSERT_NE (componentLink, nullptr);
    controllerLink->connect (componentLink);

    auto* view = controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    ViewRect rect;
    ASSERT_EQ (view->getSize (&rect), kResultOk);
    EXPECT_EQ (rect.getWidth(), 1033);
    EXPECT_EQ (rect.getHeight(), 654);

    auto* finder = queryFrom<Vst::IParameterFinder> (view);
    ASSERT_NE (finder, nullptr) << "the view does not offer the parameter finder";

    struct Probe
    {
        const char* what;
        int x, y;
        const char* parameterID;   // nullptr: no parameter there
    };

    // Centres of controls at the design size (their rectangles on the 2066 x 1308 grid, halved).
    const Probe probes[] = {
        { "output knob", (915 + 99 / 2) / 2, (1090 + 150 / 2) / 2, "bd_klv_output_s" },
        { "master tune knob", (1534 + 99 / 2) / 2, (1161 + 150 / 2) / 2, "bd_kolvo_mtune_s" },
        { "pitch-bend range knob", (1685 + 99 / 2) / 2, (1161 + 150 / 2) / 2, "bd_klv_pbrange_s" },
        { "panic button (no parameter)", (75 + 22) / 2, (13 + 22) / 2, nullptr },
        { "outside the view", 5000, 5000, nullptr },
    };

    for (const auto& probe : probes)
    {
        Vst::ParamID found = 0;
        const auto result = finder->findParameter (probe.x, probe.y, found);

        if (probe.parameterID == nullptr)
        {
            EXPECT_NE (result, kResultOk) << probe.what;
            continue;
        }

        ASSERT_EQ (result, kResultOk) << probe.what;
        EXPECT_EQ (found, testhost::PluginHost::vst3ParamIDFor (probe.parameterID)) << probe.what;
        auto* parameter = host.findParameter (probe.parameterID);
        ASSERT_NE (parameter, nullptr);
    }

    finder->release();
    view->release();
    controllerLink->disconnect (componentLink);
    controllerLink->release();
    componentLink->release();
    controller->terminate();
    controller->release();
}
