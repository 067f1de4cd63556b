#pragma once

#include "ComTypes.h"

#include <QString>

#include <stdexcept>

namespace qor::monitor {

// A call of the client API control that failed in itself (an error HRESULT,
// as opposed to a command the control reports as not sent), or a control
// that could not be made. It goes up to the caller, whose own error handling
// decides what follows.
class FireApiError : public std::runtime_error
{
public:
    FireApiError(const char* call, qor::com::HRESULT hr)
        : std::runtime_error(QStringLiteral("%1 failed with 0x%2")
                                 .arg(QLatin1String(call))
                                 .arg(static_cast<std::uint32_t>(hr), 8, 16, QLatin1Char('0'))
                                 .toStdString())
        , m_hr(hr)
    {
    }

    qor::com::HRESULT hr() const { return m_hr; }

private:
    qor::com::HRESULT m_hr;
};

} // namespace qor::monitor
