#include "LanguageFileGenerator.h"

#include "ModLng.h"
#include "MonitorLanguage.h"
#include "ServerLanguage.h"

namespace qor::langgen {

// One line per program table. A program whose table lands links its library
// to qor_langgen (CMakeLists.txt) and adds its line here.
std::vector<NamedTable> languageTables()
{
    return {
        { "designer", qor::designer::designerLanguageTable() },
        { "server", qor::serverLanguageTexts() },
        { "monitor", qor::monitor::monitorLanguageTable() },
    };
}

} // namespace qor::langgen
