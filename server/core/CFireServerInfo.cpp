/*
 * Turns the server configuration into bytes and back, and moves it between disk and memory.
 * Serialize writes the fields in a fixed order. Deserialize reads them in that same order into
 * local vectors and replaces the members only after the last byte fits. LoadServerInfo reads the
 * path only as a regular file and passes its bytes to Deserialize. A file that does not parse is
 * renamed aside; one that cannot be read is recorded by keepFile, so that SaveServerInfo refuses
 * to write over it for the rest of the run. The account and password helpers change only memory
 * until SaveServerInfo runs.
 */
#include "CFireServerInfo.h"

#include "AccountRules.h"
#include "CArchive.h"
#include "PasswordHash.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "RealTimeLog.h"
#include "ServerLanguage.h"
#include "ServerSettings.h"

#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Bytes a stored link and the smallest stored account take.
constexpr qsizetype LinkBytes = 4 * 4;
// Each of the three texts takes at least its one length byte, so 4+8+4+1+1+1 = 19 is the smallest
// size of an account. It serves only to bound the account count, not to check each account.
constexpr qsizetype MinAccountBytes = 4 + 8 + 4 + 1 + 1 + 1;

// OLE dates: days since 1899-12-30; the fraction is the time of day, also
// for dates before the epoch (-1.25 is 1899-12-29 06:00).
const QDate OleEpoch(1899, 12, 30);
constexpr double MinOleDate = -657434.0; // 100-01-01
constexpr double MaxOleDate = 2958466.0; // 10000-01-01
const QDate LastOleDay(9999, 12, 31);
constexpr qint64 MsecsPerDay = 86400000;
constexpr std::int32_t StatusValid = 0;
constexpr std::int32_t StatusInvalid = 1;

