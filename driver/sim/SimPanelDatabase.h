#pragma once

#include "SimPanel.h"

#include <QString>

#include <map>
#include <optional>

namespace qor::facp {

// Reads the panels and devices of a fire-system database (SQLite): the
// panel table ControllerInfo and the device table deviceinfo.
class SimPanelDatabase
{
public:
    // Panels by address, each with its devices; nullopt and the reason in
    // `error` when the file is missing or cannot be read.
    static std::optional<std::map<int, SimPanel>> load(const QString& file, QString* error);
};

} // namespace qor::facp
