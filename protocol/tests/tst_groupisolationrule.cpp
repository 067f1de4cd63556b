/*
 * Checks GroupIsolationRule, which decides what a group event from one panel does to an isolation
 * left held by an earlier group event: end it, repeat it, or leave it alone. A rule is built from
 * a predicate naming the networked panels. EffectOn is tested on single pairs, and Apply on a map
 * of held isolations keyed by panel and pattern; the helper records an isolating event only when
 * Apply returns end(). The sequences show that panels in the network act on each other's
 * isolations, while a panel outside it keeps its own.
 */
#include "GroupIsolationRule.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <set>

using namespace qor::proto;

namespace {

using Rule = GroupIsolationRule;
using Effect = Rule::Effect;

// Panels 2 and 3 form the site's network; 1 and 4 stand alone.
Rule siteRule()
{
    return Rule([](int panel) { return panel == 2 || panel == 3; });
}

// One event, one held isolation, and the effect EffectOn must report for them.
struct EffectCase {
    const char* name;
    Rule::Group event;
    Rule::Group held;
    Effect effect;
};

class GroupIsolationEffect : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P(GroupIsolationEffect, OnOneIsolationHeld)
{
    const EffectCase& c = GetParam();
    EXPECT_EQ(int(siteRule().EffectOn(c.event, c.held)), int(c.effect));
}

const QString Zone4 = QStringLiteral("004*****");
const QString Zone5 = QStringLiteral("005*****");
const QString All = QStringLiteral("********");
const QString Sounders = QStringLiteral("******13");
const QString SoundersOf3 = QStringLiteral("***00313");
const QString Device = QStringLiteral("00400105");

// A disable of the same pattern with another code ends the held one, while the same code repeats
// it. An event reaches a held isolation whose pattern it covers, on its own panel or across the
// network, but never a wider one or one on a panel outside.
INSTANTIATE_TEST_SUITE_P(Table, GroupIsolationEffect,
    ::testing::Values(
        // One panel alone: its own isolations.
        EffectCase { "a panel's zone release ends its zone", { 1, Zone4, 0x401 }, { 1, Zone4, 0x201 }, Effect::Ends },
        EffectCase { "a release of every device ends its zone", { 1, All, 0x400 }, { 1, Zone4, 0x201 }, Effect::Ends },
        EffectCase {
            "a zone release leaves the wider isolation", { 1, Zone4, 0x401 }, { 1, All, 0x200 }, Effect::None },
        EffectCase { "a zone release leaves another zone", { 1, Zone4, 0x401 }, { 1, Zone5, 0x201 }, Effect::None },
        EffectCase { "a disable replaces the narrower", { 1, All, 0x200 }, { 1, Zone4, 0x201 }, Effect::Ends },
        EffectCase { "the same disable told again", { 1, Zone4, 0x201 }, { 1, Zone4, 0x201 }, Effect::Repeats },
        EffectCase {
            "a disable of the pattern with another code", { 1, Zone4, 0x200 }, { 1, Zone4, 0x201 }, Effect::Ends },
        EffectCase {
            "all sounders cover a panel's sounders", { 1, Sounders, 0x402 }, { 1, SoundersOf3, 0x202 }, Effect::Ends },
        EffectCase { "a linkage start acts on no isolation", { 1, Zone4, 0x20 }, { 1, Zone4, 0x201 }, Effect::None },
        EffectCase { "a device event acts on no group", { 1, Device, 0x10 }, { 1, Zone4, 0x201 }, Effect::None },
        // Panels apart.
        EffectCase { "another panel's release", { 4, Zone4, 0x401 }, { 1, Zone4, 0x201 }, Effect::None },
        EffectCase { "a panel outside the network", { 4, All, 0x400 }, { 3, Zone4, 0x201 }, Effect::None },
        EffectCase { "the network on a panel outside it", { 2, All, 0x400 }, { 4, Zone4, 0x201 }, Effect::None },
        EffectCase { "another panel's same disable", { 4, Zone4, 0x201 }, { 1, Zone4, 0x201 }, Effect::None },
        // The network: one reach.
        EffectCase {
            "the link's panel releases the other's zone", { 2, Zone4, 0x401 }, { 3, Zone4, 0x201 }, Effect::Ends },
        EffectCase {
            "a panel releases every device the other isolated", { 3, All, 0x400 }, { 2, All, 0x200 }, Effect::Ends },
        EffectCase { "the other panel tells the same disable", { 3, All, 0x200 }, { 2, All, 0x200 }, Effect::Repeats },
        EffectCase { "a networked disable replaces the other's narrower", { 3, All, 0x200 }, { 2, Zone5, 0x201 },
            Effect::Ends }),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes '_'; the cast keeps isalnum defined for negative chars.
        std::string name = info.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Held isolations as the server and the simulated panels keep them.
using Held = std::map<std::pair<int, QString>, int>;

// Turns a map entry back into a Group for Apply: panel and pattern come from the key, and the code
// from the value.
Rule::Group groupOf(const Held::value_type& element)
{
    return { element.first.first, element.first.second, element.second };
}

// A result other than end() leaves held as Apply left it, as happens for a repeat. Otherwise an
// isolating code is stored under the event's panel and pattern, and a release stores nothing.
// Because the key has no code, a later isolation with the same panel and pattern overwrites the
// earlier one.
void apply(const Rule& rule, Held& held, const Rule::Group& event)
{
    if (rule.Apply(held, event, groupOf) == held.end() && Rule::Isolates(event.code))
        held[{ event.panel, event.pattern }] = event.code;
}

// The map is ordered by panel then pattern, so the text is stable; for example the key {2,
// "********"} with 0x200 prints as 2:********:200, with codes in hex.
QString text(const Held& held)
{
    QStringList out;
    for (const auto& [key, code] : held)
        out << QStringLiteral("%1:%2:%3").arg(key.first).arg(key.second).arg(code, 0, 16);
    return out.join(QLatin1Char(' '));
}

struct Step {
    const char* name;
    Rule::Group event;
    const char* held;
};

// A sequence of group events, and what is held after each. Panel 4 holds a
// zone numbered like the network's all along.
void run(const std::vector<Step>& steps)
{
    const Rule rule = siteRule();
    // Panel 4 starts with zone 4 disabled, and every step checks that network events never touch
    // that entry.
    Held held { { { 4, Zone4 }, 0x201 } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        apply(rule, held, step.event);
        EXPECT_EQ(text(held).toStdString(), step.held);
    }
}

TEST(GroupIsolationRule, ANetworksPanelsActOnOneAnothersIsolationsAndNeverOnAPanelOutside)
{
    // Panel 2's release ends panel 3's zone 4 isolation because both panels are networked, but it
    // leaves panel 4's identical entry. Panel 3's repeat of panel 2's disable changes nothing, and
    // panel 3's release then ends it.
    run({
        { "panel 3 isolates network zone 4", { 3, Zone4, 0x201 }, "3:004*****:201 4:004*****:201" },
        { "panel 2 releases it", { 2, Zone4, 0x401 }, "4:004*****:201" },
        { "panel 2 isolates every device", { 2, All, 0x200 }, "2:********:200 4:004*****:201" },
        { "panel 3 tells it again", { 3, All, 0x200 }, "2:********:200 4:004*****:201" },
        { "panel 3 releases every device", { 3, All, 0x400 }, "4:004*****:201" },
    });
}

TEST(GroupIsolationRule, TheOtherPanelOfTheNetworkFirst)
{
    // Panel 2's zone 5 disable is stored beside panel 3's wider one. Panel 2's all-device release
    // later ends both, leaving only panel 4's entry until panel 4 releases it.
    run({
        { "panel 2 isolates network zone 4", { 2, Zone4, 0x201 }, "2:004*****:201 4:004*****:201" },
        { "panel 3 releases it", { 3, Zone4, 0x401 }, "4:004*****:201" },
        { "panel 3 isolates every device", { 3, All, 0x200 }, "3:********:200 4:004*****:201" },
        { "a zone disable beside it", { 2, Zone5, 0x201 }, "2:005*****:201 3:********:200 4:004*****:201" },
        { "the wider disable told again changes nothing", { 2, All, 0x200 },
            "2:005*****:201 3:********:200 4:004*****:201" },
        { "panel 2 releases every device", { 2, All, 0x400 }, "4:004*****:201" },
        { "panel 4 releases its own zone", { 4, Zone4, 0x401 }, "" },
    });
}

TEST(GroupIsolationRule, PanelsApartKeepTheirOwn)
{
    // The predicate is always false, so no panel is networked, yet Shares still holds for a panel
    // and itself.
    const Rule rule([](int) { return false; });
    Held held;
    apply(rule, held, { 2, Zone4, 0x201 });
    apply(rule, held, { 3, Zone4, 0x201 });
    // Panel 3's all-device disable replaces its own zone 4 entry but not panel 2's.
    apply(rule, held, { 3, All, 0x200 });
    EXPECT_EQ(text(held).toStdString(), "2:004*****:201 3:********:200");
    apply(rule, held, { 2, All, 0x400 });
    EXPECT_EQ(text(held).toStdString(), "3:********:200");
    EXPECT_TRUE(rule.Shares(3, 3));
    EXPECT_FALSE(rule.Shares(2, 3));
}

} // namespace