// Before the epoch the time of day is subtracted, not added. 1899-12-29 06:00 gives days -1 and
// fraction 0.25, so -1.25. 1900-01-01 12:00 gives days 2 and fraction 0.5, so 2.5.
double toOleDate(const QDateTime& time)
{
    const qint64 days = OleEpoch.daysTo(time.date());
    const double fraction = double(time.time().msecsSinceStartOfDay()) / double(MsecsPerDay);
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

// modf keeps the sign on both parts, and fabs turns the fraction back into the time of day. For
// -1.25 the whole part is -1 and the time is 06:00, which matches toOleDate. Values that are not
// finite or lie outside the range are refused.
std::optional<QDateTime> fromOleDate(double value)
{
    if (!std::isfinite(value) || value < MinOleDate || value >= MaxOleDate)
        return std::nullopt;
    double whole = 0;
    const double fraction = std::fabs(std::modf(value, &whole));
    qint64 msecs = std::llround(fraction * double(MsecsPerDay));
    QDate date = OleEpoch.addDays(qint64(whole));
    // A fraction just below 1 rounds up to 86400000 ms, so it becomes midnight of the next day
    // rather than an invalid QTime.
    if (msecs >= MsecsPerDay) {
        msecs = 0;
        date = date.addDays(1);
    }
    // A time in the last millisecond of 9999-12-31 rounds into year 10000,
    // which would be written back as a value this reader refuses.
    if (date > LastOleDay)
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

// memcpy carries the double's bit pattern without type punning, and little-endian order makes the
// eight bytes the same on any host.
void writeDouble(CArchive& ar, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint64 le = qToLittleEndian(bits);
    ar.Write(&le, sizeof le);
}

double readDouble(CArchive& ar)
{
    quint64 le;
    ar.Read(&le, sizeof le);
    const quint64 bits = qFromLittleEndian(le);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A count read from the file: not negative, and its items can fit in the
// bytes that remain.
std::int32_t readCount(CArchive& ar, qsizetype itemBytes, const char* what)
{
    // The product is taken in 64 bits, so a huge count cannot overflow. For example, 3 links need
    // 3 * 16 = 48 bytes left, or the count is refused.
    const std::int32_t count = ar.ReadInt32();
    if (count < 0 || qint64(count) * itemBytes > ar.Remaining())
        throw CArchiveException(CArchiveException::badFormat, what);
    return count;
}

void report(RealTimeLog* log, const QString& message)
{
    // Without a log, as when nothing has set one up, the message goes to qWarning, so it is never
    // lost.
    if (log)
        log->AddRealTimeLogRow(mc_StrFireSystem, mc_StrError, message);
    else
        qWarning("%s", qPrintable(message));
}

} // namespace

// The administrator password starts from its default setting until a loaded file replaces it. The
// master password comes only from settings.
CFireServerInfo::CFireServerInfo()
    : m_strAdminPassword(qor::settings::defaultAdminPassword())
    , m_strMasterPassword(qor::settings::masterPassword())
{
}

CFireServerInfo::~CFireServerInfo() = default;

QString CFireServerInfo::DefaultPath()
{
    return qor::programPath(QString::fromLatin1(qor::paths::FireServerInfo));
}

QByteArray CFireServerInfo::Serialize() const
{
    QByteArray bytes;
    CArchive ar(&bytes);
    // The order here must match Deserialize field for field, since the file has no tags that would
    // let a reader skip or reorder.
    ar.WriteInt32(std::int32_t(m_arrLinks.size()));
    for (const auto& link : m_arrLinks) {
        ar.WriteInt32(link->m_nAddress);
        ar.WriteInt32(link->m_nPanelType);
        ar.WriteInt32(link->m_nPort);
        ar.WriteInt32(link->m_bStarted ? 1 : 0);
    }
    ar.WriteInt32(std::int32_t(m_arrUsers.size()));
    for (const auto& user : m_arrUsers) {
        const bool valid = user->m_tmLastDownload.isValid();
        ar.WriteInt32(valid ? StatusValid : StatusInvalid);
        // An invalid time is still written as status 1 and 0.0, so every account record keeps the
        // same fields.
        writeDouble(ar, valid ? toOleDate(user->m_tmLastDownload) : 0.0);
        ar.WriteInt32(user->m_nPrivilege);
        ar.WriteString(user->m_strName);
        ar.WriteString(user->m_strPassword);
        ar.WriteString(user->m_strUserType);
    }
    ar.WriteString(m_strAdminPassword);
    return bytes;
}

bool CFireServerInfo::Deserialize(const QByteArray& bytes, QString* error, QStringList* refused)
{
    // Everything is read into locals first. When an exception is thrown, the members and *refused
    // stay as they were.
    QStringList refusedLinks;
    std::vector<std::unique_ptr<CFacpLink>> links;
    std::vector<std::unique_ptr<CUserAccount>> users;
    QString adminPassword;
    try {
        CArchive ar(bytes.constData(), bytes.size());
        const std::int32_t linkCount = readCount(ar, LinkBytes, "link count beyond the end of the file");
        for (std::int32_t i = 0; i < linkCount; ++i) {
            auto link = std::make_unique<CFacpLink>();
            link->m_nAddress = ar.ReadInt32();
            link->m_nPanelType = ar.ReadInt32();
            link->m_nPort = ar.ReadInt32();
            link->m_bStarted = ar.ReadInt32() != 0;
            // The driver takes port and address as bytes: a value past 255
            // would reach another port or another panel.
            const auto isByte = [](int value) { return value >= 0 && value <= 255; };
            if (!isByte(link->m_nPort) || !isByte(link->m_nAddress)) {
                refusedLinks << QStringLiteral("The link %1 of the configuration file (serial port %2, address %3) is "
                                               "refused: port and address must lie within 0-255")
                                    .arg(i + 1)
                                    .arg(link->m_nPort)
                                    .arg(link->m_nAddress);
                // The four fields are read before the check, so skipping the link keeps the reader
                // in step with the next one.
                continue;
            }
            links.push_back(std::move(link));
        }
        const std::int32_t userCount = readCount(ar, MinAccountBytes, "account count beyond the end of the file");
        for (std::int32_t i = 0; i < userCount; ++i) {
            auto user = std::make_unique<CUserAccount>();
            const std::int32_t status = ar.ReadInt32();
            const double date = readDouble(ar);
            // Any status other than 0, not only 1, means no time. Its eight date bytes are still
            // consumed.
            if (status == StatusValid) {
                const auto time = fromOleDate(date);
                if (!time)
                    throw CArchiveException(CArchiveException::badFormat, "impossible last-download time");
                user->m_tmLastDownload = *time;
            } else {
                user->m_tmLastDownload = QDateTime();
            }
            user->m_nPrivilege = ar.ReadInt32();
            user->m_strName = ar.ReadString();
            user->m_strPassword = ar.ReadString();
            user->m_strUserType = qor::accountKindFromText(ar.ReadString());
            users.push_back(std::move(user));
        }
        adminPassword = ar.ReadString();
        // Trailing bytes count as a bad format, so a file holding more than this layout is not
        // half read.
        if (ar.Remaining() != 0)
            throw CArchiveException(CArchiveException::badFormat, "bytes after the administrator password");
    } catch (const CArchiveException& e) {
        if (error)
            *error = QString::fromLatin1(e.what());
        return false;
    }
    m_arrLinks = std::move(links);
    m_arrUsers = std::move(users);
    m_strAdminPassword = adminPassword;
    if (refused)
        *refused = refusedLinks;
    return true;
}

QString CFireServerInfo::SetAsidePath(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.bad-%2").arg(path, stamp);
    // The stamp has second resolution. When that name exists, -2, -3 and so on are appended until
    // a free name is found.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1.bad-%2-%3").arg(path, stamp).arg(n);
    return aside;
}

CFireServerInfo::LoadResult CFireServerInfo::LoadServerInfo(const QString& path, RealTimeLog* log)
{
    // Only a regular file is read: a FIFO in its place would hold the
    // start for ever.
    QByteArray bytes;
    QString readError;
    switch (qor::readRegularFile(path, bytes, &readError)) {
    case qor::RegularFileRead::Missing:
        // A link to nothing is kept, not written over.
        if (!QFileInfo(path).isSymLink())
            return LoadResult::Missing;
        readError = QStringLiteral("%1 names no file").arg(path);
        [[fallthrough]];
    case qor::RegularFileRead::Refused:
        keepFile(path, readError, log);
        return LoadResult::Unreadable;
    case qor::RegularFileRead::Read:
        break;
    }
    // An empty file loads as success and leaves the constructed defaults in place. No rename takes
    // place.
    if (bytes.isEmpty())
        return LoadResult::Loaded;
    QString why;
    QStringList refused;
    if (Deserialize(bytes, &why, &refused)) {
        // Refused links are reported only after the whole file has parsed, since a failed parse
        // drops the list.
        for (const QString& line : refused)
            report(log, line);
        return LoadResult::Loaded;
    }
    // Keep the file for whoever wants to look at it or mend it; the server
    // goes on as on a first run and writes a new one.
    const QString aside = SetAsidePath(path);
    if (QFile::rename(path, aside)) {
        report(log,
            QStringLiteral("The configuration file %1 cannot be read (%2); it was renamed to %3")
                .arg(path, why, aside));
        return LoadResult::SetAside;
    }
    // When the rename fails, the file cannot be moved aside, so it is kept instead. That blocks
    // every save to this path.
    keepFile(path, why + QStringLiteral(", and it cannot be renamed"), log);
    return LoadResult::Unreadable;
}

void CFireServerInfo::keepFile(const QString& path, const QString& why, RealTimeLog* log)
{
    // The absolute path is stored so that KeptFileReason matches the file whether it is later
    // given as a relative or an absolute path.
    m_strKeptPath = QFileInfo(path).absoluteFilePath();
    m_strKeptReason = why;
    report(log,
        QStringLiteral("The configuration file %1 cannot be read (%2); the server starts without it and does not "
                       "save over it")
            .arg(path, why));
}

QString CFireServerInfo::KeptFileReason(const QString& path) const
{
    if (m_strKeptPath.isEmpty() || QFileInfo(path).absoluteFilePath() != m_strKeptPath)
        return QString();
    return m_strKeptReason;
}

bool CFireServerInfo::SaveServerInfo(const QString& path, QString* failure) const
{
    const auto fail = [&](const QString& why) {
        if (failure)
            *failure = QStringLiteral("The configuration file %1 is not saved: %2").arg(path, why);
        return false;
    };
    const QString kept = KeptFileReason(path);
    // Its links and accounts would be lost: the file stays as it is.
    if (!kept.isEmpty())
        return fail(QStringLiteral("it could not be read at start (%1)").arg(kept));
    // A new program folder has no Project folder yet; the first run makes it.
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file whole.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray bytes = Serialize();
        // A short write counts as a failure, and commit is skipped.
        ok = file.write(bytes) == bytes.size();
        ok = ok && file.commit();
    }
    if (!ok) {
        // cancelWriting drops the temporary file. errorString then gives the reason for the failed
        // open, write or commit.
        file.cancelWriting();
        return fail(file.errorString());
    }
    return true;
}

// The match is exact and case-sensitive, and the first account wins. The pointer stays owned by
// m_arrUsers and is lost on DeleteUser or a successful Deserialize.
CUserAccount* CFireServerInfo::FindUser(const QString& name) const
{
    for (const auto& user : m_arrUsers) {
        if (user->m_strName == name)
            return user.get();
    }
    return nullptr;
}

CUserAccount* CFireServerInfo::AddUser(
    const QString& name, const QString& clearPassword, const QString& kind, int privilege)
{
    // Duplicate names are not refused here. FindUser then finds only the earlier one. The account
    // lives on the heap, so the returned pointer survives vector growth.
    auto user = std::make_unique<CUserAccount>();
    user->m_strName = name;
    user->SetPassword(clearPassword);
    user->m_strUserType = kind;
    user->m_nPrivilege = privilege;
    m_arrUsers.push_back(std::move(user));
    return m_arrUsers.back().get();
}

void CFireServerInfo::EditUser(CUserAccount* account, const QString& name, const std::optional<QString>& clearPassword,
    const QString& kind, int privilege)
{
    // account must point into m_arrUsers: it is dereferenced without a check.
    account->m_strName = name;
    if (clearPassword)
        account->SetPassword(*clearPassword);
    account->m_strUserType = kind;
    account->m_nPrivilege = privilege;
}

bool CFireServerInfo::DeleteUser(const CUserAccount* account)
{
    for (auto it = m_arrUsers.begin(); it != m_arrUsers.end(); ++it) {
        if (it->get() == account) {
            // Erasing destroys the account, so the caller's pointer dangles once this returns
            // true.
            m_arrUsers.erase(it);
            return true;
        }
    }
    return false;
}

bool CFireServerInfo::CheckAdminPassword(const QString& typed) const
{
    // Both are checked, so the time does not tell which one matched.
    const bool admin = qor::verifyPassword(typed, m_strAdminPassword);
    // With no master password set, only the administrator hash is checked.
    const bool master = !m_strMasterPassword.isEmpty() && qor::verifyPassword(typed, m_strMasterPassword);
    return admin || master;
}

QStringList CFireServerInfo::AdminPasswordForms() const
{
    // These are stored hashes, never clear text.
    QStringList forms { m_strAdminPassword };
    if (!m_strMasterPassword.isEmpty())
        forms << m_strMasterPassword;
    return forms;
}

void CFireServerInfo::SetAdminPassword(const QString& clearPassword)
{
    // Only the hash is kept. It reaches the file on the next SaveServerInfo.
    m_strAdminPassword = qor::hashPassword(clearPassword);
}
