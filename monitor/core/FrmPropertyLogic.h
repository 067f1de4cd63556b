#pragma once

#include "MonitorLanguage.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qor::monitor {

class ClsDevice;
class MonitorState;

// The device property dialog without its widgets. It only shows: a
// snapshot of the device at the last SetDevice.
class FrmPropertyLogic
{
public:
    // The seven fields, top to bottom.
    struct Fields {
        QString controllerId;
        QString deviceNumber; // the device number and two digits of type: the eight-character id
        QString oneCode;
        QString loop;
        QString zone;
        QString status;
        QString description;
        bool operator==(const Fields&) const = default;
    };

    FrmPropertyLogic(const MonitorState& state, const ModLng& texts);

    QString caption() const { return m_texts.mc_StrDevProAndOpt; }
    // The seven label captions, top to bottom.
    QStringList labelCaptions() const;

    // Keeps `dev` as the dialog's device and gives the fields for it; no
    // device: the device is dropped and the fields stay as they were.
    Fields SetDevice(const std::shared_ptr<ClsDevice>& dev);
    const std::shared_ptr<ClsDevice>& device() const { return m_device; }
    const Fields& fields() const { return m_fields; }

private:
    const MonitorState& m_state;
    const ModLng& m_texts;
    std::shared_ptr<ClsDevice> m_device;
    Fields m_fields;
};

} // namespace qor::monitor
