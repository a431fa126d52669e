#include "platform/FloatChars.h"

#include <clocale>
#include <locale.h>

namespace {
// One C locale object for the whole process, made once and never freed (threads hold it to their end).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
}  // namespace

void pinNumbersToC() {
    if (cLocale()) uselocale(cLocale());
}

CNumbersHere::CNumbersHere() : was_(cLocale() ? uselocale(cLocale()) : nullptr) {}

CNumbersHere::~CNumbersHere() {
    if (was_) uselocale(static_cast<locale_t>(was_));
}
