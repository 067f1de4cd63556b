/*
 * Implements the non-modal window that shows queued client texts one at a time. AddText enqueues a
 * text, and OK or reject calls ShowNext to drop the shown one. A +N label counts the texts still
 * waiting.
 */
#include "CClientTextWindow.h"

#include "DialogLayout.h"
#include "DialogUnits.h"
#include "ServerLanguage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CClientTextWindow::CClientTextWindow(QWidget* parent)
    : QDialog(parent)
    , m_text(new QLabel(this))
    , m_count(new QLabel(this))
    , m_ok(new QPushButton(gc_StrOK, this))
{
    setObjectName(QStringLiteral("CClientTextWindow"));
    setWindowTitle(gc_StrFrmCaption);
    setModal(false);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addLayout(qor::buttonRow({ m_ok }, m_count));
    connect(m_ok, &QPushButton::clicked, this, &CClientTextWindow::ShowNext);
    resize(qor::dialogUnitsToPixels(*this, 200, 70));
}

ClientTextQueue::Added CClientTextWindow::AddText(const QString& account, const QString& text)
{
    // Checked before Add, so only a text arriving at an empty queue goes on the label and shows
    // the window; later texts just wait.
    const bool showing = !m_queue.IsEmpty();
    const ClientTextQueue::Added added = m_queue.Add(account, text);
    if (!showing) {
        m_text->setText(m_queue.Front());
        show();
        raise();
    }
    UpdateCount();
    return added;
}

void CClientTextWindow::ShowNext()
{
    // The shown text is the queue's front, so popping it makes the next text current; the window
    // hides once nothing is left.
    m_queue.PopFront();
    m_text->setText(m_queue.Front());
    UpdateCount();
    if (m_queue.IsEmpty())
        hide();
}

QString CClientTextWindow::CurrentText() const
{
    return m_text->text();
}

void CClientTextWindow::UpdateCount()
{
    // Blank when nothing waits, otherwise a count such as +2.
    m_count->setText(WaitingCount() == 0 ? QString() : QStringLiteral("+%1").arg(WaitingCount()));
}
