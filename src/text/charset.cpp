#include "text/charset.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Windows' code page 936: 0x80 is the euro sign, "?" the substitution character.
constexpr const char* kCodePage936 = "windows-936-2000";

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Converters are not thread-safe and cheap to clone, so each thread keeps its own.
UConverter* Gbk() {
    thread_local Converter converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        Converter opened(ucnv_open(kCodePage936, &status));
        if (U_FAILURE(status)) opened.reset();
        return opened;
    }();
    return converter.get();
}

std::u16string DecodeUtf8(const ByteBlock& utf8) {
    const char* source = reinterpret_cast<const char*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8WithSub(nullptr, 0, &needed, source, length, 0xFFFD, nullptr, &status);
    std::u16string units(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), needed, &needed, source, length, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    return units;
}

// Encodes to code page 936; the result ends at the first NUL.
GbkText EncodeGbk(const std::u16string& units) {
    UConverter* gbk = Gbk();
    if (gbk == nullptr || units.empty()) return {};
    ucnv_resetFromUnicode(gbk);
    const auto length = static_cast<int32_t>(units.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_fromUChars(gbk, nullptr, 0, units.data(), length, &status);
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(gbk);
    ucnv_fromUChars(gbk, bytes.data(), needed, units.data(), length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    return bytes.substr(0, bytes.find('\0'));
}

std::u16string UnitsUpToZero(const ByteBlock& utf16) {
    std::u16string units;
    units.reserve(utf16.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const auto unit = static_cast<char16_t>(utf16[i] | (utf16[i + 1] << 8));
        if (unit == u'\0') break;
        units.push_back(unit);
    }
    return units;
}

std::u16string ComposeNfc(const std::u16string& units) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return units;
    const auto length = static_cast<int32_t>(units.size());
    const int32_t needed = unorm2_normalize(nfc, units.data(), length, nullptr, 0, &status);
    std::u16string composed(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(nfc, units.data(), length, composed.data(), needed, &status);
    return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? units : composed;
}

}  // namespace

GbkText Utf8ToGbk(const ByteBlock& utf8) {
    if (utf8.empty()) return {};
    return EncodeGbk(DecodeUtf8(utf8));
}

ByteBlock GbkToUtf16(const GbkText& text, bool withoutTerminator) {
    std::u16string units;
    const std::string_view source(text.data(), std::min(text.size(), text.find('\0')));
    UConverter* gbk = Gbk();
    if (gbk != nullptr && !source.empty()) {
        ucnv_resetToUnicode(gbk);
        const auto length = static_cast<int32_t>(source.size());
        UErrorCode status = U_ZERO_ERROR;
        const int32_t needed = ucnv_toUChars(gbk, nullptr, 0, source.data(), length, &status);
        units.assign(static_cast<std::size_t>(needed), u'\0');
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(gbk);
        ucnv_toUChars(gbk, units.data(), needed, source.data(), length, &status);
        if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) units.clear();
    }
    if (!withoutTerminator) units.push_back(u'\0');

    ByteBlock bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

GbkText Utf16ToGbk(const ByteBlock& utf16) { return EncodeGbk(ComposeNfc(UnitsUpToZero(utf16))); }

GbkText Utf16UnitsToGbk(const std::u16string& units) {
    return EncodeGbk(units.substr(0, units.find(u'\0')));
}
