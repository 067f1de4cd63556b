/*
 * Shows an editable text preset with the test message; OK accepts the dialog and the caller reads
 * the edited text through Text().
 */
#include "CSendTestMsgDlg.h"

#include "DialogLayout.h"
#include "DialogUnits.h"
#include "ServerLanguage.h"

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
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(qor::buttonRow({ m_ok, m_cancel }));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is given in dialog units and converted with the dialog's font, so it grows with the
    // font.
    resize(qor::dialogUnitsToPixels(*this, 220, 110));
}

QString CSendTestMsgDlg::Text() const
{
    return m_text->toPlainText();
}
