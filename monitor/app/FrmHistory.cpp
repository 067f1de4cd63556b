/*
 * Builds the history query dialog and wires its three buttons to querying, printing and closing.
 * Query clears the list and hands the chosen panel text, action text and time range to
 * FrmHistoryLogic; the rows come back one at a time through addlog, where FrmHistoryLogic::rowOf
 * turns each log into five cells. Printing reads the list back through rows(), lets
 * HistoryPrintLayout split it into pages of texts placed in millimetres, and scales those to the
 * printer's device pixels on an A4 page. With no printer installed, Print asks for a PDF file name
 * and prints into it instead.
 */
#include "FrmHistory.h"

#include "MonitorEvents.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor::monitor {

// The logic member is built before the body runs, so its caption, panel entries, action entries
// and column captions are ready when the widgets below read them.
FrmHistory::FrmHistory(MonitorState& state, FireApiLink& link, const ModLng& texts, QWidget* parent)
    : QDialog(parent)
    , m_logic(state, link, texts)
    , m_texts(texts)
{
    setWindowTitle(m_logic.caption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Frame1 = new QGroupBox(texts.mc_StrCondition, this);
    Label2 = new QLabel(texts.mc_StrFACPID, Frame1);
    Combo1 = new QComboBox(Frame1);
    Label1 = new QLabel(texts.mc_StrLogType, Frame1);
    Combo2 = new QComboBox(Frame1);
    Label3 = new QLabel(texts.mc_StrDateFrm, Frame1);
    DTPicker1 = new QDateTimeEdit(Frame1);
    Label4 = new QLabel(texts.mc_StrDateTo, Frame1);
    DTPicker2 = new QDateTimeEdit(Frame1);
    const QDateTime now = QDateTime::currentDateTime();
    // Both ends start at the same moment, so an untouched range is zero long.
    for (QDateTimeEdit* picker : { DTPicker1, DTPicker2 }) {
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        picker->setCalendarPopup(true);
        picker->setDateTime(now);
    }
    // Index 0 of each combo is what a query sends unless the operator picks another entry.
    Combo1->addItems(m_logic.PanelEntries());
    Combo1->setCurrentIndex(0);
    Combo2->addItems(m_logic.ActionEntries());
    Combo2->setCurrentIndex(0);
    Combo1->setMinimumWidth(120);
    Combo2->setMinimumWidth(120);
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Label1, 0, 2);
    grid->addWidget(Combo2, 0, 3);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(DTPicker1, 1, 1);
    grid->addWidget(Label4, 1, 2);
    grid->addWidget(DTPicker2, 1, 3);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setHeaderLabels(m_logic.columnCaptions());
    ListView1->setMinimumSize(720, 320);
    // Sections 0 to 3 get 90, 60, 90 and 310 pixels; section 4, the time, keeps the header's
    // default width.
    ListView1->header()->resizeSection(0, 90);
    ListView1->header()->resizeSection(1, 60);
    ListView1->header()->resizeSection(2, 90);
    ListView1->header()->resizeSection(3, 310);

    Command2 = new QPushButton(texts.mc_StrQuery, this);
    CmdPrint = new QPushButton(texts.mc_StrPrint, this);
    Command1 = new QPushButton(texts.mc_StrExit, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addStretch();
    buttons->addWidget(CmdPrint);
    buttons->addStretch();
    buttons->addWidget(Command1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized; the list's 720 by 320 minimum sets
    // most of that size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Command2, &QPushButton::clicked, this, &FrmHistory::Query);
    connect(CmdPrint, &QPushButton::clicked, this, &FrmHistory::Print);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

void FrmHistory::addlog(const ClsSyslog& log)
{
    const auto row = FrmHistoryLogic::rowOf(log);
    // Giving ListView1 as the parent appends the item as the last top-level row, so rows show in
    // the order they arrive.
    auto* item = new QTreeWidgetItem(ListView1);
    for (int i = 0; i < 5; ++i)
        item->setText(i, row[std::size_t(i)]);
}

std::vector<std::array<QString, 5>> FrmHistory::rows() const
{
    std::vector<std::array<QString, 5>> out;
    // Read back from the widget, so the result is exactly what the list shows, including rows
    // added after the query.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(i);
        out.push_back({ item->text(0), item->text(1), item->text(2), item->text(3), item->text(4) });
    }
    return out;
}

void FrmHistory::Query()
{
    // Cleared before the query goes out, so the list holds only what arrives after this query.
    ListView1->clear();
    m_logic.Query(Combo1->currentText(), Combo2->currentText(), DTPicker1->dateTime(), DTPicker2->dateTime());
}

void FrmHistory::Print()
{
    // The default printer is used when the system names one, else the first installed printer;
    // printing starts at once, with no print dialog.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        QPrinter printer(QPrinterInfo::defaultPrinter().isNull() ? QPrinterInfo::availablePrinters().first()
                                                                 : QPrinterInfo::defaultPrinter());
        PrintTo(printer);
        return;
    }
    // No printer: the printout goes into a PDF file.
    auto* dialog = new QFileDialog(this, m_texts.mc_StrPrint,
        QDir::home().filePath(QStringLiteral("History-%1.pdf")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))),
        QStringLiteral("PDF (*.pdf)"));
    // The file dialog frees itself once closed, saved or cancelled; open() does not block, so
    // Print returns straight away and the PDF is written later in the fileSelected handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .pdf added.
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        PrintTo(printer);
    });
    dialog->open();
}

bool FrmHistory::PrintTo(QPrinter& printer) const
{
    // The rows are taken once, before the first is printed.
    const auto pages = HistoryPrintLayout(m_texts, rows());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    // Full-page mode measures coordinates from the paper's corner rather than the printable area,
    // so the layout's millimetre offsets count from the paper edge.
    printer.setFullPage(true);
    QPainter painter;
    // When the painter cannot start, for instance when the output file cannot be opened, nothing
    // is drawn and the result is false.
    if (!painter.begin(&printer))
        return false;
    QFont font = painter.font();
    font.setPointSize(HistoryFontPoints);
    painter.setFont(font);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // Device pixels per millimetre: if the paper were 9921 pixels wide and HistoryPageWidthMm 210,
    // one millimetre would be about 47.2 pixels.
    const double perMmX = paper.width() / HistoryPageWidthMm;
    const double perMmY = paper.height() / HistoryPageHeightMm;
    // drawText at a point puts the baseline there; adding the ascent lets the layout's y mark the
    // top of the text.
    const double ascent = painter.fontMetrics().ascent();
    bool ok = true;
    // The loop stops at the first page that cannot be started, and ok then makes the result false.
    for (std::size_t p = 0; p < pages.size() && ok; ++p) {
        if (p > 0)
            ok = printer.newPage();
        for (const HistoryPrintText& t : pages[p])
            painter.drawText(QPointF(t.x * perMmX, t.y * perMmY + ascent), t.text);
    }
    // end() runs even after a failed page so the painter releases the printer; both it and every
    // page must succeed for true.
    return painter.end() && ok;
}

} // namespace qor::monitor
