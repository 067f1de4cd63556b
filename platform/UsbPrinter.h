#pragma once

#include <QString>

// The USB printers that real-time lines are written to: printer n is the
// device /dev/usb/lp<n>; a site or a test may name a file instead in
// QORFIRE_USB_PRINTER, which then stands for the first printer and no
// device is looked at.
namespace qor {

inline constexpr int MaxUsbPrinters = 16;

enum class UsbPrinterLookup { Found, NotFound, NotADevice };

// Looks for printer n; when it is found, *path (if given) is its path.
UsbPrinterLookup lookUpUsbPrinter(int n, QString* path = nullptr);

// The path of the first printer found, or an empty text.
QString firstUsbPrinter();

} // namespace qor
