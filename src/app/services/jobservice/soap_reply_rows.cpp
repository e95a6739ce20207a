// The one-pass reader of plain replies. It accepts a strict subset of what the tree reader
// accepts and reads it the same way; everything outside that subset is left to the tree.
#include "services/jobservice/soap_reply_rows_p.h"

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using soap_reply::sameName;

enum CharClass : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };

constexpr std::array<unsigned char, 256> charClasses()
{
    std::array<unsigned char, 256> classes{};
    // White space as the parser of the tree reader knows it between markup.
    for (const char c : {' ', '\t', '\r', '\n'}) {
        classes[static_cast<unsigned char>(c)] = kSpace;
    }
    // ASCII names only; other names go to the tree reader.
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') {
            classes[size_t(c)] = kNameStart | kNameChar;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            classes[size_t(c)] = kNameChar;
        }
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = charClasses();

bool is(char c, CharClass k) { return kClasses[static_cast<unsigned char>(c)] & k; }
bool isSpace(char c) { return is(c, kSpace); }
bool isNameStart(char c) { return is(c, kNameStart); }
bool isNameChar(char c) { return is(c, kNameChar); }

class PlainReader {
public:
    PlainReader(std::string_view text, soap_reply::PlainRowSink &sink)
        : _s(text)
        , _sink(sink)
    {
        _open.reserve(16);
    }

    bool read()
    {
        const size_t n = _s.size();
        size_t i = 0;
        // The XML declaration: skipped as the tree reader skips it.
        if (_s.starts_with("<?xml") && n > 5 && isSpace(_s[5])) {
            const size_t end = _s.find("?>", 5);
            if (end == std::string_view::npos || std::memchr(_s.data(), 0, end)) {
                return false;
            }
            i = end + 2;
        }
        bool rootClosed = false;
        while (i < n) {
            const char c = _s[i];
            if (_open.empty()) {
                // Outside the root element only white space may stand.
                if (isSpace(c)) {
                    ++i;
                    continue;
                }
                if (c != '<' || rootClosed || i + 1 >= n || !isNameStart(_s[i + 1]) || !startTag(i)) {
                    return false;
                }
                rootClosed = _open.empty();
                continue;
            }
            if (c == '<') {
                if (i + 1 >= n) {
                    return false;
                }
                const char next = _s[i + 1];
                if (next == '/') {
                    if (!endTag(i)) {
                        return false;
                    }
                    rootClosed = _open.empty();
                } else if (!isNameStart(next) || !startTag(i)) {
                    return false;
                }
            } else if (!text(i)) {
                return false;
            }
        }
        return rootClosed && _messageSeen;
    }

private:
    // The next '<', '&' or NUL at or after `i`, or the end.
    size_t textEnd(size_t i) const
    {
        const size_t n = _s.size();
#ifdef __SSE2__
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i nul = _mm_setzero_si128();
        while (i + 16 <= n) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_s.data() + i));
            const __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, amp)), _mm_cmpeq_epi8(b, nul));
            if (const unsigned mask = unsigned(_mm_movemask_epi8(hits))) {
                return i + size_t(__builtin_ctz(mask));
            }
            i += 16;
        }
