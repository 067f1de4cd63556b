#include "FrmMsgBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace qor::monitor {

FrmMsgBox::FrmMsgBox(const ModLng& texts, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(texts.mc_StrMsg);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    TextBox = new QPlainTextEdit(this);
    TextBox->setReadOnly(true);
    // The log keeps its newest lines only; an undo history would keep every
    // line ever written and removed.
    TextBox->setUndoRedoEnabled(false);
    TextBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette tip = TextBox->palette();
    tip.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    TextBox->setPalette(tip);
    // A whole number of lines below the text's top margin and above the
    // horizontal bar, so the lowest line shown is never cut by it.
    const int lines = 11;
    const int lineHeight = TextBox->fontMetrics().lineSpacing();
    // At least as wide as a narrow screen's column beside the plan; wider
    // where it stands in a wider column, so that it lines up with the list
    // above it.
    TextBox->setMinimumWidth(300);
    TextBox->setFixedHeight(lines * lineHeight + int(std::ceil(TextBox->document()->documentMargin()))
        + 2 * TextBox->frameWidth() + TextBox->horizontalScrollBar()->sizeHint().height());
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::HLine);
    Frame1->setFrameShadow(QFrame::Sunken);
    Frame1->setFixedHeight(2);
    CmdClear = new QPushButton(texts.mc_StrClear, this);
    CmdClose = new QPushButton(texts.mc_StrClose, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextBox);
    layout->addWidget(Frame1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdClear);
    buttons->addWidget(CmdClose);
    layout->addLayout(buttons);
    // Its height stays that of its lines; its width may grow.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    connect(CmdClear, &QPushButton::clicked, this, [this] {
        m_logic.Clear();
        showText();
    });
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void FrmMsgBox::SetMsgBoxText(const QString& str)
{
    if (!isVisible())
        show();
    const bool wasEmpty = m_logic.text().isEmpty();
    m_logic.SetMsgBoxText(str);
    const QString line = m_logic.newestLine();
    if (wasEmpty || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
        showText();
        return;
    }
    // The new line goes on top and what the log dropped comes off the end,
    // so a long log is not laid out again for each line.
    QTextCursor cursor(TextBox->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(line + QLatin1Char('\n'));
    const QString& text = m_logic.text();
    const int shownLength = int(text.size() - text.count(QLatin1String("\r\n")));
    cursor.setPosition(shownLength);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void FrmMsgBox::showText()
{
    QString shown = m_logic.text();
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    TextBox->setPlainText(shown);
}

FrmMsgBox* FrmMsgBox::Write(QPointer<FrmMsgBox>& box, QWidget* owner, const ModLng& texts, const QString& str)
{
    if (!box) {
        box = new FrmMsgBox(texts, owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->SetMsgBoxText(str);
    return box;
}

} // namespace qor::monitor
