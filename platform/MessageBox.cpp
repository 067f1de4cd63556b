#include "MessageBox.h"

#include "ConsoleLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVariant>


#ifdef QOR_HAVE_WIDGETS
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "NoticeWindow.h"
#endif

namespace qor {

namespace {
// The handler is one for the whole process. A library loaded at run time
// (the client API control) carries a copy of this code of its own, with
// its own statics; so the store in use is named on the application object,
// which every copy shares, and a handler set anywhere sees the library's
// boxes too. Before there is an application each copy keeps its own.
constexpr char HandlerStoreProperty[] = "_qor_messageBoxHandlerStore";

MessageBoxHandler& ownStore()
{
    static MessageBoxHandler handler;
    return handler;
}

MessageBoxHandler* publishedStore()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? static_cast<MessageBoxHandler*>(app->property(HandlerStoreProperty).value<void*>()) : nullptr;
}

MessageBoxHandler& handlerStore()
{
    MessageBoxHandler* published = publishedStore();
    return published ? *published : ownStore();
}

struct ButtonSet {
    int answers[3];
    int count;
};

ButtonSet buttonsOf(unsigned type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {{IDOK, IDCANCEL, 0}, 2};
    case MB_YESNOCANCEL:
        return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO:
        return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL:
        return {{IDRETRY, IDCANCEL, 0}, 2};
    default:
        return {{IDOK, 0, 0}, 1};
    }
}
} // namespace

bool hasDisplay()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int defaultAnswer(unsigned type)
{
    const ButtonSet set = buttonsOf(type);
    int index = 0;
    if (type & MB_DEFBUTTON3)
        index = 2;
    else if (type & MB_DEFBUTTON2)
        index = 1;
    if (index >= set.count)
        index = 0;
    return set.answers[index];
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // Only setting a handler names a store, so a box shown on another
    // thread only ever reads the property.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !publishedStore())
        app->setProperty(HandlerStoreProperty, QVariant::fromValue(static_cast<void*>(&ownStore())));
    MessageBoxHandler old = std::move(handlerStore());
    handlerStore() = std::move(handler);
    return old;
}

int MessageBox(const QString& text, const QString& title, unsigned type, QWidget* parent)
{
    if (handlerStore())
        return handlerStore()(text, title, type);
#ifdef QOR_HAVE_WIDGETS
    if (hasDisplay() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (type & MB_MODELESS) {
            NoticeWindow::Add(text, title);
            return defaultAnswer(type);
        }
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setText(text);
        switch (type & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
        }
        const ButtonSet set = buttonsOf(type);
        QAbstractButton* buttons[3] = {};
        for (int i = 0; i < set.count; ++i) {
            QMessageBox::StandardButton sb = QMessageBox::Ok;
            switch (set.answers[i]) {
            case IDCANCEL: sb = QMessageBox::Cancel; break;
            case IDYES: sb = QMessageBox::Yes; break;
            case IDNO: sb = QMessageBox::No; break;
            case IDRETRY: sb = QMessageBox::Retry; break;
            default: sb = QMessageBox::Ok; break;
            }
            buttons[i] = box.addButton(sb);
        }
        const int def = defaultAnswer(type);
        for (int i = 0; i < set.count; ++i)
            if (set.answers[i] == def)
                box.setDefaultButton(static_cast<QPushButton*>(buttons[i]));
        box.exec();
        for (int i = 0; i < set.count; ++i)
            if (box.clickedButton() == buttons[i])
                return set.answers[i];
        // Closed with the close box: Cancel when there is one, else the default.
        for (int i = 0; i < set.count; ++i)
            if (set.answers[i] == IDCANCEL)
                return IDCANCEL;
        return def;
    }
#else
    (void)parent;
#endif
    const int answer = defaultAnswer(type);
    printLine(stderr, QStringLiteral("[%1] %2").arg(title, text));
    return answer;
}

} // namespace qor
