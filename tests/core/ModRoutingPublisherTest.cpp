/*
 * Edits a processor's modulation state, runs the publisher's refresh, and checks the route calls
 * that come out. A test changes connections or amounts on the RoutingProcessor, then hands refresh
 * a recorder that stands where the engine would. The atomic routingDirty flag links the two sides:
 * connection edits and state loads set it, and refresh either sends the whole set of routes and
 * clears it, or finds it clear and sends nothing. The recorder appends, so a test that looks at a
 * later pass sets host.count back to 0 first. The last two tests refresh from a second thread
 * during edits and push into a real EngineHost.
 */
#include "core/SilentTestProcessor.h"
#include "core/ModRoutingPublisher.h"
#include "core/ModRoutingTable.h"
#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "core/PluginState.h"
#include "core/StateBinary.h"
#include "engine/EngineHost.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <type_traits>

namespace
{
// Stands in for the engine host: records the route calls in order, without allocating.
struct RouteRecorder
{
    // update tells the two kinds of call apart. enabled holds the 1 or 0 given to updateRoute, and
    // -1 for setRouteAmount, which has no such argument.
    struct Call { bool update; std::uint32_t source, destination; float amount; int enabled; };

    // The engine host's signatures: the matrix's ids.
    void updateRoute (matrixids::Source s, matrixids::Destination t, float amount, int enabled) { add ({ true, number (s), number (t), amount, enabled }); }
    void setRouteAmount (matrixids::Source s, matrixids::Destination t, float amount) { add ({ false, number (s), number (t), amount, -1 }); }
    // Both id types are reduced to plain numbers, so recorded calls can be compared with each
    // other and with literals.
    template <typename Id> static std::uint32_t number (Id id) { return (std::uint32_t) idIndex (id); }
    // count keeps rising after the array is full, so a pass that is too long shows up as a wrong
    // count instead of writing past the end.
    void add (const Call& c) { if (count < calls.size()) calls[count] = c; ++count; }

    // The updateRoute call of one route, or null.
    const Call* find (std::uint32_t s, std::uint32_t t) const
    {
        // count can be larger than the array, hence the clamp. The first match wins, so a second
        // pass recorded without resetting count would be hidden behind the first.
        for (size_t i = 0; i < std::min (count, calls.size()); ++i)
            if (calls[i].update && calls[i].source == s && calls[i].destination == t)
                return &calls[i];
        return nullptr;
    }

    // A full pass is 334 calls, so three passes (1002) fit without a reset.
    std::array<Call, 1024> calls {};
    size_t count = 0;
};

// Two steps: the name's position in the list, then the engine id at that position. "LFO1" is at
// position 11 and has id 14. The name must be in the list, because a failed lookup is negative and
// the cast would make it a huge index.
matrixids::Source matrixSource (const char* name) { return modrouting::sourceEngineIds[(size_t) names::modSourceNames.indexOf (name)]; }
matrixids::Destination matrixDestination (const char* name) { return modrouting::destinationEngineIds[(size_t) names::modDestinationNames.indexOf (name)]; }
std::uint32_t sourceId (const char* name) { return (std::uint32_t) idIndex (matrixSource (name)); }
std::uint32_t destinationId (const char* name) { return (std::uint32_t) idIndex (matrixDestination (name)); }

// A processor whose tree holds one amount parameter per permitted connection.
class RoutingProcessor : public SilentTestProcessor
{
public:
    RoutingProcessor()
        : tree (*this, &undoManager, "KOLVO", layout (table)),
          state (tree, undoManager),
          routing (tree, state, table, routingDirty)
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (const ModRoutingTable& t)
    {
        // A routing with unipolar 1 gets the range 0 to 1000, the others -1000 to 1000, in steps
        // of 1 with a default of 0. The skew is symmetric about the middle of the range, so about
        // 500 for a unipolar amount.
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        for (const auto& source : t.permittedRoutings())
            for (const auto& r : source.routings)
                l.add (std::make_unique<juce::AudioParameterFloat> (
                    juce::ParameterID { makeModAmountParamID (source.source, r.destination), 1 }, "amount",
                    juce::NormalisableRange<float> (r.unipolar == 1 ? 0.0f : -1000.0f, 1000.0f, 1.0f, 0.5f, true), 0.0f));
        return l;
    }

