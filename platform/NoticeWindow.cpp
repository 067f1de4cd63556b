#include "NoticeWindow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QPointer<NoticeWindow>& instanceStore()
{
    static QPointer<NoticeWindow> window;
    return window;
}

// The first MaxShownLength characters, never half of a surrogate pair, and a
// line that says how much was left out.
QString keptPart(const QString& text)
{
    if (text.size() <= NoticeWindow::MaxShownLength)
        return text;
    qsizetype cut = NoticeWindow::MaxShownLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("\n\n(%1 more characters not shown)").arg(text.size() - cut);
}

// A text area whose preferred size is the one FitToText works out.
class NoticeText : public QTextEdit
{
public:
    explicit NoticeText(QWidget* parent)
        : QTextEdit(parent)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    // The least is set with the hint (a scroll area's own would add empty
    // lines below a short text).
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    void setSizeHint(const QSize& hint)
    {
        m_hint = hint;
        updateGeometry();
    }

private:
    QSize m_hint;
};
} // namespace

NoticeWindow::NoticeWindow()
    : m_text(new NoticeText(this))
    , m_count(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok, this))
{
    setObjectName(QStringLiteral("NoticeWindow"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    // Read like a box's text: no frame, the window's colour, selectable for
    // copying, and the OK button keeps the keyboard.
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFocusPolicy(Qt::NoFocus);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not expanding: a window made to fit an expanding part is given at
    // least 100 pixels of height, a short text a blank below it.
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_text->setPalette(palette);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count);
    buttons->addStretch(1);
    buttons->addWidget(m_buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // OK, the close box or Escape acknowledges the text shown; the next one
    // follows.
    connect(this, &QDialog::finished, this, [this] { ShowNext(); });
}

NoticeWindow* NoticeWindow::Instance()
{
    return instanceStore();
}

QString NoticeWindow::Text() const
{
    return m_text->toPlainText();
}

void NoticeWindow::Add(const QString& text, const QString& title)
{
    QPointer<NoticeWindow>& window = instanceStore();
    // A window of its own, for the whole run: no window of the program
    // owns it, as a box of the program's own would be.
    if (!window)
        window = new NoticeWindow;
    if (window->isVisible()) {
        if (int(window->m_waiting.size()) >= MaxWaiting)
            window->m_waiting.erase(window->m_waiting.begin());
        window->m_waiting.emplace_back(keptPart(text), title);
        window->ShowCount();
        return;
    }
    window->Show(keptPart(text), title);
}

void NoticeWindow::Show(const QString& text, const QString& title)
{
    setWindowTitle(title);
    m_text->setPlainText(text);
    ShowCount();
    FitToText();
    show();
    raise();
    m_buttons->button(QDialogButtonBox::Ok)->setFocus();
}

void NoticeWindow::ShowNext()
{
    if (m_waiting.empty())
        return;
    const auto [text, title] = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    Show(text, title);
}

void NoticeWindow::ShowCount()
{
    m_count->setText(m_waiting.empty() ? QString() : QStringLiteral("+%1").arg(m_waiting.size()));
}

void NoticeWindow::FitToText()
{
    // The style's font is the text's only once polished.
    ensurePolished();
    m_text->ensurePolished();
    const QRect screenArea = screen()->availableGeometry();
    const int character = std::max(1, m_text->fontMetrics().averageCharWidth());
    // Lines of at most about 80 characters and half the screen's width; the
    // text's own width when it is narrower, as a box would be.
    const int widest = std::max(30 * character, std::min(screenArea.width() / 2, 80 * character));
    const QString text = m_text->toPlainText();
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = std::max(longest, m_text->fontMetrics().horizontalAdvance(line));
    // The text laid out at that width, as the text area will lay it out.
    QTextDocument document;
    document.setDefaultFont(m_text->font());
    document.setDocumentMargin(m_text->document()->documentMargin());
    document.setDefaultTextOption(m_text->document()->defaultTextOption());
    document.setPlainText(text);
    const int margins = 2 * int(document.documentMargin()) + 1;
    const int width = std::clamp(longest + margins, 30 * character, widest);
    document.setTextWidth(width);
    // A third of the screen's height at most: the window stands over the
    // program's own (a plan with a device in alarm) until it is answered.
    const int tallest = screenArea.height() / 3;
    const int height = int(document.size().height()) + 1;
    // A text taller than that scrolls, the scroll bar beside the lines as
    // wide as worked out. Set, not left to the text area: a scroll bar that
    // shows for a moment while the window is laid out would narrow the lines
    // and stay.
    const bool scrolls = height > tallest;
    m_text->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollBar = scrolls ? m_text->verticalScrollBar()->sizeHint().width() : 0;
    const QSize size(width + scrollBar, std::min(height, tallest));
    static_cast<NoticeText*>(m_text)->setSizeHint(size);
    // Without its scroll bar the window is not made smaller than its text.
    m_text->setMinimumSize(scrolls ? QSize(width + scrollBar, 3 * m_text->fontMetrics().lineSpacing()) : size);
    adjustSize();
}
