/*
 * Lets the operator pick a language file name from the program's language folder and, on OK, turns
 * that pick into a LanguageChoice and stores it when needed. The constructor fills an editable
 * combo and records in m_picked only a name chosen from the list. accept() hands m_picked to
 * resolveLanguageChoice and then storeLanguageChoice, so a name typed into the field never becomes
 * the stored setting.
 */
#include "CLanguageSetDlg.h"

#include "DialogLayout.h"
#include "DialogUnits.h"
#include "PathNames.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CLanguageSetDlg::CLanguageSetDlg(QWidget* parent)
    : QDialog(parent)
    , m_label(new QLabel(mc_StrLangSet, this))
    , m_combo(new QComboBox(this))
    , m_ok(new QPushButton(gc_StrOK, this))
    , m_cancel(new QPushButton(gc_StrCancel, this))
{
    setObjectName(QStringLiteral("CLanguageSetDlg"));
    setWindowTitle(mc_StrLangSet);
    m_combo->setEditable(true);
    // NoInsert keeps typed text out of the list, so the entries stay exactly the folder's files.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    const QString folder = qor::programPath(QString::fromLatin1(qor::paths::LanguageDir));
    const QStringList entries = qor::languageEntries(folder);
    m_combo->addItems(entries);
    // With no entry selected, m_picked stays empty until the operator activates an entry.
    m_combo->setCurrentIndex(-1);
    // The edit field shows the language set now, without choosing an entry;
    // an unreadable folder leaves both empty.
    m_combo->setEditText(entries.isEmpty() ? QString() : qor::currentLanguageName());
    connect(m_combo, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { m_picked = index >= 0 ? m_combo->itemText(index) : QString(); });
    // Any keystroke drops an earlier pick: choosing "Deutsch" and then typing makes OK keep the
    // current language.
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { m_picked.clear(); });
    m_ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    layout->addStretch();
    layout->addLayout(qor::buttonRow({ m_ok, m_cancel }));
    connect(m_ok, &QPushButton::clicked, this, &CLanguageSetDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(qor::dialogUnitsToPixels(*this, 180, 70));
}

void CLanguageSetDlg::accept()
{
    m_choice = qor::resolveLanguageChoice(m_picked);
    qor::storeLanguageChoice(m_choice);
    QDialog::accept();
}
