#include "Admission.h"

#include "TickCount.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <tuple>

Admission::Admission()
    // Half the machine, and few enough that a flood's checks hold only a
    // few of the client slots: a flood is answered more slowly, never at
    // the cost of the event loop, of what else runs here, or of a slot.
    : m_maxRunning(qBound(1, QThread::idealThreadCount() / 2, MaxChecksRunningLimit))
    , m_clock(qor::monotonicMs)
    , m_wake(&m_context)
{
    m_wake.setSingleShot(true);
    QObject::connect(&m_wake, &QTimer::timeout, &m_context, [this] { Pump(); });
}

namespace {

// The network of the address's first bits, written with its length.
QString NetworkOf(const QHostAddress& address, int ipv4Bits, int ipv6Bytes)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4 & ~(0xffffffffu >> ipv4Bits)).toString() + QStringLiteral("/%1").arg(ipv4Bits);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(bytes.c + ipv6Bytes, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/%1").arg(ipv6Bytes * 8);
}

} // namespace

QString Admission::SourceOf(const QHostAddress& address)
{
    return NetworkOf(address, 24, 8);
}

QString Admission::BlockOf(const QHostAddress& address)
{
    return NetworkOf(address, 16, 6);
}

Admission::Login Admission::LoginOf(const QHostAddress& address, const QString& name)
{
    return { address.toString(), SourceOf(address), name };
}

void Admission::SetDelays(qint64 firstMs, qint64 maxMs)
{
    m_firstDelayMs = firstMs;
    m_maxDelayMs = maxMs;
}

void Admission::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(qor::monotonicMs);
}

void Admission::SetMaxChecksRunning(int checks)
{
    m_maxRunning = qMax(1, checks);
    Pump();
}

// ---- Standing --------------------------------------------------------------

int Admission::Points::At(qint64 nowMs) const
{
    const qint64 halvings = (nowMs - atMs) / PenaltyHalfLifeMs;
    return halvings >= 31 ? 0 : points >> halvings;
}

void Admission::Points::Add(qint64 nowMs)
{
    // The halvings so far are taken in, so the time restarts from now.
    points = std::min(At(nowMs), 1 << 20) + 1;
    atMs = nowMs;
}

int Admission::PointsOf(const QString& key, qint64 nowMs) const
{
    if (const auto it = m_sources.find(key); it != m_sources.end())
        return it->second.penalty.At(nowMs);
    if (const auto it = m_addresses.find(key); it != m_addresses.end())
        return it->second.At(nowMs);
    return 0;
}

int Admission::SourcePenalty(const QHostAddress& address) const
{
    return PointsOf(SourceOf(address), m_clock());
}

int Admission::BlockPenalty(const QHostAddress& address) const
{
    return PointsOf(BlockOf(address), m_clock());
}

int Admission::AddressPenalty(const QHostAddress& address) const
{
    return PointsOf(address.toString(), m_clock());
}

QString Admission::GroupOf(const QHostAddress& address) const
{
    return IsVerified(address) ? address.toString() : SourceOf(address);
}

Admission::Standing Admission::StandingOf(const QHostAddress& address, qint64 nowMs) const
{
    return { PointsOf(GroupOf(address), nowMs), PointsOf(BlockOf(address), nowMs) };
}

void Admission::Penalise(const QHostAddress& address)
{
    PenaliseAt(address, m_clock());
}

void Admission::PenaliseAt(const QHostAddress& address, qint64 nowMs)
{
    m_sources[SourceOf(address)].penalty.Add(nowMs);
    m_addresses[address.toString()].Add(nowMs);
    m_addresses[BlockOf(address)].Add(nowMs);
    KeepBounded(nowMs);
}

void Admission::NoteVerified(const QHostAddress& address)
{
    if (m_verified.size() < MaxVerified)
        m_verified.insert(address.toString());
}

void Admission::KeepBounded(qint64 nowMs)
{
    // A flood of ever new addresses or networks: what no longer counts
    // goes first, then what was penalised longest ago, down to three
    // quarters, so a sweep is rare.
    if (m_addresses.size() > MaxAddresses) {
        std::erase_if(m_addresses, [nowMs](const auto& entry) { return entry.second.At(nowMs) == 0; });
        if (m_addresses.size() > MaxAddresses * 3 / 4) {
            std::vector<std::pair<qint64, QString>> byAge;
            for (const auto& [key, points] : m_addresses)
                byAge.emplace_back(points.atMs, key);
            std::sort(byAge.begin(), byAge.end());
            for (std::size_t i = 0; i < byAge.size() && m_addresses.size() > MaxAddresses * 3 / 4; ++i)
                m_addresses.erase(byAge[i].second);
        }
    }
    if (m_sources.size() > MaxSources) {
        for (auto it = m_sources.begin(); it != m_sources.end();)
            EraseIfIdle(it++, nowMs);
        if (m_sources.size() > MaxSources * 3 / 4) {
            std::vector<std::pair<qint64, QString>> byAge;
            for (const auto& [key, state] : m_sources) {
                if (state.waiting.empty() && state.running == 0)
                    byAge.emplace_back(std::max(state.penalty.atMs, state.lastFailureMs), key);
            }
            std::sort(byAge.begin(), byAge.end());
            for (std::size_t i = 0; i < byAge.size() && m_sources.size() > MaxSources * 3 / 4; ++i)
                m_sources.erase(byAge[i].second);
        }
    }
}

