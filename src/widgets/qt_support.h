#pragma once

#include <QString>
#include <string_view>

#include "text/charset.h"
#include "text/gbk_text.h"

// What the parts of QtServices share: text conversions between the program's GBK and Qt, and
// the check that an operation touching widgets runs on the user-interface thread (a call from
// another thread would race with Qt).

inline QString FromGbk(const GbkText& text) {
    return QString::fromStdU16String(GbkToUnits(text));
}
inline GbkText ToGbk(const QString& text) {
    return UnitsToGbk(text.toStdU16String());
}
inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

#define ASSERT_UI_THREAD() Q_ASSERT(OnUiThread())
