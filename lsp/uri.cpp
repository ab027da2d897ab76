#include "lsp/uri.h"

#include "cp932/characters.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const unsigned char lower = asciiLower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// `text` with each "%XX" made its byte; false for a "%" without two hex digits after it, or a
// zero byte, which no path holds.
bool percentDecoded(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool uriPath(const std::string& uri, std::string& path, PathStyle style) {
    static const char scheme[] = "file://";
    const size_t schemeLength = sizeof scheme - 1;
    if (uri.size() < schemeLength ||
        !sameNameIgnoringCase(uri.data(), schemeLength, scheme, schemeLength)) {
        return false;
    }
    // The query and fragment name no part of a file.
    const std::string rest = uri.substr(schemeLength, uri.find_first_of("?#") - schemeLength);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    std::string decoded;
    if (slash == std::string::npos || !percentDecoded(rest.substr(slash), decoded)) return false;
    const bool localHost =
        host.empty() || sameNameIgnoringCase(host.data(), host.size(), "localhost", 9);
    if (style == PathStyle::posix) {
        if (!localHost) return false;
        path = decoded;
        return true;
    }
    std::string windows;
    if (!localHost) {
        windows = "\\\\" + host + decoded;  // a share: \\server\share\...
    } else if (decoded.size() >= 3 && decoded[0] == '/' && isDriveLetter(decoded[1]) &&
               (decoded[2] == ':' || decoded[2] == '|')) {
        windows = decoded.substr(1, 1) + ':' + decoded.substr(3);
    } else {
        return false;
    }
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    path = windows;
    return true;
}

std::string fileUri(const std::string& path, PathStyle style) {
    const std::string encoded = pathUri(path, style);
    // pathUri makes a drive path a whole URI already; a share keeps its two slashes as the host's.
    if (encoded.compare(0, 5, "file:") == 0) return encoded;
    if (encoded.compare(0, 2, "//") == 0) return "file:" + encoded;
    return "file://" + encoded;
}
