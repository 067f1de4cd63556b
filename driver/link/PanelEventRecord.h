#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace qor::facp {

// One event of a panel as a poll reply carries it: the panel's serial
// number of the event (1-65535, never 0; the driver acknowledges it with
// the next poll), the address of the panel it is about, the event code, the
// value and the text (UTF-8, at most MAX_TEXT bytes).
struct PanelEventRecord {
    static constexpr int MAX_TEXT = 200;
    static constexpr int FIXED_BYTES = 2 + 1 + 4 + 4 + 1;

    quint16 serial = 0;
    quint8 address = 0;
    qint32 code = 0;
    qint32 value = 0;
    QByteArray text;

    bool operator==(const PanelEventRecord&) const = default;

    // The text is cut to MAX_TEXT bytes without splitting a character.
    QByteArray encode() const;
    // Reads a record that fills `bytes` from `offset` to its end exactly.
    static std::optional<PanelEventRecord> decode(const QByteArray& bytes, qsizetype offset);
};

} // namespace qor::facp
