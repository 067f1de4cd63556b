#include "Admission.h"

#include "TickCount.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>
#include <type_traits>

Admission::Admission()
    // A check per core but one, and few enough that a flood's checks hold
    // only a few of the client slots: a flood is answered more slowly, never
    // at the cost of a slot. The core left is the event loop's: beside as
    // many busy hashing threads as cores and any other busy program, the
    // scheduler gave it too small a share to take a flood's connections as
    // fast as they came.
    : m_maxRunning(qBound(1, QThread::idealThreadCount() - 1, MaxChecksRunningLimit))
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

// An address as its points are kept: an IPv4 address mapped into IPv6 is
// the IPv4 one.
QString AddressKey(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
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
    return { AddressKey(address), SourceOf(address), BlockOf(address), name };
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

// ---- A connection's life ---------------------------------------------------

bool Admission::Entry::HasLogin() const
{
    return stage == Stage::Login || stage == Stage::Checking || (stage == Stage::Room && sent >= Sent::Login);
}

bool Admission::Entry::Open() const
{
    return stage != Stage::LoggedIn && !HasLogin();
}

bool Admission::Entry::InSlot() const
{
    return stage == Stage::Slot || stage == Stage::Login || stage == Stage::Checking || stage == Stage::LoggedIn;
}

const Admission::Entry* Admission::Find(int id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

void Admission::Count(int id, const Entry& entry, int sign)
{
    if (entry.stage == Stage::LoggedIn) {
        m_loggedIn += sign;
        m_inSlots += sign;
        return;
    }
    if (entry.InSlot()) {
        m_inSlots += sign;
        m_openInSlots += entry.Open() ? sign : 0;
    } else {
        m_inRoom += sign;
        m_openInRoom += entry.Open() ? sign : 0;
        m_loginsInRoom += entry.HasLogin() ? sign : 0;
    }
    if (sign > 0) {
        m_members[entry.source].push_back(id);
    } else if (const auto it = m_members.find(entry.source); it != m_members.end()) {
        std::erase(it->second, id);
        if (it->second.empty())
            m_members.erase(it);
    }
}

Admission::Intake Admission::ToTakeIn() const
{
    // No slot comes free by a check's end: nothing to wait for. Otherwise
    // the newcomer is judged with what it sent: left in the system's queue,
    // an operator's login would wait there behind a flood's.
    return m_loggedIn >= Slots ? Intake::Refuse : Intake::Take;
}

void Admission::Add(int id, const QHostAddress& address)
{
    Entry entry;
    entry.address = AddressKey(address);
    entry.source = SourceOf(address);
    entry.block = BlockOf(address);
    entry.sinceMs = m_clock();
    Count(id, entry, +1);
    m_entries.emplace(id, std::move(entry));
}

void Admission::NoteSent(int id, Sent sent, const QString& name)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || sent <= it->second.sent)
        return;
    Count(id, it->second, -1);
    it->second.sent = sent;
    if (sent >= Sent::Login)
        it->second.name = name;
    Count(id, it->second, +1);
}

void Admission::SetStage(int id, Stage stage)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second.stage == stage)
        return;
    Count(id, it->second, -1);
    if (it->second.stage == Stage::LoggedIn)
        it->second.sinceMs = m_clock();
    it->second.stage = stage;
    Count(id, it->second, +1);
}

void Admission::Remove(int id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    Count(id, it->second, -1);
    m_entries.erase(it);
}

Admission::Stage Admission::StageOf(int id) const
{
    const Entry* entry = Find(id);
    return entry ? entry->stage : Stage::Room;
}

bool Admission::LoginCame(int id) const
{
    const Entry* entry = Find(id);
    return entry && entry->HasLogin();
}

qint64 Admission::NotLoggedInSinceMs(int id) const
{
    const Entry* entry = Find(id);
    return entry ? entry->sinceMs : 0;
}

int Admission::NotLoggedIn(const QString& source) const
{
    const auto it = m_members.find(source);
    return it == m_members.end() ? 0 : int(it->second.size());
}

