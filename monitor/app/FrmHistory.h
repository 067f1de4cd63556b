#pragma once

#include "FrmHistoryLogic.h"

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTreeWidget;

namespace qor::monitor {

// The history query window: a panel, an action word and a time range are
// sent as a system-log query; the rows arrive later through addlog. The
// list prints on A4 on the desktop printer, or into a PDF file when no
// printer is installed. Modeless, owned by the main window.
class FrmHistory : public QDialog
{
    Q_OBJECT
public:
    FrmHistory(MonitorState& state, FireApiLink& link, const ModLng& texts, QWidget* parent = nullptr);

    // Appends one row at the end of the list.
    void addlog(const ClsSyslog& log);
    // The rows of the list, each user, panel, action, content, time.
    std::vector<std::array<QString, 5>> rows() const;

    // Query pressed.
    void Query();
    // Print pressed: to the default printer, or, when there is none, into a
    // PDF file the operator names.
    void Print();
    // Prints the list on the printer as it is set up (A4 is set here).
    // False when printing failed.
    bool PrintTo(QPrinter& printer) const;

    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* Combo1 = nullptr; // panel
    QLabel* Label1 = nullptr;
    QComboBox* Combo2 = nullptr; // action
    QLabel* Label3 = nullptr;
    QDateTimeEdit* DTPicker1 = nullptr;
    QLabel* Label4 = nullptr;
    QDateTimeEdit* DTPicker2 = nullptr;
    QPushButton* Command2 = nullptr; // query
    QPushButton* CmdPrint = nullptr;
    QPushButton* Command1 = nullptr; // exit
    QTreeWidget* ListView1 = nullptr;

private:
    FrmHistoryLogic m_logic;
    const ModLng& m_texts;
};

} // namespace qor::monitor
