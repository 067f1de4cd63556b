/*
 * Gives each window test its own temporary program folder, registry and config locations. Message
 * boxes are captured into `messages`, and dialogs are answered from a queue of steps the test
 * fills in. SetUp installs the hooks and TearDown removes them in reverse. ServerCoreWidgetTest
 * builds on the base setup by adding a server core whose drivers come from the build's bin folder.
 * ProtocolTestClient is a loopback client that turns incoming bytes into a list of decoded
 * messages the test can wait on.
 */
#include "ServerWidgetTestSupport.h"

#include "CFireServerCore.h"
#include "CPasswordDlg.h"
#include "DialogRunner.h"
#include "FacpLinkDriverFactory.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

void ServerWidgetTest::SetUp()
{
    // An ASSERT here leaves SetUp at once, so none of the hooks below are installed when the
    // temporary folder could not be made.
    ASSERT_TRUE(dir.isValid());
    qor::setProgramFolder(dir.path());
    qputenv("QORFIRE_REGISTRY_DIR", home(QStringLiteral("registry")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home(QStringLiteral("config")).toLocal8Bit());
    ResetLanguageStrings();
    // The caption and flags are ignored: every box gets the same `answer`, and its text is
    // recorded in order.
    qor::setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
        messages << text;
        return answer;
    });
    // Steps are used first in, first out, one per dialog run. Every run is also recorded by object
    // name, so a test can check which dialogs appeared even after a failure.
    qor::setDialogRunner([this](QDialog& dialog) {
        dialogsRun << dialog.objectName();
        if (steps.empty()) {
            ADD_FAILURE() << "no answer for the dialog " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        // The step is moved out before pop_front, because pop_front destroys the element at the
        // front.
        DialogStep step = std::move(steps.front());
        steps.pop_front();
        return step(dialog);
    });
}

void ServerWidgetTest::TearDown()
{
    qor::setDialogRunner({});
    qor::setMessageBoxHandler({});
    ResetLanguageStrings();
    qunsetenv("QORFIRE_REGISTRY_DIR");
    qunsetenv("XDG_CONFIG_HOME");
}

QString ServerWidgetTest::home(const QString& relative) const
{
    return relative.isEmpty() ? dir.path() : dir.filePath(relative);
}

ServerWidgetTest::DialogStep ServerWidgetTest::typePassword(const QString& password, bool tickDontRun)
{
    // Password and flag are captured by value because the step runs later, after typePassword has
    // returned.
    return [password, tickDontRun](QDialog& dialog) {
        auto* prompt = qobject_cast<CPasswordDlg*>(&dialog);
        if (!prompt) {
            ADD_FAILURE() << "expected the password prompt, got " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        }
        prompt->PasswordEdit()->setText(password);
        prompt->DontRunCheck()->setChecked(tickDontRun);
        prompt->OkButton()->click();
        // The check answers from a worker; the prompt stays until then.
        if (!waitForCheck(*prompt))
            ADD_FAILURE() << "the password check never answered";
        // The dialog's result is read only after the wait, so the step reports whatever the prompt
        // settled on once its check ended.
        return prompt->result();
    };
}

bool ServerWidgetTest::waitForCheck(const CPasswordDlg& prompt)
{
    // Polls until the prompt stops checking; a limit of sixty seconds allows for the deliberately
    // slow hash.
    return qortest::waitUntil([&prompt] { return !prompt.IsChecking(); }, std::chrono::seconds(60));
}

ServerWidgetTest::DialogStep ServerWidgetTest::cancel()
{
    return [](QDialog&) { return int(QDialog::Rejected); };
}

#include "TestSupport.h"

#include <QHostAddress>

ProtocolTestClient::ProtocolTestClient()
{
    // One readyRead may carry part of a message or several messages. The decoder buffers the
    // bytes, and the loop drains every complete message now available.
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
        decoder.Append(socket.readAll());
        CNetMessage message;
        while (decoder.Next(message) == MessageDecoder::Result::Message)
            received.push_back(message);
    });
}

bool ProtocolTestClient::connectTo(quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    return qortest::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
}

void ProtocolTestClient::send(const CNetMessage& message)
{
    socket.write(message.Encode());
    socket.flush();
}

// Returns the first match in arrival order; an empty pred matches any message with that id. The
// pointer is invalidated when a later push_back reallocates `received`.
const CNetMessage* ProtocolTestClient::find(int id, const std::function<bool(const CNetMessage&)>& pred) const
{
    for (const CNetMessage& message : received) {
        if (message.GetId() == id && (!pred || pred(message)))
            return &message;
    }
    return nullptr;
}

bool ProtocolTestClient::waitFor(
    int id, const std::function<bool(const CNetMessage&)>& pred, std::chrono::milliseconds timeout)
{
    return qortest::waitUntil([&] { return find(id, pred) != nullptr; }, timeout);
}

void ServerCoreWidgetTest::SetUp()
{
    ServerWidgetTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(home(QStringLiteral("Project"))));
    // The core is made only after the base setup and the Project folder, so anything it reads at
    // construction sees the test's folders.
    core = std::make_unique<CFireServerCore>();
    // The test programs live beside build/bin: drivers come from there.
    core->m_driverFactory
        = [](QString* error) { return qor::facp::CreateFacpLinkDriverFrom(qortest::binDir(), error); };
}

void ServerCoreWidgetTest::TearDown()
{
    // The core is destroyed first, while the dialog and message box hooks and the environment are
    // still in place.
    core.reset();
    ServerWidgetTest::TearDown();
}
