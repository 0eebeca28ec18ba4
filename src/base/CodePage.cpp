#include "base/CodePage.h"

#include <iconv.h>

#include <cerrno>

#include "base/Language.h"

namespace pd {
namespace {

const char* storeCodePage() { return languageCode() == 2 ? "CP932" : "CP1252"; }

// Converts with iconv, replacing each unconvertible input byte by `replacement`.
std::string convert(const std::string& in, const char* from, const char* to,
                    const std::string& replacement) {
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
            ++src;
            --srcLeft;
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

std::string ConvertFromUtf8(const std::string& utf8, const char* codePage) {
    return convert(utf8, "UTF-8", codePage, "?");
}

std::string StoreToUtf8(const std::string& stored) { return ConvertToUtf8(stored, storeCodePage()); }
std::string Utf8ToStore(const std::string& utf8) { return ConvertFromUtf8(utf8, storeCodePage()); }

}  // namespace pd
