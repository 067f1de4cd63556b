#pragma once

#include "LanguageSelection.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qortest {

// A test of the desktop programs' language files: a program folder of its
// own, and the system's language fixed (Chinese), both put back afterwards.
// For test programs that link the shared desktop modules.
class LanguageFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFolder = qor::programFolder();
        qor::setProgramFolder(dir.path());
        qor::setSystemDefaultLcidForTesting(0x0804);
    }
    void TearDown() override
    {
        qor::setSystemDefaultLcidForTesting(std::nullopt);
        qor::setProgramFolder(savedFolder);
    }

    // Writes Language/<stem>.ini, or LangSet.ini, of the program folder.
    void language(const char* stem, const QByteArray& text)
    {
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("Language/%1.ini").arg(QLatin1String(stem))), text));
    }
    void langSet(const QByteArray& text) { ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("LangSet.ini")), text)); }

    QTemporaryDir dir;
    QString savedFolder;
};

} // namespace qortest
