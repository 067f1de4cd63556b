#pragma once

#include "ServerListDlg.h"

class CFireServerCore;

// The link list: adds, edits and deletes the panel links of the
// configuration, saving the file after every change. Opened only while no
// link is started.
class CComSettingDlg : public ServerListDlg
{
    Q_OBJECT
public:
    explicit CComSettingDlg(CFireServerCore& core, QWidget* parent = nullptr);

    void OnAdd() override;
    void OnEdit() override;
    void OnDelete() override;

private:
    void Refill();
};
