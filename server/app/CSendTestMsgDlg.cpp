#include "CSendTestMsgDlg.h"

#include "DialogUnits.h"
#include "ServerLanguage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSendTestMsgDlg::CSendTestMsgDlg(QWidget* parent)
    : QDialog(parent)
    , m_text(new QPlainTextEdit(mc_StrMsgTest, this))
    , m_ok(new QPushButton(mc_StrSendToUser, this))
    , m_cancel(new QPushButton(gc_StrCancel, this))
{
    setObjectName(QStringLiteral("CSendTestMsgDlg"));
    setWindowTitle(mc_StrSendTestMsg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(qor::dialogUnitsToPixels(*this, 220, 110));
}

QString CSendTestMsgDlg::Text() const
{
    return m_text->toPlainText();
}
