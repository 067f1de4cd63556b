/*
 * Tests ZoneTreeLogic, which builds a flat node list from a MonitorState: a root keyed "r" and one
 * node per entry of colShowZones, keyed "r1", "r2" and so on by position. It recolours nodes on
 * alarms and handles clicks by key. Results go to a ZoneTreeView and to the fixture's
 * RecordingWindow, which both record what they receive. LoadTreeNode builds the nodes that
 * SetAlarmZone and NodeClick work on, so most tests call it first.
 */
#include "AlarmFixture.h"
#include "ZoneTreeLogic.h"

#include <gtest/gtest.h>

using namespace qor::monitor;
using alarmtest::AlarmProject;
using alarmtest::RecordingWindow;

namespace {

// A view that only records: it counts rebuilds, lists recoloured node indexes with their colours
// and scrolled indexes, and keeps the last background colour (-1 until one is set).
class RecordingTree : public ZoneTreeView
{
public:
    void treeRebuilt(const std::vector<ZoneTreeNode>&) override { ++rebuilds; }
    void nodeColourChanged(int index, std::int32_t colour) override
    {
        changed.push_back(index);
        colours.push_back(colour);
    }
    void ensureNodeVisible(int index) override { scrolled.push_back(index); }
    void setTreeBackColour(std::int32_t colour) override { back = colour; }
    int rebuilds = 0;
    std::vector<int> changed;
    std::vector<std::int32_t> colours;
    std::vector<int> scrolled;
    std::int32_t back = -1;
};

// The node keys in tree order, for comparing whole trees at once.
std::vector<QString> keysOf(const ZoneTreeLogic& tree)
{
    std::vector<QString> keys;
    for (const auto& n : tree.nodes())
        keys.push_back(n.key);
    return keys;
}
std::vector<QString> textsOf(const ZoneTreeLogic& tree)
{
    std::vector<QString> texts;
    for (const auto& n : tree.nodes())
        texts.push_back(n.text);
    return texts;
}

} // namespace

TEST(ZoneTree, NodesShowDescriptionsElseNamesAndARebuildLeavesNoOldNode)
{
    AlarmProject p(0);
    p.state.strPrjName = QStringLiteral("Plant A");
    p.addZone(QStringLiteral("Z1"));
    p.addZone(QStringLiteral("Z2"), QStringLiteral("Boiler house"));
    // This zone goes only into colZones, not colShowZones, and the tree is built from colShowZones
    // alone.
    auto other = std::make_shared<ClsZone>(); // another project type: not shown
    other->name = QStringLiteral("Hidden");
    p.state.colZones.Add(other, QStringLiteral("key99"));
    RecordingWindow window(p.state);
    RecordingTree view;
    ZoneTreeLogic tree(p.state, window, view);
    ASSERT_TRUE(tree.LoadTreeNode());
    EXPECT_EQ(keysOf(tree), (std::vector<QString> { "r", "r1", "r2" }));
    // The root shows the project name; a zone shows its description when it has one, else its
    // name.
    EXPECT_EQ(textsOf(tree), (std::vector<QString> { "Plant A", "Z1", "Boiler house" }));
    for (const auto& n : tree.nodes())
        EXPECT_EQ(n.backColour, ZoneTreeLogic::NormalColour);
    EXPECT_EQ(view.rebuilds, 1);

    // This fire colours node 1 before the rebuild. Afterwards node 1 belongs to a different zone
    // and is back at NormalColour, so no colour survives a rebuild.
    tree.SetAlarmZone(0x10, p.state.colShowZones.Item(1));
    AlarmProject q(0);
    q.state.strPrjName = QStringLiteral("Plant B");
    q.addZone(QStringLiteral("Only"));
    p.state.colShowZones = q.state.colShowZones;
    p.state.strPrjName = q.state.strPrjName;
    ASSERT_TRUE(tree.LoadTreeNode());
    EXPECT_EQ(textsOf(tree), (std::vector<QString> { "Plant B", "Only" }));
    EXPECT_EQ(tree.nodes()[1].backColour, ZoneTreeLogic::NormalColour);
}

TEST(ZoneTree, NoZonesLeavesTheTreeAsItWas)
{
    AlarmProject p(0);
    p.addZone(QStringLiteral("Z1"));
    RecordingWindow window(p.state);
    RecordingTree view;
    ZoneTreeLogic tree(p.state, window, view);
    ASSERT_TRUE(tree.LoadTreeNode());
    p.state.colZones.Clear();
    p.state.colShowZones.Clear();
    // With no zones shown, LoadTreeNode returns false and keeps the earlier nodes.
    EXPECT_FALSE(tree.LoadTreeNode());
    EXPECT_EQ(keysOf(tree), (std::vector<QString> { "r", "r1" }));
}

