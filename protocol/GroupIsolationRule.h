#pragma once

#include <QString>

#include <functional>
#include <iterator>

namespace qor::proto {

// How a group event of a panel (a disable or a release of a zone "004*****",
// of the sounders "******13" or "***nnn13", of every device "********") acts
// on the group isolations held. The server's held isolations, the clients'
// disable lists and the simulated panels keep them by this one rule, so that
// a client that saw the events and one that logs in afterwards show the
// same, and both what the panels hold.
//
// A group event of a panel acts on the isolations the panel holds. When the
// panel is one of the site's panel network it acts on those of every panel of
// the network: the network numbers its zones across its panels, and a zone
// isolated or released at any of them, or every device of it, is the
// network's. A panel outside the network shares nothing with it or with
// another panel, whatever its type and zone numbers.
//
// Within that reach a disable takes the place of the isolations it covers
// (PatternCovers: its own pattern and the narrower ones); the same disable
// told again (the same pattern and code, by any panel of the reach) leaves
// everything as it stands, the isolation keeping its panel and the time it
// began. A release ends every isolation it covers. Neither touches a single
// device's own isolation, which only the device's own events end.
class GroupIsolationRule
{
public:
    // The codes of group events.
    static constexpr int Disable = 0x200;
    static constexpr int DisableZone = 0x201;
    static constexpr int DisableSounders = 0x202;
    static constexpr int Release = 0x400;
    static constexpr int ReleaseZone = 0x401;
    static constexpr int ReleaseSounders = 0x402;

    static bool Isolates(int code) { return code >= Disable && code <= DisableSounders; }
    static bool Releases(int code) { return code >= Release && code <= ReleaseSounders; }
    // The release that ends what a disable began (0x201 gives 0x401). A
    // release ends every isolation it covers whatever its own code; the
    // devices an ended isolation held are those its own code names.
    static int ReleaseOf(int disable) { return disable - Disable + Release; }

    // A group isolation, or the group event acting on one.
    struct Group {
        int panel = 0;
        QString pattern;
        int code = 0;
    };

    // Whether a panel belongs to the site's panel network.
    using Networked = std::function<bool(int panel)>;
    explicit GroupIsolationRule(Networked networked);

    // Whether a group event of the reporting panel reaches what the holder
    // holds, its isolations and its devices.
    bool Shares(int reporter, int holder) const;

    enum class Effect {
        None, // the isolation stands as it is
        Ends, // the event ends it (a disable in favour of its own entry)
        Repeats, // the event tells this isolation again
    };
    Effect EffectOn(const Group& event, const Group& held) const;

    // Applies a group event to the isolations held in an ordered map whose
    // elements `groupOf` reads: the element the event repeats (it changes
    // nothing then), else end() once those it ends are erased. A disable
    // that repeats none is added by the caller, under its own key.
    template <typename Map, typename GroupOf>
    typename Map::iterator Apply(Map& held, const Group& event, GroupOf groupOf) const
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (EffectOn(event, groupOf(*it)) == Effect::Repeats)
                return it;
        }
        for (auto it = held.begin(); it != held.end();)
            it = EffectOn(event, groupOf(*it)) == Effect::Ends ? held.erase(it) : std::next(it);
        return held.end();
    }

private:
    Networked m_networked;
};

} // namespace qor::proto