void Admission::EraseIfIdle(Sources::iterator it, qint64 nowMs)
{
    SourceState& state = it->second;
    if (nowMs - state.lastFailureMs >= ForgetNamesAfterMs) {
        state.failedNames.clear();
        state.otherNamesFailures = 0;
    }
    if (state.waiting.empty() && state.running == 0 && state.penalty.At(nowMs) == 0 && state.failedNames.empty()
        && state.otherNamesFailures == 0)
        m_sources.erase(it);
}

// ---- Room ------------------------------------------------------------------

int Admission::ChooseToGo(const std::vector<Connection>& connections, int newcomer, int slotCount) const
{
    const qint64 now = m_clock();
    struct Group {
        int notLoggedIn = 0;
        // Its oldest connection without a whole login (the newcomer too).
        const Connection* oldestOpen = nullptr;
        // The most points of an address whose whole login waits here.
        int worstWaiting = -1;
        // A whole login waits here for a name that must wait for its
        // failures (see DelayMs).
        bool failedNameWaiting = false;
        Standing penalty;
        bool verified = false;
    };
    std::map<QString, Group> groups;
    const Connection* self = nullptr;
    for (const Connection& c : connections) {
        if (c.id == newcomer)
            self = &c;
        if (c.loggedIn)
            continue;
        Group& group = groups[GroupOf(c.address)];
        ++group.notLoggedIn;
        if (c.wholeLogin) {
            group.worstWaiting = std::max(group.worstWaiting, PointsOf(c.address.toString(), now));
            group.failedNameWaiting
                = group.failedNameWaiting || NameFailures(SourceOf(c.address), c.name) >= FreeFailures;
        } else if (!group.oldestOpen
            || std::pair(c.sinceMs, c.id) < std::pair(group.oldestOpen->sinceMs, group.oldestOpen->id)) {
            group.oldestOpen = &c;
        }
    }
    const bool full = int(connections.size()) > slotCount;
    if (self && !self->loggedIn) {
        const Group& own = groups[GroupOf(self->address)];
        if (own.notLoggedIn > Share) {
            // Out of its own source first: its oldest without a whole login
            // (the newcomer itself when it is the only one).
            if (own.oldestOpen && own.oldestOpen->id != newcomer)
                return own.oldestOpen->id;
            // A peer on the very address of a flood is told from it by the
            // name it logs in with: one that has not failed as the flood's
            // have.
            // Fewer points alone would not do: a flood's addresses differ in
            // their points, and one with fewer than another would stand
            // better too and fill the places the operator needs.
            const bool standsBetter = (PointsOf(self->address.toString(), now) == 0 && own.worstWaiting > 0)
                || (self->wholeLogin && own.failedNameWaiting
                    && NameFailures(SourceOf(self->address), self->name) < FreeFailures);
            if (!standsBetter || own.notLoggedIn > 2 * Share)
                return newcomer;
        }
    }
    if (!full)
        return 0;
    // Every slot taken: the source holding the most goes first.
    const auto rank = [](const Group& g) {
        return std::tuple(-g.notLoggedIn, g.verified, -g.penalty.first, -g.penalty.second, g.oldestOpen->sinceMs,
            g.oldestOpen->id);
    };
    const Group* chosen = nullptr;
    for (auto& [key, group] : groups) {
        if (!group.oldestOpen)
            continue;
        group.verified = IsVerified(group.oldestOpen->address);
        group.penalty = StandingOf(group.oldestOpen->address, now);
        if (!chosen || rank(group) < rank(*chosen))
            chosen = &group;
    }
    return chosen ? chosen->oldestOpen->id : newcomer;
}

bool Admission::WaitsForFirstBytes(const Connection& goes, const Connection& newcomer, int waitingOfSource) const
{
    return m_clock() - goes.sinceMs < FirstMomentMs && waitingOfSource < 2 * Share
        && (goes.id == newcomer.id || SourceOf(goes.address) == SourceOf(newcomer.address));
}

int Admission::ChooseToSeat(const std::vector<Connection>& waiting) const
{
    const qint64 now = m_clock();
    // A verified password cannot be forged, a verified address only from
    // that address, and neither counts before its whole login is seen.
    const auto rank = [this, now](const Connection& c) {
        return std::tuple(!(c.wholeLogin && c.verifiedLogin), !c.wholeLogin, !IsVerified(c.address),
            StandingOf(c.address, now), c.sinceMs, c.id);
    };
    const Connection* chosen = nullptr;
    for (const Connection& c : waiting) {
        if (!chosen || rank(c) < rank(*chosen))
            chosen = &c;
    }
    return chosen ? chosen->id : 0;
}

// ---- Checks ----------------------------------------------------------------