Admission::Merit Admission::MeritOf(
    const QString& address, const QString& source, const QString& block, const QString& name, qint64 nowMs) const
{
    const bool failed = NameFailures(source, name) >= FreeFailures;
    return { failed && PointsOf(address, nowMs) > 0, failed, StandingOf(address, source, block, nowMs) };
}

Admission::LoginRank Admission::LoginStanding(int id, const Entry& e, qint64 nowMs) const
{
    return { MeritOf(e.address, e.source, e.block, e.name, nowMs), NotLoggedIn(e.source), e.sinceMs, id };
}

template <typename RankOf>
int Admission::Greatest(const QString& source, RankOf rankOf) const
{
    const auto it = m_members.find(source);
    if (it == m_members.end())
        return 0;
    int chosen = 0;
    std::invoke_result_t<RankOf, int, const Entry&> best;
    for (int id : it->second) {
        const auto rank = rankOf(id, *Find(id));
        if (rank && (!chosen || *best < *rank)) {
            chosen = id;
            best = rank;
        }
    }
    return chosen;
}

int Admission::WorstWaitingLogin(const QString& source, qint64 nowMs, bool inSlotOnly) const
{
    // The merit within one network: its network's and block's points are
    // the same for all, and its failed names are looked up once.
    const auto state = m_sources.find(source);
    return Greatest(source, [&](int id, const Entry& e) {
        using Rank = std::tuple<bool, bool, int, qint64, int>;
        if (!e.HasLogin() || e.stage == Stage::Checking || e.sent == Sent::VerifiedLogin || (inSlotOnly && !e.InSlot()))
            return std::optional<Rank>();
        const bool failed = state != m_sources.end() && FailuresOf(state->second, e.name) >= FreeFailures;
        const int points = PointsOf(e.address, nowMs);
        return std::optional<Rank>({ failed && points > 0, failed, points, e.sinceMs, id });
    });
}

int Admission::OldestOpen(const QString& source, bool inSlotOnly) const
{
    return Greatest(source, [&](int id, const Entry& e) {
        using Rank = std::pair<qint64, int>;
        if (!e.Open() || (inSlotOnly && !e.InSlot()))
            return std::optional<Rank>();
        return std::optional<Rank>({ -e.sinceMs, -id });
    });
}

int Admission::ToMakeRoom(bool inSlotOnly, Giving giving) const
{
    // Over the networks holding places, which the places bound: the one
    // holding the most, then one with an open connection, then the worst
    // standing, then the oldest.
    const qint64 now = m_clock();
    using Rank = std::tuple<int, bool, int, int, qint64, int>;
    int chosen = 0;
    Rank best {};
    for (const auto& [source, members] : m_members) {
        int oldest = OldestOpen(source, inSlotOnly);
        const int held = NotLoggedIn(source);
        // A network that cannot be chosen is not searched for its worst
        // login: the work stays that of the network holding the most.
        if (!oldest
            && (giving == Giving::Open
                || (chosen && std::make_tuple(-held, true) > std::make_tuple(std::get<0>(best), std::get<1>(best)))))
            continue;
        if (!oldest)
            oldest = WorstWaitingLogin(source, now, inSlotOnly);
        if (!oldest)
            continue;
        const Entry* e = Find(oldest);
        const Rank rank { -held, !e->Open(), -PointsOf(source, now), -PointsOf(e->block, now), e->sinceMs, oldest };
        if (!chosen || rank < best) {
            chosen = oldest;
            best = rank;
        }
    }
    return chosen;
}

int Admission::Judge(int id)
{
    const auto self = m_entries.find(id);
    if (self == m_entries.end() || self->second.stage == Stage::LoggedIn)
        return 0;
    const Entry& newcomer = self->second;
    // Out of its own network first: its oldest without a whole login.
    if (NotLoggedIn(newcomer.source) > Share) {
        if (const int oldest = OldestOpen(newcomer.source, false))
            return oldest;
    }
    if (m_inSlots + m_inRoom <= Slots + RoomSize || newcomer.sent == Sent::VerifiedLogin)
        return 0;
    // Every place taken: the network holding the most makes room, out of
    // its open ones, else out of its waiting whole logins when the
    // newcomer's stands better than its worst; else the newcomer goes.
    // (Another network's connection whose login is on its way stays.)
    const qint64 now = m_clock();
    const int worst = ToMakeRoom(false, Giving::Either);
    if (worst
        && (Find(worst)->Open()
            || (newcomer.HasLogin() && LoginStanding(id, newcomer, now) < LoginStanding(worst, *Find(worst), now))))
        return worst;
    return id;
}

