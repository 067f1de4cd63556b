#include "FrmSysMsg.h"

#include "MonitorLanguage.h"
#include "SysMsgLogin.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor::monitor {

namespace {
const QColor PanelColour(255, 128, 128);
}

FrmSysMsg::FrmSysMsg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Stacked with the main window, not over the whole desktop: the main
    // window gets its system window now, hidden as it may still be, so that
    // the banner is its own from the start.
    if (parent)
        parent->window()->winId();
    Frame1 = new QFrame(this);
    QPalette red = Frame1->palette();
    red.setColor(QPalette::Window, PanelColour);
    red.setColor(QPalette::Button, PanelColour);
    Frame1->setPalette(red);
    Frame1->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Frame1);
    msg = new QLabel(Frame1);
    msg->setAlignment(Qt::AlignCenter);
    msg->setWordWrap(true);
    QFont bold = msg->font();
    bold.setBold(true);
    bold.setPointSizeF(13.5);
    msg->setFont(bold);
    m_grid = new QGridLayout(Frame1);
    m_grid->setContentsMargins(16, 16, 16, 16);
    m_grid->addWidget(msg, 0, 0, 1, 2);
    setMinimumSize(420, 110);
}

void FrmSysMsg::setMessage(const QString& text)
{
    msg->setText(text);
}

FrmSysMsgLogin::FrmSysMsgLogin(MonitorState& state, const ModLng& texts, QWidget* parent)
    : FrmSysMsg(parent)
{
    CmdRelogin = new QPushButton(texts.mc_StrLogin, Frame1);
    CmdRelogin->setPalette(Frame1->palette());
    m_grid->addWidget(CmdRelogin, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    connect(CmdRelogin, &QPushButton::clicked, this, [this, &state] {
        QueueRelogin(state);
        close();
    });
}

} // namespace qor::monitor