TEST(ZoneTree, AlarmColoursAndTheMarksAStrongerFlagKeeps)
{
    const std::int32_t N = ZoneTreeLogic::NormalColour, R = ZoneTreeLogic::FireColour, Y = ZoneTreeLogic::WarningColour;
    struct Case {
        const char* name;
        int category;
        const char* flags; // f fire, s supervise, u fault
        std::int32_t colour; // -1: unchanged and scrolled into view
    };
    // Each case first marks Z2 with a fault (0x100), then applies its category; the zone's flags
    // decide whether that category may replace the earlier colour. For example, "supervise under a
    // fire" has cfire set, so 0x80 keeps the old colour and only scrolls node 2 into view.
    // "normal" (0) restores NormalColour even with cfire set.
    const std::vector<Case> cases = {
        { "fire", 0x10, "f", R },
        { "fire over a fault", 0x10, "fu", R },
        { "supervise", 0x80, "s", Y },
        { "supervise under a fire", 0x80, "sf", -1 },
        { "supervise without its flag", 0x80, "", -1 },
        { "fault", 0x100, "u", Y },
        { "fault under a fire", 0x100, "uf", -1 },
        { "disabled", 0x200, "", Y },
        { "disabled under a fault", 0x200, "u", -1 },
        { "disabled under a fire", 0x200, "f", -1 },
        { "normal", 0, "f", N },
        { "unknown category", 0x20, "", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmProject p(0);
        p.addZone(QStringLiteral("Z1"));
        auto z = p.addZone(QStringLiteral("Z2"));
        const QString flags = QString::fromLatin1(c.flags);
        z->cfire = flags.contains('f');
        z->csupervise = flags.contains('s');
        z->cfault = flags.contains('u');
        RecordingWindow window(p.state);
        RecordingTree view;
        ZoneTreeLogic tree(p.state, window, view);
        tree.LoadTreeNode();
        tree.SetAlarmZone(0x100, z); // some earlier mark
        const std::int32_t before = tree.nodes()[2].backColour;
        // The recordings are emptied so only the call under test is checked.
        view.changed.clear();
        view.colours.clear();
        view.scrolled.clear();
        tree.SetAlarmZone(c.category, z);
        // A negative colour means the node keeps its colour, nothing is redrawn and the view only
        // scrolls to it.
        if (c.colour < 0) {
            EXPECT_EQ(tree.nodes()[2].backColour, before);
            EXPECT_EQ(view.scrolled, std::vector<int> { 2 });
            EXPECT_TRUE(view.changed.empty());
        } else {
            EXPECT_EQ(tree.nodes()[2].backColour, c.colour);
            EXPECT_EQ(view.changed, std::vector<int> { 2 });
            EXPECT_EQ(view.colours, std::vector<std::int32_t> { c.colour }) << "drawn in the colour it holds";
        }
        EXPECT_EQ(tree.nodes()[1].backColour, N) << "no other node changes";
    }
}

TEST(ZoneTree, ZonesOfTheSameTextAreToldApartByKey)
{
    AlarmProject p(0);
    p.state.strPrjName = QStringLiteral("Site");
    auto a = p.addZone(QStringLiteral("Hall"));
    auto b = p.addZone(QStringLiteral("Hall"));
    // This zone's text equals the root's text, so lookups must go by key, not by text.
    auto named = p.addZone(QStringLiteral("Site")); // named as the project
    RecordingWindow window(p.state);
    RecordingTree view;
    ZoneTreeLogic tree(p.state, window, view);
    tree.LoadTreeNode();

    tree.SetAlarmZone(0x10, b);
    EXPECT_EQ(tree.nodes()[1].backColour, ZoneTreeLogic::NormalColour);
    // Both nodes read "Hall", but the fire reaches only the node of zone b.
    EXPECT_EQ(tree.nodes()[2].backColour, ZoneTreeLogic::FireColour);

    // A zone click sets curZone and writes status slot 3. It then asks the window to clear a
    // border and set the zone, in that order.
    tree.NodeClick(QStringLiteral("r2"));
    EXPECT_EQ(p.state.curZone, b);
    EXPECT_EQ(window.status[3], QStringLiteral("Current Zone: Hall  "));
    EXPECT_EQ(window.calls, (QStringList { "ClearOneBorder", "SetZone Hall" }));
    EXPECT_EQ(p.state.m_nZoneIndex, 0) << "a click leaves the paging position";

    tree.NodeClick(QStringLiteral("r3"));
    EXPECT_EQ(p.state.curZone, named);
    window.calls.clear();
    // The root and a key with no node ("r9") do nothing: no window calls are made and curZone
    // stays as it was.
    tree.NodeClick(QStringLiteral("r"));
    tree.NodeClick(QStringLiteral("r9"));
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(p.state.curZone, named);
    (void)a;
}

TEST(ZoneTree, ARebuildLetsTheNextTickMarkTheZonesAgain)
{
    AlarmProject p(0);
    auto z = p.addZone(QStringLiteral("Z1"));
    // Both the status and its old copy start at 2, so no change would show between them.
    z->nStatus = z->nOldSatus = 2;
    RecordingWindow window(p.state);
    RecordingTree view;
    ZoneTreeLogic tree(p.state, window, view);
    // The background colour goes to the view at once, with no rebuild needed.
    tree.SetTreeBackColor(0xFFFFC0);
    EXPECT_EQ(view.back, 0xFFFFC0);
    tree.LoadTreeNode();
    // The rebuild resets the old status to 0, so the next tick sees a change and marks the zone
    // again.
    EXPECT_EQ(z->nOldSatus, 0);
}
