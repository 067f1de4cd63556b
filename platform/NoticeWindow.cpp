#include "NoticeWindow.h"

#include <QPointer>

namespace {
QPointer<NoticeWindow>& instanceStore()
{
    static QPointer<NoticeWindow> window;
    return window;
}
} // namespace

NoticeWindow::NoticeWindow()
{
    setObjectName(QStringLiteral("NoticeWindow"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    setTextFormat(Qt::PlainText);
    setStandardButtons(QMessageBox::Ok);
    // OK (or the close box) acknowledges the text shown; the next one
    // follows.
    connect(this, &QDialog::finished, this, [this] { ShowNext(); });
}

NoticeWindow* NoticeWindow::Instance()
{
    return instanceStore();
}

void NoticeWindow::Add(const QString& text, const QString& title)
{
    QPointer<NoticeWindow>& window = instanceStore();
    // A window of its own, for the whole run: no window of the program
    // owns it, as a box of the program's own would be.
    if (!window)
        window = new NoticeWindow;
    if (window->isVisible()) {
        if (int(window->m_waiting.size()) >= MaxWaiting)
            window->m_waiting.erase(window->m_waiting.begin());
        window->m_waiting.emplace_back(text, title);
        window->setInformativeText(QStringLiteral("(+%1)").arg(window->m_waiting.size()));
        return;
    }
    window->Show(text, title);
}

void NoticeWindow::Show(const QString& text, const QString& title)
{
    setWindowTitle(title);
    setText(text);
    setInformativeText(m_waiting.empty() ? QString() : QStringLiteral("(+%1)").arg(m_waiting.size()));
    show();
    raise();
}

void NoticeWindow::ShowNext()
{
    if (m_waiting.empty())
        return;
    const auto [text, title] = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    Show(text, title);
}
