/*
 * Finds the path of a USB printer. When QORFIRE_USB_PRINTER is set, the file it names is printer 0
 * and no device is looked at; otherwise printer n is /dev/usb/lp<n>. firstUsbPrinter tries n from
 * 0 up to MaxUsbPrinters - 1 and returns the first one found.
 */
#include "UsbPrinter.h"

#include <QFile>

#include <sys/stat.h>

namespace qor {

UsbPrinterLookup lookUpUsbPrinter(int n, QString* path)
{
    const QByteArray named = qgetenv("QORFIRE_USB_PRINTER");
    QString candidate;
    if (!named.isEmpty()) {
        // A named file is the only printer, so any n other than 0 finds none.
        if (n != 0)
            return UsbPrinterLookup::NotFound;
        candidate = QString::fromLocal8Bit(named);
    } else {
        candidate = QStringLiteral("/dev/usb/lp%1").arg(n);
    }
    struct stat st {
    };
    if (::stat(QFile::encodeName(candidate).constData(), &st) != 0)
        return UsbPrinterLookup::NotFound;
    // A regular file is accepted as well as a character device, so a named plain file passes this
    // check.
    if (!S_ISCHR(st.st_mode) && !S_ISREG(st.st_mode))
        return UsbPrinterLookup::NotADevice;
    if (path)
        *path = candidate;
    return UsbPrinterLookup::Found;
}

QString firstUsbPrinter()
{
    QString path;
    for (int n = 0; n < MaxUsbPrinters; ++n)
        if (lookUpUsbPrinter(n, &path) == UsbPrinterLookup::Found)
            return path;
    return {};
}

} // namespace qor
