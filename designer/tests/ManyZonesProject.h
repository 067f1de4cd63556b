#pragma once

#include <QByteArray>

#include <map>

// A project file as the designer writes it, of `zones` zones named "Z1",
// "Z2", ... on an 800 x 600 plan; the zones named in `devices` hold one smoke
// detector of that device number, the others none.
inline QByteArray manyZonesProjectXml(int zones, const std::map<int, QByteArray>& devices)
{
    QByteArray xml = R"(<project name="Big" width="800" height="600" backpic="">)";
    for (int i = 1; i <= zones; ++i) {
        xml += R"(<zone name="Z)" + QByteArray::number(i)
            + R"(" backcolor="0" description="" picpath="" width="800" height="600" type="0")";
        const auto device = devices.find(i);
        if (device == devices.end()) {
            xml += "/>";
            continue;
        }
        xml += R"(><device controllerid="1" devicenumber=")" + device->second
            + R"(" deviceTypeid="41" devicetypename="Smoke" devprop="0" height="16" imageid="3" left="10" )"
              R"(loopnumber="1" mark="" onecode="1" top="20" width="16" zonenumber="3" hideico="false" )"
              R"(controllertype="25"/></zone>)";
    }
    xml += "</project>";
    return xml;
}
