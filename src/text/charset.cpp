#include "text/charset.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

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

// Writes "?" for every character code page 936 lacks. ICU's own substitution callback drops the
// Unicode default-ignorable characters (U+FEFF, U+200B, variation selectors...) silently instead.
void SubstituteEveryCharacter(const void* /*context*/, UConverterFromUnicodeArgs* args,
                              const UChar* /*units*/, int32_t /*length*/, UChar32 /*codePoint*/,
                              UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Converters are not thread-safe and cheap to clone, so each thread keeps its own.
UConverter* Gbk() {
    thread_local Converter converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        Converter opened(ucnv_open(kCodePage936, &status));
        if (U_SUCCESS(status)) {
            ucnv_setFromUCallBack(opened.get(), SubstituteEveryCharacter, nullptr, nullptr, nullptr,
                                  &status);
        }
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

bool IsInCodePage936(UChar32 codePoint) {
    std::u16string units;
    if (U_IS_BMP(codePoint)) {
        units.push_back(static_cast<char16_t>(codePoint));
    } else {
        units.push_back(static_cast<char16_t>(U16_LEAD(codePoint)));
        units.push_back(static_cast<char16_t>(U16_TRAIL(codePoint)));
    }
    return EncodeGbk(units) != "?";
}

// A base character followed by a nonspacing mark becomes the precomposed character when code
// page 936 has one; everything else stays as it is. Full NFC would also replace characters that
// stand alone (the CJK compatibility ideographs of code page 936 by their unified twins), so a
// subject would not come back as the same bytes.
std::u16string ComposeMarks(const std::u16string& units) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return units;
    std::u16string composed;
    composed.reserve(units.size());
    const auto length = static_cast<int32_t>(units.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 base = 0;
        U16_NEXT(units.data(), i, length, base);
        while (i < length) {
            int32_t next = i;
            UChar32 mark = 0;
            U16_NEXT(units.data(), next, length, mark);
            if (u_charType(mark) != U_NON_SPACING_MARK) break;
            const UChar32 pair = unorm2_composePair(nfc, base, mark);
            if (pair < 0 || !IsInCodePage936(pair)) break;
            base = pair;
            i = next;
        }
        if (U_IS_BMP(base)) {
            composed.push_back(static_cast<char16_t>(base));
        } else {
            composed.push_back(static_cast<char16_t>(U16_LEAD(base)));
            composed.push_back(static_cast<char16_t>(U16_TRAIL(base)));
        }
    }
    return composed;
}

ByteBlock UnitsToBlock(const std::u16string& units) {
    ByteBlock bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Little-endian units; an odd last byte is ignored.
std::u16string BlockToUnits(const ByteBlock& utf16) {
    std::u16string units;
    units.reserve(utf16.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        units.push_back(static_cast<char16_t>(utf16[i] | (utf16[i + 1] << 8)));
    }
    return units;
}

}  // namespace

GbkText Utf8ToGbk(const ByteBlock& utf8) {
    if (utf8.empty()) return {};
    // ASCII is the same bytes in both, and a value taken from a page (a price, a change) is
    // nothing else: no converter for those.
    if (IsPlainAscii(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()))) {
        const auto nul = std::find(utf8.begin(), utf8.end(), std::uint8_t{0});
        return GbkText(utf8.begin(), nul);  // the converted text ends at its first NUL
    }
    return EncodeGbk(DecodeUtf8(utf8));
}

std::u16string GbkToUnits(const GbkText& text) {
    const std::string_view source(text.data(), std::min(text.size(), text.find('\0')));
    // Code page 936 keeps ASCII as it is, and most texts shown (codes, prices, changes) are
    // nothing else: those need no converter.
    if (IsPlainAscii(source)) {
        return std::u16string(source.begin(), source.end());
    }
    UConverter* gbk = Gbk();
    if (gbk == nullptr || source.empty()) return {};
    ucnv_resetToUnicode(gbk);
    const auto length = static_cast<int32_t>(source.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_toUChars(gbk, nullptr, 0, source.data(), length, &status);
    std::u16string units(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(gbk);
    ucnv_toUChars(gbk, units.data(), needed, source.data(), length, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    return units;
}

ByteBlock GbkToUtf16(const GbkText& text, bool withoutTerminator) {
    std::u16string units = GbkToUnits(text);
    if (!withoutTerminator) units.push_back(u'\0');
    return UnitsToBlock(units);
}

GbkText UnitsToGbk(const std::u16string& units, bool compose) {
    const std::u16string upToZero = units.substr(0, units.find(u'\0'));
    return EncodeGbk(compose ? ComposeMarks(upToZero) : upToZero);
}

GbkText Utf16ToGbk(const ByteBlock& utf16) {
    return UnitsToGbk(BlockToUnits(utf16), true);
}

std::string GbkToUtf8(const GbkText& text) {
    const std::u16string units = GbkToUnits(text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    const auto length = static_cast<int32_t>(units.size());
    u_strToUTF8WithSub(nullptr, 0, &needed, units.data(), length, 0xFFFD, nullptr, &status);
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), needed, &needed, units.data(), length, 0xFFFD, nullptr,
                       &status);
    return U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? std::string() : utf8;
}