Admission::Seating Admission::NextSeating() const
{
    if (m_inRoom == 0)
        return {};
    const qint64 now = m_clock();
    // The room's best: a verified login, whole logins before the rest, the
    // best merit, the earliest.
    const auto best = [&](bool loginsOnly, bool verifiedOnly = false) {
        using Rank = std::tuple<bool, bool, Merit, qint64, int>;
        int chosen = 0;
        Rank bestRank {};
        for (const auto& [source, members] : m_members) {
            for (int id : members) {
                const Entry* e = Find(id);
                if (e->stage != Stage::Room || (loginsOnly && !e->HasLogin())
                    || (verifiedOnly && e->sent != Sent::VerifiedLogin))
                    continue;
                const Rank rank { e->sent != Sent::VerifiedLogin, !e->HasLogin(),
                    MeritOf(e->address, e->source, e->block, e->name, now), e->sinceMs, id };
                if (!chosen || rank < bestRank) {
                    chosen = id;
                    bestRank = rank;
                }
            }
        }
        return chosen;
    };
    // Every slot logged in: the room would wait on the operators' leaving.
    if (m_loggedIn >= Slots) {
        for (const auto& [source, members] : m_members) {
            for (int id : members) {
                if (Find(id)->stage == Stage::Room)
                    return { 0, id };
            }
        }
        return {};
    }
    if (m_inSlots < Slots)
        return { best(false), 0 };
    if (m_loginsInRoom == 0)
        return {};
    // A whole login takes the slot of one without; a verified login that of
    // a waiting whole login too. (With no slot without one, only a verified
    // login is looked for: a flood's logins filling the slots and the room
    // cost no search of the room.)
    const int seat = best(true, m_openInSlots == 0);
    if (!seat)
        return {};
    const int goes = ToMakeRoom(true, Find(seat)->sent == Sent::VerifiedLogin ? Giving::Either : Giving::Open);
    return goes ? Seating { seat, goes } : Seating {};
}

void Admission::Seat(int id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second.stage != Stage::Room)
        return;
    Count(id, it->second, -1);
    // Its login, if it came, is handled in the slot from now on; until its
    // owner holds it for its decision it counts as none.
    it->second.stage = Stage::Slot;
    Count(id, it->second, +1);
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
    const auto it = m_points.find(key);
    return it == m_points.end() ? 0 : it->second.At(nowMs);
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
    return PointsOf(AddressKey(address), m_clock());
}

Admission::Standing Admission::StandingOf(
    const QString& address, const QString& source, const QString& block, qint64 nowMs) const
{
    return { PointsOf(source, nowMs), PointsOf(block, nowMs), PointsOf(address, nowMs) };
}

void Admission::Penalise(const QHostAddress& address)
{
    PenaliseAt(AddressKey(address), SourceOf(address), BlockOf(address), m_clock());
}

void Admission::Ends(int id, End how)
{
    const Entry* entry = Find(id);
    if (!entry || entry->stage == Stage::LoggedIn || (how == End::LoginLate && entry->HasLogin()))
        return;
    PenaliseAt(entry->address, entry->source, entry->block, m_clock());
}

void Admission::PenaliseAt(const QString& address, const QString& source, const QString& block, qint64 nowMs)
{
    // A point for the address; for its network only when the address had
    // none, and for its block only when the network had none.
    const QString keys[] = { address, source, block };
    for (const QString& key : keys) {
        Points& points = m_points[key];
        const bool had = points.At(nowMs) > 0;
        points.Add(nowMs);
        if (had)
            break;
    }
    KeepBounded(nowMs);
}