    void setAmount (const juce::String& source, const juce::String& destination, float plain)
    {
        // Takes the amount in plain units and normalises it, since setValueNotifyingHost expects 0
        // to 1. The pair must be a permitted routing: the tree has no parameter for another id and
        // the pointer would be null.
        auto* p = tree.getParameter (makeModAmountParamID (source, destination));
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    const juce::String getName() const override { return "Routing"; }
    void getStateInformation (juce::MemoryBlock& d) override { state.save (d); }
    // The size check comes before the cast, which would turn a negative size into a very large
    // one.
    void setStateInformation (const void* data, int size) override { if (size > 0) state.load (data, (size_t) size); }

    // The order of these members matters, as they are constructed from top to bottom: table
    // supplies the tree's layout, tree takes undoManager, state takes both, and routing refers to
    // nearly all of them. Destruction runs the other way, so routing goes before what it refers
    // to.
    ModRoutingTable table;
    // Starts true, so the first refresh sends a full pass even when nothing was edited.
    std::atomic<bool> routingDirty { true };
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
    PluginState state;
    ModRoutingPublisher routing;
};

struct ModRoutingPublisherTest : ::testing::Test
{
    // Declared before the processor so that JUCE is initialised when the processor is built and is
    // still up when it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    RoutingProcessor p;
    RouteRecorder host;
};
} // namespace

TEST (ModRoutingIds, SourceAndDestinationTablesMatchTheNameLists)
{
    // Matrix ids are not list positions: "WHEEL" is entry 5 of the source names but has id 7.
    EXPECT_EQ (sourceId ("WHEEL"), 7u);
    EXPECT_EQ (sourceId ("ARP"), 15u);
    EXPECT_EQ (sourceId ("LFO2"), 16u);
    EXPECT_EQ (destinationId ("O1TuneLIN"), 15u);
    EXPECT_EQ (destinationId ("Noise HPF"), 25u);
    EXPECT_EQ (destinationId ("VCF2 EG AMT"), 31u);
    EXPECT_EQ (destinationId ("EG3 Dec"), 42u);

    std::set<std::uint32_t> ids;
    for (const auto id : modrouting::destinationEngineIds)
        ids.insert ((std::uint32_t) idIndex (id));
    // 43 different unsigned ids with 42 as the largest can only be 0 to 42, each used once, so no
    // two destinations share an id.
    EXPECT_EQ (ids.size(), 43u);
    EXPECT_EQ (*ids.rbegin(), 42u);
}

TEST_F (ModRoutingPublisherTest, CleanRoutingMakesNoCall)
{
    // The flag starts true, so it has to be cleared by hand to get the clean case.
    p.routingDirty = false;
    p.routing.refresh (host);
    EXPECT_EQ (host.count, 0u);
}

// One pass: updateRoute then setRouteAmount per permitted connection, sources in name-list
// order, connected destinations first, each group in the table's order.
TEST_F (ModRoutingPublisherTest, FullPassPushesEveryPermittedRouteInOrder)
{
    // Connected in the reverse of the table's order, so the check below also shows that the time
    // of an edit does not affect the order of the pass.
    p.state.setModConnection ("EG2", "Noise LPF", true);
    p.state.setModConnection ("EG2", "VCF2 Res", true);
    p.routing.refresh (host);
    EXPECT_FALSE (p.routingDirty.load());

    ASSERT_EQ (host.count, 334u);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    // Starts at 1 to skip "None". The walk follows the name list, where EG1 comes first, and not
    // the table, which begins with VELO. Two of the twelve names have no routings and add nothing.
    for (int i = 1; i < 13; ++i)
    {
        const auto source = names::modSourceNames[i];
        for (const bool connected : { true, false })
            for (const auto& d : p.table.findModRouting (source))
                if (p.state.isModConnected (source, d) == connected)
                    expected.emplace_back (RouteRecorder::number (modrouting::sourceEngineIds[(size_t) i]),
                                           RouteRecorder::number (modrouting::destinationEngineIds[(size_t) names::modDestinationNames.indexOf (d)]));
    }
    ASSERT_EQ (expected.size(), 167u);

    for (size_t k = 0; k < 167; ++k)
    {
        const auto& update = host.calls[2 * k];
        const auto& amount = host.calls[2 * k + 1];
        ASSERT_TRUE (update.update);
        ASSERT_FALSE (amount.update);
        EXPECT_EQ (std::make_pair (update.source, update.destination), expected[k]) << k;
        EXPECT_EQ (std::make_pair (amount.source, amount.destination), expected[k]) << k;
        EXPECT_EQ (update.amount, amount.amount);
    }

    // EG2 comes second, after EG1's 5 routes: its connected destinations in table order.
    EXPECT_EQ (host.calls[2 * 5].destination, destinationId ("VCF2 Res"));
    EXPECT_EQ (host.calls[2 * 5].enabled, 1);
    EXPECT_EQ (host.calls[2 * 6].destination, destinationId ("Noise LPF"));
    EXPECT_EQ (host.calls[2 * 6].enabled, 1);
    // EG2's two connected routes took pairs 5 and 6, so pair 7 is the first of its unconnected
    // ones, sent with enabled 0.
    EXPECT_EQ (host.calls[2 * 7].destination, destinationId ("VCF1 Res"));
    EXPECT_EQ (host.calls[2 * 7].enabled, 0);

    host.count = 0;
    p.routing.refresh (host);
    EXPECT_EQ (host.count, 0u);
}

TEST_F (ModRoutingPublisherTest, AmountsAreScaledAndLfoPitchRoutesCurved)
{
    // An amount is divided by 1000. For an LFO onto a VCO's Tune the size is then raised to the
    // power 1.5 with the sign kept: 250 gives 0.25, then 0.125, and -250 gives -0.125. EG3 onto
    // the same Tune stays at 0.25. Unconnected routes still carry their amount, with enabled 0.
    const struct { const char* source; const char* destination; float amount; bool connect; float sent; int enabled; } cases[] = {
        { "LFO1", "VCO1 Tune", 250.0f, true, 0.125f, 1 },
        { "LFO2", "VCO2 Tune", -250.0f, true, -0.125f, 1 },
        { "LFO2", "VCO3 Tune", 1000.0f, true, 1.0f, 1 },
        { "LFO1", "VCO1 PWM", 250.0f, true, 0.25f, 1 },
        { "EG3", "VCO1 Tune", 250.0f, true, 0.25f, 1 },
        { "VELO", "VCA OUT", 500.0f, false, 0.5f, 0 },
        { "KB", "EG2 AM", -1000.0f, false, -1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        p.setAmount (c.source, c.destination, c.amount);
        p.state.setModConnection (c.source, c.destination, c.connect);
    }

    p.routing.refresh (host);

    for (const auto& c : cases)
    {
        const auto* call = host.find (sourceId (c.source), destinationId (c.destination));
        ASSERT_NE (call, nullptr) << c.source << c.destination;
        EXPECT_NEAR (call->amount, c.sent, 1e-6f) << c.source << "->" << c.destination;
        EXPECT_EQ (call->enabled, c.enabled) << c.source << "->" << c.destination;
    }
}

// The names' positions and the engine host's matrix ids are distinct types: neither goes
// where the other is meant (this compiles only while that holds).
static_assert (std::is_invocable_v<decltype (&PluginProcessor::setModRoute), PluginProcessor&,
                                   modrouting::SourceIndex, modrouting::DestinationIndex, float, int>);
static_assert (! std::is_invocable_v<decltype (&PluginProcessor::setModRoute), PluginProcessor&,
                                     matrixids::Source, matrixids::Destination, float, int>);
// A bare int does not convert either, so a caller has to spell out the type, as in SourceIndex {
// 11 }.
static_assert (! std::is_invocable_v<decltype (&PluginProcessor::setModRoute), PluginProcessor&, int, int, float, int>);
static_assert (! std::is_invocable_v<decltype (&EngineHost::updateRoute), EngineHost&,
                                     modrouting::SourceIndex, modrouting::DestinationIndex, float, int>);

TEST_F (ModRoutingPublisherTest, OutOfRangeIndicesMakeNoCall)
{
    // Valid sources are 0 to 12 and valid destinations 0 to 42. Each pair breaks one bound, just
    // below or just above, and keeps the other index in range.
    for (auto [s, d] : { std::pair { 13, 0 }, { -1, 0 }, { 1, 43 }, { 1, -1 } })
    {
        modrouting::setModRoute (host, modrouting::SourceIndex { s }, modrouting::DestinationIndex { d }, 0.5f, 1);
        modrouting::setModRouteAmount (host, modrouting::SourceIndex { s }, modrouting::DestinationIndex { d }, 0.5f);
    }
    EXPECT_EQ (host.count, 0u);

    // A valid pair shows that the calls do get through: one setModRoute makes two engine calls,
    // with source position 11 translated to id 14.
    modrouting::setModRoute (host, modrouting::SourceIndex { 11 }, modrouting::DestinationIndex { 1 }, 0.5f, 1);
    ASSERT_EQ (host.count, 2u);
    EXPECT_EQ (host.calls[0].source, 14u);
    EXPECT_EQ (host.calls[0].destination, 1u);
}

// A host state load must reach the engine with the next block, though nothing else marks it.
TEST_F (ModRoutingPublisherTest, StateLoadMarksTheRoutingDirty)
{
    RoutingProcessor other;
    other.state.setModConnection ("LFO1", "VCF1 Freq", true);
    other.setAmount ("LFO1", "VCF1 Freq", 400.0f);
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    // Uses up the flag's initial true, so a true after the load can only come from the load.
    p.routing.refresh (host);
    host.count = 0;
    ASSERT_FALSE (p.routingDirty.load());

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (p.routingDirty.load());

    p.routing.refresh (host);
    const auto* call = host.find (sourceId ("LFO1"), destinationId ("VCF1 Freq"));
    ASSERT_NE (call, nullptr);
    EXPECT_EQ (call->enabled, 1);
    EXPECT_NEAR (call->amount, 0.4f, 1e-6f);

    // A refused state changes nothing and marks nothing.
    host.count = 0;
    p.setStateInformation ("junk", 4);
    EXPECT_FALSE (p.routingDirty.load());
}

TEST_F (ModRoutingPublisherTest, ConnectionEditsRepublishButParameterFlushesDoNot)
{
    // Called ahead of the refresh, so anything it adds to the tree has already been published when
    // the flag is checked.
    p.state.getOrCreateModMatrixState();
    p.routing.refresh (host);
    ASSERT_FALSE (p.routingDirty.load());

    // A changed amount, the flush of parameter values and the last chosen source all touch the
    // state without changing a connection, so none of them may trigger a full pass.
    p.setAmount ("LFO1", "VCO1 Tune", 100.0f);
    p.tree.copyState(); // flushes parameter values into the tree
    p.state.setLastModSource ("LFO1");
    EXPECT_FALSE (p.routingDirty.load());

    p.state.setModConnection ("AT", "VCA OUT", true);
    EXPECT_TRUE (p.routingDirty.load());
    host.count = 0;
    p.routing.refresh (host);
    EXPECT_EQ (host.find (sourceId ("AT"), destinationId ("VCA OUT"))->enabled, 1);

    // Undoing the edit republishes as well.
    host.count = 0;
    p.undoManager.undo();
    EXPECT_TRUE (p.routingDirty.load());
    p.routing.refresh (host);
    // A disconnected route is still part of the pass, with enabled 0, so find has a call to
    // return.
    EXPECT_EQ (host.find (sourceId ("AT"), destinationId ("VCA OUT"))->enabled, 0);
}

TEST_F (ModRoutingPublisherTest, NonFiniteAmountIsSentAsZero)
{
    auto* raw = p.tree.getRawParameterValue (makeModAmountParamID ("LFO1", "VCO1 Tune"));
    // Written straight into the parameter's raw value, past its range conversion, so that refresh
    // itself meets the NaN.
    raw->store (std::numeric_limits<float>::quiet_NaN());
    p.routing.refresh (host);
    EXPECT_EQ (host.find (sourceId ("LFO1"), destinationId ("VCO1 Tune"))->amount, 0.0f);
}

TEST_F (ModRoutingPublisherTest, ConnectedAndUnconnectedTargetsSplitTheTable)
{
    p.state.setModConnection ("EG1", "Noise LPRes", true);
    p.setAmount ("EG1", "Noise LPRes", -300.0f);

    EXPECT_EQ (p.routing.getModTargets ("EG1", true), juce::StringArray ("Noise LPRes"));
    EXPECT_EQ (p.routing.getModTargets ("EG1", false), juce::StringArray ("Noise HPF", "Noise LPF", "Noise HPRes", "Noise Pan"));
    EXPECT_TRUE (p.routing.getModTargets ("O2", true).isEmpty());

    const auto amounts = p.routing.getModAmounts ("EG1", true);
    ASSERT_EQ (amounts.size(), 1);
    EXPECT_EQ (amounts[0].destination, "Noise LPRes");
    // Amounts are listed here in plain units, -300, not as the -0.3 that goes to the engine.
    EXPECT_EQ (amounts[0].amount, -300.0f);
}

// The audio thread reads snapshots while the message thread keeps publishing: every pass
// sees one whole snapshot.
TEST_F (ModRoutingPublisherTest, PassesSeeWholeSnapshotsWhilePublishing)
{
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        // The recorder belongs to this thread, so the publisher and its flag are what the two
        // threads share.
        RouteRecorder local;
        while (! stop.load())
        {
            local.count = 0;
            p.routing.refresh (local);
            // A pass is either empty, when the flag was clear, or complete; a count in between
            // would mean a torn snapshot.
            if (local.count != 0)
            {
                EXPECT_EQ (local.count, 334u);
                std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
                // Steps over pairs of calls and takes each updateRoute. 167 different pairs mean
                // that no route was missed or sent twice.
                for (size_t i = 0; i < local.count; i += 2)
                    pairs.emplace (local.calls[i].source, local.calls[i].destination);
                EXPECT_EQ (pairs.size(), 167u);
            }
        }
    });

