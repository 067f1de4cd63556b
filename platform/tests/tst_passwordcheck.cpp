#include "PasswordCheck.h"
#include "PasswordHash.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace qor;

namespace {
constexpr int CheckIterations = 1000;
} // namespace

TEST(PasswordHash, StandInHashIsWellFormedAndMatchesNothing)
{
    const QString standIn = standInPasswordHash(CheckIterations);
    EXPECT_TRUE(isPasswordHash(standIn));
    EXPECT_EQ(passwordHashIterations(standIn), CheckIterations);
    EXPECT_NE(standIn, standInPasswordHash(CheckIterations)) << "a fresh salt and key every time";
    for (const QString& typed : { QString(), QStringLiteral("admin"), QStringLiteral("s3cret") })
        EXPECT_FALSE(verifyPassword(typed, standIn)) << typed.toStdString();
    EXPECT_EQ(passwordHashIterations(hashPassword(QStringLiteral("x"), 2000)), 2000);
    EXPECT_EQ(passwordHashIterations(QStringLiteral("clear text")), 0);
}

// The derivation is PBKDF2-HMAC-SHA256 as RFC 7914 gives its vectors, and a
// hash stored by an earlier build (its salt and key made elsewhere) still
// verifies, a letter outside ASCII in its password.
TEST(PasswordHash, DerivesAsTheStandardAndVerifiesStoredHashes)
{
    EXPECT_EQ(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
        "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    const QString stored = QStringLiteral("$pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw==$"
                                          "gPGtcl7k+ysYf2l7AbtWl5ChONEil34qZg75etLsecc=");
    EXPECT_TRUE(verifyPassword(QStringLiteral("Brandmelder-\u00df"), stored));
    EXPECT_FALSE(verifyPassword(QStringLiteral("Brandmelder-ss"), stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("s3cret"), hashPassword(QStringLiteral("s3cret"), CheckIterations)));
}

// The answer comes later, on the main thread, with every stored form
// checked; a context that is gone gets no answer.
TEST(PasswordCheck, AnswersLaterOnTheMainThread)
{
    const QString right = hashPassword(QStringLiteral("right"), CheckIterations);
    const QString other = hashPassword(QStringLiteral("other"), CheckIterations);
    struct Case {
        const char* typed;
        QStringList stored;
        bool matched;
    };
    const Case cases[] = {
        { "right", { right }, true },
        { "wrong", { right }, false },
        { "other", { right, other }, true },
        { "right", {}, false },
        { "right", { standInPasswordHash(CheckIterations) }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QObject context;
        std::optional<bool> answer;
        QThread* answeredOn = nullptr;
        checkPasswordLater(&context, QString::fromLatin1(c.typed), c.stored, [&](bool matched) {
            answer = matched;
            answeredOn = QThread::currentThread();
        });
        EXPECT_FALSE(answer.has_value()) << "never inside the call";
        ASSERT_TRUE(qortest::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.matched);
        EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
    }

    bool called = false;
    auto context = std::make_unique<QObject>();
    checkPasswordLater(context.get(), QStringLiteral("right"), { right }, [&](bool) { called = true; });
    context.reset();
    hashingThreads()->waitForDone();
    qortest::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(called);
}

// Hashing runs at the program's own priority: below it, any busy program
// beside the server would hold every login for as long as it ran.
TEST(PasswordCheck, HashesAtTheProgramsOwnPriority)
{
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // Each job tells the priority of the thread it ran on.
    const int jobs = QThread::idealThreadCount() + 1;
    int answered = 0;
    int lowest = own;
    for (int job = 0; job < jobs; ++job) {
        hashLater(nullptr, [&answered, &lowest]() -> std::function<void()> {
            const int priority = ::getpriority(PRIO_PROCESS, pid_t(::gettid()));
            return [&answered, &lowest, priority] {
                lowest = std::max(lowest, priority);
                ++answered;
            };
        });
    }
    ASSERT_TRUE(qortest::waitUntil([&] { return answered == jobs; }));
    EXPECT_EQ(lowest, own) << "a nice value above the program's";
}
