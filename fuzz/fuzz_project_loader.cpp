// Feeds arbitrary bytes, as a downloaded project file (config.xml), to the
// monitoring client's project loader.
//
// Checks, aborting on a mismatch: a file that is not well-formed XML is
// refused and said in a message box, and leaves no zone behind. The rest is
// for the sanitizers: no crash, no undefined behaviour, no leak, and memory
// within the fuzzer's limit.
#include "FuzzInput.h"
#include "MessageBox.h"
#include "ModProject.h"
#include "MonitorState.h"

#include <QXmlStreamReader>

using namespace qor::monitor;

namespace {

const char kTarget[] = "fuzz_project_loader";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString path = qor::fuzz::inputFile(kTarget, QStringLiteral("config.xml"), data, size);
    int boxes = 0;
    qor::setMessageBoxHandler([&boxes](const QString&, const QString&, unsigned) {
        ++boxes;
        return qor::IDOK;
    });

    MonitorState state;
    const bool loaded = LoadProjectXml(state, path);

    QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError() && (loaded || boxes != 1 || state.colZones.Count() != 0))
        qor::fuzz::fail(kTarget, "a file that is not well-formed was not refused with a message:", xml.errorString());
    return 0;
}
