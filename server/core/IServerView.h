#pragma once

#include <QString>

// The three grids of the server's main window. The core keeps their rows;
// the window shows them.
enum class ServerGrid { Links, Clients, RealTimeLog };

// What the server's logic asks of its main window. The window implements
// it; tests and unattended runs use a plain recording implementation.
class IServerView
{
public:
    virtual ~IServerView() = default;

    // The rows of a grid changed: read them again from the core.
    virtual void GridChanged(ServerGrid grid) = 0;
    // Start/stop button of the current link: enabled, and its caption
    // (stop while started); the test button is enabled only while started.
    virtual void SetLinkButtons(bool enabled, bool started) = 0;
    // The link status text ("Active", "Inactive", "Stop").
    virtual void SetStatusText(const QString& text) = 0;
    virtual void TrayAnimateIcon() = 0;
    // A text the account's logged-in client sent; shown to the operator
    // without stopping the server.
    virtual void ShowClientText(const QString& account, const QString& text) = 0;
    // The administrator password prompt (verify mode): true when the
    // operator typed the administrator or master password and pressed OK.
    virtual bool VerifyPassword() = 0;
};

// Does nothing and refuses every password prompt: the server without a
// window.
class NullServerView : public IServerView
{
public:
    void GridChanged(ServerGrid) override {}
    void SetLinkButtons(bool, bool) override {}
    void SetStatusText(const QString&) override {}
    void TrayAnimateIcon() override {}
    void ShowClientText(const QString&, const QString&) override {}
    bool VerifyPassword() override { return false; }
};
