#pragma once

#include "ServerDialogValidation.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// Chooses the server's language among the files of the language folder.
// On OK the choice (and whether it was stored in LangSet.ini) is handed
// back; the caller loads the file.
class CLanguageSetDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CLanguageSetDlg(QWidget* parent = nullptr);

    const qor::LanguageChoice& Choice() const { return m_choice; }
    void accept() override;

    QComboBox* LanguageCombo() const { return m_combo; }
    QLabel* Label() const { return m_label; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_label;
    QComboBox* m_combo;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    // The entry picked from the list; a typed text clears it.
    QString m_picked;
    qor::LanguageChoice m_choice;
};
