#pragma once

#include <QDialog>

class QPushButton;

// The About box: fixed texts, no language texts.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QPushButton* OkButton() const { return m_ok; }

private:
    QPushButton* m_ok;
};
