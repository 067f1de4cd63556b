// Writes the seed corpora of the fuzz targets:
//   message_decoder/  one encoded message of every kind the peers exchange,
//                     a stream of several, and the string forms the reader
//                     accepts besides the shortest one;
//   server_info/      configuration files: valid ones and cut-off ones.
// Usage: fuzz_corpus_generator <corpus folder>
// The files are committed; run this again only when the formats change.
#include "CArchive.h"
#include "CFacpLink.h"
#include "CFireServerInfo.h"
#include "CNetMessage.h"
#include "CUserAccount.h"
#include "MessageIds.h"
#include "PasswordHash.h"
#include "ProgramOptions.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace qor::proto;

namespace {

// The file is replaced if it exists. If it cannot be opened, or fewer bytes are written than the
// array holds, the name is printed and false is returned, so the caller can go on writing the
// other seeds and still end with a failure status.
bool writeSeed(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// The value count written is values.size(), so the reader expects exactly that many values after
// the id. For example, { l32(123456) } gives the id, then 1, then one value.
CNetMessage message(int id, std::initializer_list<CMessageValue> values)
{
    // Built through the wire form so that every value keeps its own type.
    QByteArray bytes;
    CArchive ar(&bytes);
    ar.WriteInt32(id);
    ar.WriteInt32(std::int32_t(values.size()));
    for (CMessageValue v : values)
        v.Serialize(ar);
    // This second archive reads the buffer the first one filled, so it must be made only after
    // every value has been written.
    CArchive in(bytes.constData(), bytes.size());
    CNetMessage m;
    m.Serialize(in);
    return m;
}

CMessageValue s(const char* text)
{
    return CMessageValue(QString::fromUtf8(text));
}

// The cast picks which CMessageValue constructor runs, so the same number can be sent as a short,
// an int or a long; each message below uses the one its field expects.
CMessageValue i16(int v)
{
    return CMessageValue(short(v));
}

CMessageValue i32(int v)
{
    return CMessageValue(int(v));
}

// Unlike i32, this goes through long, the third integer kind the messages carry.
CMessageValue l32(int v)
{
    return CMessageValue(long(v));
}

// Each name becomes a seed file name with ".bin" added, so names must stay unique and usable as
// file names.
std::vector<std::pair<QString, CNetMessage>> messages()
{
    // The file_data entry uses this size twice, as the announced length and as the block size, so
    // the two always agree.
    const QByteArray fileBytes("<Project>\n  <Floor name=\"Ground\"/>\n</Project>\n");
    return {
        { "sys_server_stop", message(MSG_SYS_SERVER_STOP, {}) },
        { "sys_client_ping", message(MSG_SYS_CLIENT_PING, { l32(123456) }) },
        { "sys_server_ping", message(MSG_SYS_SERVER_PING, { l32(1000) }) },
        { "sys_client_close", message(MSG_SYS_CLIENT_CLOSE, {}) },
        { "sys_drop_client", message(MSG_SYS_DROP_CLIENT, {}) },
        { "login", message(MSG_LOGIN, { s("operator"), s("secret"), s("Client"), s("desk-1") }) },
        { "login_reply_connected", message(MSG_LOGIN_REPLY, { s(LOGIN_CONNECTED), s("Welcome") }) },
        { "login_reply_refused", message(MSG_LOGIN_REPLY, { s(LOGIN_REFUSED), s("Wrong password") }) },
        { "logout", message(MSG_LOGOUT, {}) },
        { "file_sync_request",
            message(MSG_FILE_SYNC_REQUEST, { i32(1), i32(0), s("Project.xml|2026-12-14 09:00:00;Floor1.png|") }) },
        { "file_begin", message(MSG_FILE_TRANSFER, { s("Project.xml"), s(FILE_BEGIN) }) },
        { "file_data",
            message(MSG_FILE_TRANSFER,
                { s("Project.xml"), s(FILE_DATA), l32(int(fileBytes.size())),
                    CMessageValue(fileBytes.constData(), std::int32_t(fileBytes.size())) }) },
        { "file_end", message(MSG_FILE_TRANSFER, { s("Project.xml"), s(FILE_END), s("2026-12-14 09:00:00") }) },
        { "text", message(MSG_TEXT, { s("Test message from the server") }) },
        { "device_state",
            message(MSG_DEVICE_STATE,
                { i16(3), s("00101207"), s("2026-12-14 09:00:00 Lobby east"), i16(DEVICE_STATUS_FIRE), s("07-Smoke"),
                    s("001-Ground floor"), s("001-012"), i16(0) }) },
        { "system_status_connection", message(MSG_SYSTEM_STATUS, { i16(3), i16(SYSEVT_CONNECTION), l32(12) }) },
        { "system_status_panel", message(MSG_SYSTEM_STATUS, { i16(3), i16(SYSEVT_PANEL), l32(0x105) }) },
        { "system_status_download", message(MSG_SYSTEM_STATUS, { i16(1), i16(SYSEVT_DOWNLOAD), l32(42) }) },
        { "system_status_device_count", message(MSG_SYSTEM_STATUS, { i16(1), i16(SYSEVT_DEVICE_COUNT), l32(0) }) },
        { "command_force_update", message(MSG_COMMAND, { s(CMD_FORCE_UPDATE_DATA), i32(3), s("00101207"), l32(0) }) },
        { "command_reset", message(MSG_COMMAND, { s(CMD_RESET_CONTROLLER), i32(3) }) },
        { "command_clear", message(MSG_COMMAND, { s(CMD_CLEAR_CONTROLLER), i32(3) }) },
        { "command_set_time", message(MSG_COMMAND, { s(CMD_SET_FIRE_SYSTEM_TIME), i32(3) }) },
        { "command_set_controller_state",
            message(MSG_COMMAND, { s(CMD_SET_CONTROLLER_STATE), i32(3), i32(1), i32(0), i32(1) }) },
        { "command_set_device_state",
            message(MSG_COMMAND, { s(CMD_SET_DEVICE_STATE), i32(3), s("00101207"), i32(DEVICE_STATE_ISOLATE) }) },
        { "command_mute", message(MSG_COMMAND, { s(CMD_MUTE_CONTROLLER), i32(3), i32(0) }) },
        { "command_get_system_log",
            message(MSG_COMMAND,
                { s(CMD_GET_SYSTEM_LOG),
                    s("select * from syslog where controller = '3' and atime >='2026-12-01 00:00:00' and atime <= "
                      "'2026-12-14 23:59:59' order by atime") }) },
        { "command_get_device_value", message(MSG_COMMAND, { s(CMD_GET_DEVICE_VALUE), i32(3), i32(1), i32(12) }) },
        { "command_set_controller_delay", message(MSG_COMMAND, { s(CMD_SET_CONTROLLER_DELAY), i32(3), i32(30) }) },
        { "command_client_operation", message(MSG_COMMAND, { s(CMD_CLIENT_OPERATION), s("Confirm"), i32(3), i32(1) }) },
        { "command_add_system_log",
            message(MSG_COMMAND, { s(CMD_ADD_SYSTEM_LOG), s("operator"), s("Fire"), s("confirmed on site") }) },
        { "command_confirm_alarm", message(MSG_COMMAND, { s(CMD_CONFIRM_ALARM), i32(3), i32(0) }) },
        { "command_result", message(MSG_COMMAND_RESULT, { i16(3), s("reset a FACP"), l32(0) }) },
        { "command_result_no_right",
            message(MSG_COMMAND_RESULT, { i16(1), s("You have not control right!"), l32(255) }) },
        { "syslog_row",
            message(MSG_SYSLOG_ROW,
                { s("operator"), s("reset"), s("reset a FACP from client"), s("3"), s("2026-12-14 09:00:00") }) },
        { "beam_info", message(MSG_BEAM_INFO, { s("Beam 2 aligned") }) },
    };
}

// Texts in the forms a reader accepts besides the shortest one: the 3- and
// 7-byte length forms, the UTF-16 form, and a value of an unknown type.
std::vector<std::pair<QString, QByteArray>> otherForms()
{
    std::vector<std::pair<QString, QByteArray>> out;
    {
        // Each block writes a message by hand: its id, a value count of 1, the string type byte,
        // and then a length form that the encoder does not choose for this text.
        QByteArray b;
        CArchive ar(&b);
        ar.WriteInt32(MSG_TEXT);
        ar.WriteInt32(1);
        ar.WriteByte(VALUE_TYPE_STRING);
        const QByteArray text(300, 'a');
        // 0xFF followed by a 16-bit length is the 3-byte form; here the length is 300, which does
        // not fit in one byte.
        ar.WriteByte(0xFF);
        ar.WriteUInt16(std::uint16_t(text.size()));
        ar.Write(text.constData(), text.size());
        out.emplace_back("text_16bit_length", b);
    }
    {
        QByteArray b;
        CArchive ar(&b);
        ar.WriteInt32(MSG_TEXT);
        ar.WriteInt32(1);
        ar.WriteByte(VALUE_TYPE_STRING);
        const QByteArray text("long form");
        ar.WriteByte(0xFF);
        // 0xFFFF in the 16-bit slot passes on to a 32-bit length, the 7-byte form. The 9 bytes of
        // "long form" would fit a shorter form, so the seed shows the long one used where it is
        // not needed.
        ar.WriteUInt16(0xFFFF);
        ar.WriteUInt32(std::uint32_t(text.size()));
        ar.Write(text.constData(), text.size());
        out.emplace_back("text_32bit_length", b);
    }
    {
        QByteArray b;
        CArchive ar(&b);
        ar.WriteInt32(MSG_BEAM_INFO);
        ar.WriteInt32(1);
        ar.WriteByte(VALUE_TYPE_STRING);
        const QString text = QString::fromUtf8("Strahl \xc3\xbc \xe2\x82\xac \xf0\x9f\x94\xa5");
        ar.WriteByte(0xFF);
        // 0xFFFE in the 16-bit slot marks UTF-16. Then comes a one-byte count of UTF-16 units and
        // each unit as 16 bits. QString::size counts units, so a character outside the basic plane
        // counts as two and is written as its two halves.
        ar.WriteUInt16(0xFFFE);
        ar.WriteByte(std::uint8_t(text.size()));
        for (QChar c : text)
            ar.WriteUInt16(c.unicode());
        out.emplace_back("beam_info_utf16", b);
    }
    {
        QByteArray b;
        CArchive ar(&b);
        ar.WriteInt32(MSG_SYSTEM_STATUS);
        // The count of 2 covers the unknown-typed value and the empty block that follows it.
        ar.WriteInt32(2);
        ar.WriteByte(0x01); // unknown type: 8 raw bytes
        ar.WriteUInt32(0xDEADBEEF);
        ar.WriteUInt32(0x01020304);
        ar.WriteByte(VALUE_TYPE_BYTES);
        // A block length of 0 gives an empty byte value.
        ar.WriteInt32(0);
        out.emplace_back("unknown_type_and_empty_block", b);
    }
    return out;
}

QDateTime at(int y, int mo, int d, int h, int mi, int sec)
{
    // The date and time are taken as local time.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, sec));
}

bool writeServerInfo(const QString& folder)
{
    // Each seed is written even after an earlier one fails; the result is false if any write
    // failed.
    CFireServerInfo info;
    // Each tuple holds the address, panel type, port and started flag of one link. The third link
    // is left stopped, so both flag values appear.
    for (const auto& [address, type, port, started] :
        { std::tuple { 1, 25, 1, true }, std::tuple { 3, 25, 2, true }, std::tuple { 17, 7, 3, false } }) {
        auto link = std::make_unique<CFacpLink>();
        link->m_nAddress = address;
        link->m_nPanelType = type;
        link->m_nPort = port;
        link->m_bStarted = started;
        // The vector takes ownership of each link through the moved unique_ptr.
        info.m_arrLinks.push_back(std::move(link));
    }
    // Fewer hash rounds keep the generator quick; the reader does not care.
    CUserAccount* op = info.AddUser(QStringLiteral("operator"), QString(), QStringLiteral("Local"), 1);
    op->m_strPassword = qor::hashPassword(QStringLiteral("fire-1"), 1000);
    op->m_tmLastDownload = at(2026, 12, 14, 9, 30, 15);
    CUserAccount* remote = info.AddUser(QStringLiteral("nightwatch"), QString(), QStringLiteral("Remote"), 0);
    remote->m_strPassword = qor::hashPassword(QStringLiteral("watch"), 1000);
    remote->m_tmLastDownload = QDateTime(); // stored as "invalid"
    CUserAccount* api = info.AddUser(QStringLiteral("gateway"), QString(), QStringLiteral("QorAPI"), 1);
    api->m_strPassword = qor::hashPassword(QStringLiteral("api"), 1000);
    api->m_tmLastDownload = at(1899, 12, 29, 6, 0, 0); // before the day count starts
    info.m_strAdminPassword = qor::hashPassword(QStringLiteral("admin-pass"), 1000);
    // The valid form is serialized once; the cut-off seeds below are its prefixes.
    const QByteArray valid = info.Serialize();

    bool ok = writeSeed(folder, "valid.cfg", valid);
    // The cuts are 4, 20 and 52 bytes, half the file, and one byte short of the whole. Each name
    // carries its length, for example truncated_52.cfg. The write comes before "&& ok", so a
    // failure never skips the writes after it.
    for (int cut : { 4, 20, 52, int(valid.size() / 2), int(valid.size() - 1) })
        ok = writeSeed(folder, QStringLiteral("truncated_%1.cfg").arg(cut), valid.left(cut)) && ok;

    // A file of an older program: clear passwords, an account kind in other
    // letter case and the UTF-16 text form.
    CFireServerInfo old;
    auto link = std::make_unique<CFacpLink>();
    // One link with default values, so the older file still has a link section.
    old.m_arrLinks.push_back(std::move(link));
    CUserAccount* user = old.AddUser(QStringLiteral("admin"), QString(), QStringLiteral("client"), 1);
    user->m_strPassword = QStringLiteral("1234");
    user->m_tmLastDownload = at(2010, 3, 27, 14, 30, 0);
    old.m_strAdminPassword = QStringLiteral("admin");
    QByteArray oldBytes = old.Serialize();
    {
        // The administrator password again, as UTF-16.
        oldBytes.chop(1 + 5);
        // The chop takes off the last six bytes, read here as the length byte and the five letters
        // of the administrator password written last. This archive then writes the same word in
        // its UTF-16 form: the 0xFF marker, 0xFFFE, a count of 5, and five 16-bit units.
        CArchive ar(&oldBytes);
        ar.WriteByte(0xFF);
        ar.WriteUInt16(0xFFFE);
        ar.WriteByte(5);
        for (QChar c : QStringLiteral("admin"))
            ar.WriteUInt16(c.unicode());
    }
    ok = writeSeed(folder, "older_clear_passwords.cfg", oldBytes) && ok;

    CFireServerInfo empty;
    // Only the administrator password is set, so the file holds no links and no accounts.
    empty.m_strAdminPassword = QStringLiteral("x");
    ok = writeSeed(folder, "no_links_no_accounts.cfg", empty.Serialize()) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const qor::ProgramOptions usage { QStringLiteral("fuzz_corpus_generator"),
        QStringLiteral("usage: fuzz_corpus_generator CORPUS_FOLDER   (writes the message and configuration seeds)"), {},
        {}, 1 };
    // When endStatus gives a status, main returns it at once without writing anything.
    if (const std::optional<int> status = usage.endStatus(argc, argv))
        return *status;
    // Exactly one argument, the corpus folder, is required; otherwise the usage is printed and the
    // exit status is 2.
    if (argc != 2) {
        std::fprintf(stderr, "%s\n", qPrintable(usage.usage));
        return 2;
    }
    // The configuration object reads its defaults from the registry
    // stand-in: give it an empty one.
    QTemporaryDir registry;
    // This must happen before writeServerInfo builds its first configuration object. The temporary
    // folder is removed when main returns.
    qputenv("QORFIRE_REGISTRY_DIR", registry.path().toLocal8Bit());

    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString messageFolder = root.filePath(QStringLiteral("message_decoder"));
    const QString infoFolder = root.filePath(QStringLiteral("server_info"));
    // mkpath also creates missing parent folders, and it succeeds when the folders already exist,
    // so a second run overwrites the seeds.
    if (!QDir().mkpath(messageFolder) || !QDir().mkpath(infoFolder)) {
        std::fprintf(stderr, "cannot create the corpus folders under %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    // The stream joins every message's encoding in the order messages() lists them, so it starts
    // with the server-stop message and ends with the beam-info one.
    QByteArray stream;
    for (const auto& [name, m] : messages()) {
        const QByteArray bytes = m.Encode();
        ok = writeSeed(messageFolder, name + QStringLiteral(".bin"), bytes) && ok;
        stream += bytes;
    }
    ok = writeSeed(messageFolder, "stream_of_all.bin", stream) && ok;
    for (const auto& [name, bytes] : otherForms())
        ok = writeSeed(messageFolder, name + QStringLiteral(".bin"), bytes) && ok;
    ok = writeServerInfo(infoFolder) && ok;
    // The exit status is 1 if any seed could not be written, even though every other seed was
    // still attempted.
    return ok ? 0 : 1;
}
