// A server's text in the monitoring client's notice window (the window that
// does not wait for its OK, offscreen): the longest the program's one thread
// is held while a text of 100, 10,000, 100,000 and 1,048,576 characters (the
// wire's limit for one value) is shown (kept, measured and laid out), and
// while 100 more come in behind it and wait their turn. Target: the largest
// text shown within 100 ms. What the window shows is judged after each: the
// text (its first MaxShownLength characters and a line saying how much was
// left out), its title, a size within the screen, and the newest MaxWaiting
// texts waiting behind it; anything else is WRONG and fails the run.

#include "BenchFigures.h"
#include "BenchOptions.h"
#include "NoticeTexts.h"
#include "NoticeWindow.h"

#include <QApplication>
#include <QScreen>

#include <string>

using noticetest::acknowledgeAll;
using noticetest::words;

int main(int argc, char** argv)
{
    if (const std::optional<int> status = bench::commandLineEnd(argc, argv, "usage: bench_notice"))
        return *status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform says at every show that it cannot raise a window.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    bench::printLoadAverage("bench_notice");
    int status = 0;
    const QString title = QStringLiteral("QorFireApi");
    // A window that does not show what it should: said, and the run fails.
    const auto judge = [&](const char* what, bool right) {
        if (right)
            return;
        std::printf("  %s: WRONG\n", what);
        status = 1;
    };
    const auto judgeShown = [&](const QString& text, int waiting) {
        const NoticeWindow* window = NoticeWindow::Instance();
        if (!window || !window->isVisible()) {
            judge("the window is shown", false);
            return;
        }
        const QString shown = window->Text();
        judge("the text shown",
            text.size() <= NoticeWindow::MaxShownLength
                ? shown == text
                : shown.startsWith(text.left(NoticeWindow::MaxShownLength))
                    && shown.endsWith(QStringLiteral("(%1 more characters not shown)")
                                          .arg(text.size() - NoticeWindow::MaxShownLength)));
        judge("the title shown", window->windowTitle() == title);
        const QSize screen = window->screen()->availableGeometry().size();
        judge("the window within the screen", window->width() <= screen.width() && window->height() <= screen.height());
        judge("the texts waiting", window->WaitingCount() == waiting);
    };
    for (const qsizetype size : { qsizetype(100), qsizetype(10000), qsizetype(100000), qsizetype(1) << 20 }) {
        const QString text = words(size);
        const bench::Timing shown = bench::timeRuns(
            [&] {
                acknowledgeAll();
                NoticeWindow::Add(text, title);
                QApplication::processEvents();
            },
            5, 1);
        const std::string what = "text of " + std::to_string(size) + " characters shown, slowest";
        bench::figure(what.c_str(), shown.slowest, "ms", size >= (1 << 20) ? "under 100 ms" : nullptr);
        if (size >= (1 << 20) && shown.slowest >= 100)
            status = 1;
        judgeShown(text, 0);
        const bench::Timing waiting = bench::timeRuns(
            [&] {
                for (int i = 0; i < 100; ++i)
                    NoticeWindow::Add(text, title);
            },
            3);
        const std::string behind = "  100 more behind it, slowest";
        bench::figure(behind.c_str(), waiting.slowest, "ms");
        judgeShown(text, NoticeWindow::MaxWaiting);
    }
    acknowledgeAll();
    bench::figure("resident memory at the end", bench::statusMegabytes("VmRSS"), "MB");
    return status;
}
