#pragma once

#include <QDialog>

class CFireServerInfo;
class QComboBox;
class QLabel;
class QPushButton;

// The link editor: serial port, panel address (only when adding) and panel
// type of one link.
class CSystemConfigDlg : public QDialog
{
    Q_OBJECT
public:
    // port, address, panelType: the values to start from (0 = none).
    CSystemConfigDlg(
        const CFireServerInfo& info, int port, int address, int panelType, bool addMode, QWidget* parent = nullptr);

    // The chosen values after OK: 0 for none (the type -1).
    int Port() const;
    int Address() const;
    int PanelType() const;

    void accept() override;

    QComboBox* PortCombo() const { return m_port; }
    QComboBox* AddressCombo() const { return m_address; }
    QComboBox* TypeCombo() const { return m_type; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    const CFireServerInfo& m_info;
    bool m_addMode;
    QComboBox* m_port;
    QComboBox* m_address;
    QComboBox* m_type;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
