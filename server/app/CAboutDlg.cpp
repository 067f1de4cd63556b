/*
 * Builds the About dialog as one row: an icon, a fixed product text and a default OK button that
 * accepts the dialog, sized from dialog units.
 */
#include "CAboutDlg.h"

#include "DialogUnits.h"
#include "TrayIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About QorKyn 2.1 Server"));
    auto* icon = new QLabel(this);
    // Icon 0, scaled to 32 by 32 pixels.
    icon->setPixmap(qor::serverIcon(0).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("QorKyn 2.1 Server"), this);
    text->setObjectName(QStringLiteral("aboutText"));
    m_ok->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    layout->addWidget(m_ok, 0, Qt::AlignTop);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(qor::dialogUnitsToPixels(*this, 200, 40));
}