#endif
        while (i < n && _s[i] != '<' && _s[i] != '&' && _s[i] != '\0') {
            ++i;
        }
        return i;
    }

    // The character one of the five predefined references at `i` stands for, moving past it;
    // NUL for any other reference (numeric ones are the tree reader's).
    char reference(size_t &i) const
    {
        const soap_reply::PredefinedReference reference = soap_reply::predefinedReference(_s.substr(i));
        i += reference.length;
        return reference.character;
    }

    // Text up to the next markup at `i`. Inside a field it joins the field's text, with its
    // references decoded; anywhere else it is only checked.
    bool text(size_t &i)
    {
        const size_t n = _s.size();
        const bool kept = inField();
        size_t end = textEnd(i);
        if (end == n || _s[end] != '&') {
            if (end < n && _s[end] == '\0') {
                return false;
            }
            if (kept) {
                addText(_s.substr(i, end - i));
            }
            i = end;
            return true;
        }
        std::string *joined = kept ? &joinedText() : nullptr;
        for (;;) {
            if (joined) {
                joined->append(_s.data() + i, end - i);
            }
            if (end == n || _s[end] == '<') {
                break;
            }
            if (_s[end] == '\0') {
                return false;
            }
            i = end;
            const char c = reference(i);
            if (!c) {
                return false;
            }
            if (joined) {
                joined->push_back(c);
            }
            end = textEnd(i);
        }
        i = end;
        if (joined) {
            _fields.back().text = *joined;
        }
        return true;
    }

    // A start tag at `i` (after '<' stands a name's first character); an empty element is opened
    // and closed.
    bool startTag(size_t &i)
    {
        const size_t n = _s.size();
        size_t localStart = i + 1;
        size_t p = nameEnd(i + 1, localStart);
        const std::string_view name = _s.substr(i + 1, p - i - 1);
        const std::string_view local = _s.substr(localStart, p - localStart);
        for (;;) {
            if (p >= n) {
                return false;
            }
            if (_s[p] == '>') {
                i = p + 1;
                return open(name, local);
            }
            if (_s[p] == '/') {
                if (p + 1 >= n || _s[p + 1] != '>') {
                    return false;
                }
                i = p + 2;
                return open(name, local) && close();
            }
            if (!isSpace(_s[p])) {
                return false;
            }
            while (p < n && isSpace(_s[p])) {
                ++p;
            }
            if (p >= n) {
                return false;
            }
            if (_s[p] == '>' || _s[p] == '/') {
                continue;
            }
            // An attribute: read past, its value unused. A value with markup, a reference or a
            // NUL is the tree reader's.
            if (!isNameStart(_s[p])) {
                return false;
            }
            size_t attributeLocalStart = p;
            p = nameEnd(p, attributeLocalStart);
            while (p < n && isSpace(_s[p])) {
                ++p;
            }
            if (p >= n || _s[p] != '=') {
                return false;
            }
            ++p;
            while (p < n && isSpace(_s[p])) {
                ++p;
            }
            if (p >= n || (_s[p] != '"' && _s[p] != '\'')) {
                return false;
            }
            const char quote = _s[p++];
            const size_t end = _s.find(quote, p);
            if (end == std::string_view::npos) {
                return false;
            }
            for (size_t k = p; k < end; ++k) {
                if (_s[k] == '<' || _s[k] == '&' || _s[k] == '\0') {
                    return false;
                }
            }
            p = end + 1;
            if (p >= n || !(isSpace(_s[p]) || _s[p] == '>' || _s[p] == '/')) {
                return false;
            }
        }
    }

    // The end of the name starting at `i`; `localStart` moves past its last ':'.
    size_t nameEnd(size_t i, size_t &localStart) const
    {
        const size_t n = _s.size();
#ifdef __SSE2__
        // Sixteen bytes at a time: ASCII letters and digits, '_', ':', '.', '-'.
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i beforeA = _mm_set1_epi8('a' - 1);
        const __m128i afterZ = _mm_set1_epi8('z' + 1);
        const __m128i before0 = _mm_set1_epi8('0' - 1);
        const __m128i afterColon = _mm_set1_epi8(':' + 1);
        const __m128i colon = _mm_set1_epi8(':');
        const __m128i underscore = _mm_set1_epi8('_');
        const __m128i dot = _mm_set1_epi8('.');
        const __m128i dash = _mm_set1_epi8('-');
        while (i + 16 <= n) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_s.data() + i));
            const __m128i lower = _mm_or_si128(b, caseBit);
            // Bytes from 0x80 compare as negative, so no range takes them.
            const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, beforeA), _mm_cmplt_epi8(lower, afterZ));
            const __m128i digitOrColon = _mm_and_si128(_mm_cmpgt_epi8(b, before0), _mm_cmplt_epi8(b, afterColon));
            const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(b, underscore),
                                               _mm_or_si128(_mm_cmpeq_epi8(b, dot), _mm_cmpeq_epi8(b, dash)));
            const unsigned inName =
                unsigned(_mm_movemask_epi8(_mm_or_si128(letter, _mm_or_si128(digitOrColon, other))));
            const unsigned colons = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, colon)));
            const unsigned length = inName == 0xffff ? 16 : unsigned(__builtin_ctz(~inName));
            if (const unsigned before = colons & ((1u << length) - 1)) {
                localStart = i + size_t(31 - __builtin_clz(before)) + 1;
            }
            i += length;
            if (length < 16) {
                return i;
            }
        }