qint64 Admission::DelayMs(int failures) const
{
    if (failures < FreeFailures)
        return 0;
    qint64 delay = m_firstDelayMs;
    for (int i = FreeFailures; i < failures && delay < m_maxDelayMs; ++i)
        delay *= 2;
    return qMin(delay, m_maxDelayMs);
}

int Admission::FailuresOf(const SourceState& state, const QString& name) const
{
    for (const auto& [failed, count] : state.failedNames) {
        if (failed == name)
            return count;
    }
    return state.otherNamesFailures;
}

int Admission::NameFailures(const QString& source, const QString& name) const
{
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : FailuresOf(it->second, name);
}

void Admission::Enqueue(const Login& login, Start start, Wanted wanted)
{
    const qint64 now = m_clock();
    SourceState& state = m_sources[login.source];
    if (now - state.lastFailureMs >= ForgetNamesAfterMs) {
        state.failedNames.clear();
        state.otherNamesFailures = 0;
    }
    // A check whose connection went is dropped here, so what waits for a
    // source is bounded by its connections.
    std::erase_if(state.waiting, [](const Check& check) { return check.wanted && !check.wanted(); });
    // Its wait runs from its own arrival: later failures move it no more.
    const qint64 due = now + DelayMs(FailuresOf(state, login.name));
    state.waiting.push_back({ m_nextOrder++, login.address, login.name, due, std::move(start), std::move(wanted) });
    m_queued.insert(login.source);
    KeepBounded(now);
    Pump();
}

Admission::Rank Admission::RankOf(const Check& check, qint64 nowMs) const
{
    const QHostAddress address(check.address);
    return { !IsVerified(address), StandingOf(address, nowMs), PointsOf(check.address, nowMs), check.order };
}

void Admission::Pump()
{
    while (m_running < m_maxRunning) {
        const qint64 now = m_clock();
        Sources::iterator bestSource = m_sources.end();
        std::deque<Check>::iterator best;
        Rank bestRank {};
        qint64 nextDue = -1;
        for (auto name = m_queued.begin(); name != m_queued.end();) {
            const auto it = m_sources.find(*name);
            if (it == m_sources.end() || it->second.waiting.empty()) {
                name = m_queued.erase(name);
                continue;
            }
            ++name;
            SourceState& state = it->second;
            if (state.running >= MaxChecksPerSource)
                continue;
            for (auto check = state.waiting.begin(); check != state.waiting.end(); ++check) {
                if (check->dueMs > now) {
                    nextDue = nextDue < 0 ? check->dueMs : std::min(nextDue, check->dueMs);
                    continue;
                }
                const Rank rank = RankOf(*check, now);
                if (bestSource == m_sources.end() || rank < bestRank) {
                    bestSource = it;
                    best = check;
                    bestRank = rank;
                }
            }
        }
        if (bestSource == m_sources.end()) {
            if (nextDue >= 0 && (!m_wake.isActive() || m_wake.remainingTime() > nextDue - now))
                m_wake.start(std::chrono::milliseconds(nextDue - now));
            return;
        }
        const QString source = bestSource->first;
        Check check = std::move(*best);
        bestSource->second.waiting.erase(best);
        ++bestSource->second.running;
        ++m_running;
        // A check that has nothing to check gives its place back at once.
        // (The start may answer at once and so come back in here: the
        // source is looked up again.)
        if (!check.start()) {
            --m_running;
            if (const auto it = m_sources.find(source); it != m_sources.end()) {
                --it->second.running;
                EraseIfIdle(it, now);
            }
        }
    }
}

void Admission::Finished(const Login& login, bool failed)
{
    const qint64 now = m_clock();
    SourceState& state = m_sources[login.source];
    if (state.running > 0) {
        --state.running;
        --m_running;
    }
    if (failed) {
        PenaliseAt(QHostAddress(login.address), now);
        SourceState& failedState = m_sources[login.source];
        failedState.lastFailureMs = now;
        const auto named = std::find_if(failedState.failedNames.begin(), failedState.failedNames.end(),
            [&login](const auto& entry) { return entry.first == login.name; });
        if (named != failedState.failedNames.end())
            ++named->second;
        else if (int(failedState.failedNames.size()) < MaxFailedNames)
            failedState.failedNames.emplace_back(login.name, failedState.otherNamesFailures + 1);
        else
            ++failedState.otherNamesFailures;
    } else {
        Succeeded(login);
    }
    Pump();
    if (const auto it = m_sources.find(login.source); it != m_sources.end())
        EraseIfIdle(it, now);
}

void Admission::Succeeded(const Login& login)
{
    NoteVerified(QHostAddress(login.address));
    // The name is right from here again; the source's points stay, or an
    // operator logging in from a flood's network would let it start over.
    if (const auto it = m_sources.find(login.source); it != m_sources.end()) {
        std::erase_if(it->second.failedNames, [&login](const auto& entry) { return entry.first == login.name; });
        Pump();
    }
}

int Admission::Running(const QString& source) const
{
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : it->second.running;
}

int Admission::Waiting(const QString& source) const
{
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? 0 : int(it->second.waiting.size());
}
