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

void CClientTextWindow::AddText(const QString& text)
{
    if (isVisible() && !m_text->text().isEmpty()) {
        m_waiting << text;
        UpdateCount();
        return;
    }
    m_text->setText(text);
    UpdateCount();
    show();
    raise();
}

void CClientTextWindow::ShowNext()
{
    if (m_waiting.isEmpty()) {
        m_text->clear();
        UpdateCount();
        hide();
        return;
    }
    m_text->setText(m_waiting.takeFirst());
    UpdateCount();
}

QString CClientTextWindow::CurrentText() const
{
    return m_text->text();
}

void CClientTextWindow::UpdateCount()
{
    m_count->setText(m_waiting.isEmpty() ? QString() : QStringLiteral("+%1").arg(m_waiting.size()));
}