void Admission::KeepBounded(qint64 nowMs)
{
    // A flood of ever new addresses or networks: what no longer counts
    // goes first, then what was penalised longest ago, down to three
    // quarters, so a sweep is rare.
    if (m_points.size() > MaxPoints) {
        std::erase_if(m_points, [nowMs](const auto& entry) { return entry.second.At(nowMs) == 0; });
        if (m_points.size() > MaxPoints * 3 / 4) {
            std::vector<std::pair<qint64, QString>> byAge;
            for (const auto& [key, points] : m_points)
                byAge.emplace_back(points.atMs, key);
            std::sort(byAge.begin(), byAge.end());
            for (std::size_t i = 0; i < byAge.size() && m_points.size() > MaxPoints * 3 / 4; ++i)
                m_points.erase(byAge[i].second);
        }
    }
    if (m_sources.size() > MaxSources) {
        for (auto it = m_sources.begin(); it != m_sources.end();)
            EraseIfIdle(it++, nowMs);
        if (m_sources.size() > MaxSources * 3 / 4) {
            std::vector<std::pair<qint64, QString>> byAge;
            for (const auto& [key, state] : m_sources) {
                if (state.waiting.empty() && state.running == 0)
                    byAge.emplace_back(state.lastFailureMs, key);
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
    if (nowMs - state.lastFailureMs >= ForgetNamesAfterMs)
        state.failedNames.clear();
    if (state.waiting.empty() && state.running == 0 && state.failedNames.empty())
        m_sources.erase(it);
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
    return 0;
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
    if (now - state.lastFailureMs >= ForgetNamesAfterMs)
        state.failedNames.clear();
    // A check whose connection went is dropped here, so what waits for a
    // network is bounded by its connections.
    std::erase_if(state.waiting, [](const Check& check) { return check.wanted && !check.wanted(); });
    // Its wait runs from its own arrival: later failures move it no more.
    const qint64 due = now + DelayMs(FailuresOf(state, login.name));
    state.waiting.push_back(
        { m_nextOrder++, login.address, login.block, login.name, due, std::move(start), std::move(wanted) });
    m_queued.insert(login.source);
    KeepBounded(now);
    Pump();
}

void Admission::Pump()
{
    using Rank = std::tuple<Merit, quint64>;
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
                const Rank rank { MeritOf(check->address, it->first, check->block, check->name, now), check->order };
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
        // network is looked up again.)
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
    if (const auto it = m_sources.find(login.source); it != m_sources.end() && it->second.running > 0) {
        --it->second.running;
        --m_running;
    }
    if (failed) {
        PenaliseAt(login.address, login.source, login.block, now);
        SourceState& state = m_sources[login.source];
        state.lastFailureMs = now;
        const auto named = std::find_if(state.failedNames.begin(), state.failedNames.end(),
            [&login](const auto& entry) { return entry.first == login.name; });
        if (named != state.failedNames.end()) {
            ++named->second;
        } else if (int(state.failedNames.size()) < MaxFailedNames) {
            state.failedNames.emplace_back(login.name, 1);
        } else {
            // The fewest failures make way, the oldest of equals (the
            // earliest noted): a name failing often is not pushed out.
            auto fewest = std::min_element(state.failedNames.begin(), state.failedNames.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
            state.failedNames.erase(fewest);
            state.failedNames.emplace_back(login.name, 1);
        }
    } else {
        Succeeded(login);
    }
    Pump();
    if (const auto it = m_sources.find(login.source); it != m_sources.end())
        EraseIfIdle(it, now);
}

void Admission::Succeeded(const Login& login)
{
    // The name is right from here again; the address earns nothing.
    if (const auto it = m_sources.find(login.source); it != m_sources.end())
        std::erase_if(it->second.failedNames, [&login](const auto& entry) { return entry.first == login.name; });
}

bool Admission::HasLoginTurn(const QString& name) const
{
    const auto it = m_loginTurns.find(name);
    return it == m_loginTurns.end() || it->second - m_clock() <= (LoginBurst - 1) * LoginEveryMs;
}

bool Admission::TakeLoginTurn(const QString& name)
{
    if (!HasLoginTurn(name))
        return false;
    const qint64 now = m_clock();
    const auto [it, added] = m_loginTurns.try_emplace(name, now);
    it->second = std::max(it->second, now) + LoginEveryMs;
    return true;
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