#endif
        for (; i < n && isNameChar(_s[i]); ++i) {
            if (_s[i] == ':') {
                localStart = i + 1;
            }
        }
        return i;
    }

    // An end tag at `i` ("</"), which must close the innermost open element.
    bool endTag(size_t &i)
    {
        const size_t n = _s.size();
        if (_open.empty()) {
            return false;
        }
        const std::string_view name = _open.back();
        size_t p = i + 2;
        if (n - p < name.size() || !sameName(_s.substr(p, name.size()), name)) {
            return false;
        }
        p += name.size();
        while (p < n && isSpace(_s[p])) {
            ++p;
        }
        if (p >= n || _s[p] != '>') {
            return false;
        }
        i = p + 1;
        return close();
    }

    bool open(std::string_view name, std::string_view local)
    {
        _open.push_back(name);
        const int depth = int(_open.size());
        // A service error is read by the tree reader, which knows its forms.
        if (local.size() == 5 && (sameName(local, "Error") || sameName(local, "Fault"))) {
            return false;
        }
        if (_messageDepth && depth == _messageDepth + 2) {
            _fields.push_back({local, {}});
            _joinedUsed.push_back(false);
        } else if (_messageDepth && depth == _messageDepth + 1) {
            _rowName = local;
            _fields.clear();
            _joinedUsed.clear();
        } else if (!_resultSeen && sameName(local, "MobResult")) {
            _resultSeen = true;
            _resultDepth = depth;
        } else if (_resultDepth && !_messageSeen && depth == _resultDepth + 1 && sameName(local, "Message")) {
            _messageSeen = true;
            _messageDepth = depth;
        }
        return true;
    }

    bool close()
    {
        const int depth = int(_open.size());
        _open.pop_back();
        if (_messageDepth && depth == _messageDepth + 1) {
            _sink.row(_rowName, _fields);
        } else if (depth == _messageDepth) {
            _messageDepth = 0;
        }
        if (depth == _resultDepth) {
            _resultDepth = 0;
            // A Message deeper in the result is the tree reader's to find.
            if (!_messageSeen) {
                return false;
            }
        }
        return true;
    }

    bool inField() const { return _messageDepth && int(_open.size()) >= _messageDepth + 2; }

    // A piece of text of the current field: the first is kept as a view of the reply, the ones
    // after it are joined in a string of the field's own.
    void addText(std::string_view piece)
    {
        if (piece.empty()) {
            return;
        }
        const size_t index = _fields.size() - 1;
        if (!_joinedUsed[index] && _fields[index].text.empty()) {
            _fields[index].text = piece;
            return;
        }
        std::string &joined = joinedText();
        joined.append(piece);
        _fields[index].text = joined;
    }

    // The current field's own string, holding its text so far.
    std::string &joinedText()
    {
        const size_t index = _fields.size() - 1;
        while (_joined.size() <= index) {
            _joined.emplace_back();
        }
        std::string &joined = _joined[index];
        if (!_joinedUsed[index]) {
            joined.assign(_fields[index].text);
            _joinedUsed[index] = true;
        }
        return joined;
    }

    std::string_view _s;
    soap_reply::PlainRowSink &_sink;
    std::vector<std::string_view> _open; // qualified names of the open elements, outermost first
    bool _resultSeen = false;
    int _resultDepth = 0; // while the first MobResult is open
    bool _messageSeen = false;
    int _messageDepth = 0; // while its Message is open
    std::string_view _rowName;
    std::vector<soap_reply::PlainField> _fields; // of the current row
    // By field, a string for a text that came in more than one piece (or with references), and
    // whether it holds the current row's; a deque keeps the strings in place as it grows.
    std::deque<std::string> _joined;
    std::vector<char> _joinedUsed;
};

} // namespace

bool soap_reply::readPlainRows(std::string_view utf8, PlainRowSink &sink) { return PlainReader(utf8, sink).read(); }
