#include "base/CodePage.h"

#include <iconv.h>

#include <cerrno>

#include "base/Language.h"

namespace pd {
namespace {

const char* storeCodePage() { return languageCode() == 2 ? "CP932" : "CP1252"; }

// Bytes of the UTF-8 character starting at s (at most left): its lead byte's length when the
// continuation bytes are there, else 1 (a stray byte is one character of its own).
size_t utf8CharBytes(const unsigned char* s, size_t left) {
    size_t n = s[0] >= 0xF0 && s[0] <= 0xF7 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 1;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80) return 1;
    return n;
}

// Converts with iconv, replacing each unconvertible input character by `replacement`: one
// character of UTF-8 input (all its bytes), else one byte. *replaced counts them.
std::string convert(const std::string& in, const char* from, const char* to,
                    const std::string& replacement, int* replaced = nullptr) {
    const bool fromUtf8 = std::string(from) == "UTF-8";
    if (in.empty()) return {};
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[512];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte of input and mark it.
            out += replacement;
            if (replaced) ++*replaced;
            size_t skip =
                fromUtf8 ? utf8CharBytes(reinterpret_cast<unsigned char*>(src), srcLeft) : 1;
            src += skip;
            srcLeft -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, sizeof buf - dstLeft);
    ::iconv_close(cd);
    return out;
}

}  // namespace

std::string ConvertToUtf8(const std::string& text, const char* codePage) {
    return convert(text, codePage, "UTF-8", "\xEF\xBF\xBD");
}

std::string ConvertFromUtf8(const std::string& utf8, const char* codePage, int* replaced) {
    if (replaced) *replaced = 0;
    return convert(utf8, "UTF-8", codePage, "?", replaced);
}

std::string StoreToUtf8(const std::string& stored) { return ConvertToUtf8(stored, storeCodePage()); }
std::string Utf8ToStore(const std::string& utf8, int* replaced) {
    return ConvertFromUtf8(utf8, storeCodePage(), replaced);
}

size_t Utf8PrefixLength(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the character that crosses the limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace pd
