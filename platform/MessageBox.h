#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes that also work with no display: then the text goes to
// standard error and the box answers with its default button.
namespace qor {

// Button sets, icons and default-button flags, combined with '|'.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
// The box does not wait for its answer: it is shown (OK only) and the call
// returns its default answer at once. For texts that arrive where nothing
// may be held (a server's text on the receive path): what arrives after it
// is handled while it stands. Texts shown this way wait their turn in one
// window, the next shown at OK.
inline constexpr unsigned MB_MODELESS = 0x1000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// True when windows can be shown to a person: a GUI application on a
// platform other than offscreen or minimal.
bool hasDisplay();

// Shows the box (modal unless MB_MODELESS) and returns the button pressed.
int MessageBox(const QString& text, const QString& title, unsigned type = MB_OK, QWidget* parent = nullptr);

// The answer a box of this type gives without a person: its default button.
int defaultAnswer(unsigned type);

// Every box goes to the handler instead, when one is set (tests use it to
// see the texts and to answer): once the application object stands, every
// box of the process, those of a library loaded at run time (the control)
// included. Returns the handler it replaces.
using MessageBoxHandler = std::function<int(const QString& text, const QString& title, unsigned type)>;
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace qor