    // The three remainders mix sources, destinations and on/off: i = 0 connects EG3 to VCO2 PWM, i
    // = 1 connects LFO1 to VCO1 Tune, i = 2 disconnects EG3 from VCO1 Tune.
    for (int i = 0; i < 300; ++i)
        p.state.setModConnection (i % 2 ? "LFO1" : "EG3", i % 3 ? "VCO1 Tune" : "VCO2 PWM", (i / 2) % 2 == 0);

    stop = true;
    // The thread uses p and stop by reference, so it must end before either goes out of scope.
    audio.join();
}

// The real engine host takes the pushed routes: connections in the state become routes on
// the engine, a disconnect or a loaded state without them removes them again.
TEST_F (ModRoutingPublisherTest, EngineHostFollowsTheStateConnections)
{
    EngineHost engine;
    engine.initialise (44100.0);

    const auto lfo1 = matrixSource ("LFO1");
    const auto vcf1Freq = matrixDestination ("VCF1 Freq");
    const auto eg3 = matrixSource ("EG3");
    const auto vco1Pwm = matrixDestination ("VCO1 PWM");

    // Saved before any connection is made; loading it at the end has to take the remaining route
    // off the engine.
    juce::MemoryBlock empty;
    p.getStateInformation (empty);

    p.state.setModConnection ("LFO1", "VCF1 Freq", true);
    p.state.setModConnection ("EG3", "VCO1 PWM", true);
    p.routing.refresh (engine);
    EXPECT_EQ (engine.isRouteConnected (lfo1, vcf1Freq), 1);
    EXPECT_EQ (engine.isRouteConnected (eg3, vco1Pwm), 1);

    p.state.setModConnection ("LFO1", "VCF1 Freq", false);
    p.routing.refresh (engine);
    EXPECT_EQ (engine.isRouteConnected (lfo1, vcf1Freq), 0);
    EXPECT_EQ (engine.isRouteConnected (eg3, vco1Pwm), 1);

    p.setStateInformation (empty.getData(), (int) empty.getSize());
    p.routing.refresh (engine);
    EXPECT_EQ (engine.isRouteConnected (eg3, vco1Pwm), 0);

    engine.destroyModules();
}
