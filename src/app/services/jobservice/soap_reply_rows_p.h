#pragma once
// Internal to the job-service client: the rows of a reply read in one pass over its bytes,
// without building a document tree. Large replies (a table's list, a process's detail) are
// almost always of one plain shape; this pass reads that shape only and gives up on anything
// else, and the tree reader then reads the reply with all its rules and errors. Giving up is
// always safe; reading a reply the tree reader would read differently is not.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace soap_reply {

// A direct child element of a row: its local name and all the text inside it, at any depth,
// with references decoded and nothing trimmed.
struct PlainField {
    std::string_view name;
    std::string_view text;
};

class PlainRowSink {
public:
    // One direct child element of the reply's Message, in document order. The views live until
    // the call returns.
    virtual void row(std::string_view name, std::span<const PlainField> fields) = 0;

protected:
    ~PlainRowSink() = default;
};

// Reads a UTF-8 reply whose Message is the first direct child of that name of its first MobResult,
// handing each row to the sink. False when the reply is anything but plain: markup other than
// elements, attributes, text and the five predefined references (and an XML declaration at the
// very start); a name outside ASCII letters, digits and "_:.-"; an element named Error or Fault;
// no such Message; or anything malformed. Rows handed over before a false are to be discarded.
bool readPlainRows(std::string_view utf8, PlainRowSink &sink);

// One of the five predefined references at the start of `text` (which starts with '&'): its length
// and the character it stands for; a length of 0 when there is none. Both readers of a reply
// know these by it.
struct PredefinedReference {
    size_t length = 0;
    char character = '\0';
};

inline PredefinedReference predefinedReference(std::string_view text)
{
    const auto match = [text](std::string_view name, char character) {
        return text.substr(1, name.size()) == name ? PredefinedReference{1 + name.size(), character}
                                                   : PredefinedReference{};
    };
    switch (text.size() > 1 ? text[1] : '\0') {
    case 'a':
        return text.size() > 2 && text[2] == 'm' ? match("amp;", '&') : match("apos;", '\'');
    case 'l':
        return match("lt;", '<');
    case 'g':
        return match("gt;", '>');
    case 'q':
        return match("quot;", '"');
    default:
        return {};
    }
}

// Names are short: compared in place, a word at a time, without a call out of line.
inline bool sameName(std::string_view a, std::string_view b)
{
    const size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    const char *x = a.data();
    const char *y = b.data();
    const auto same = [x, y]<typename Word>(Word, size_t at) {
        Word u, v;
        std::memcpy(&u, x + at, sizeof u);
        std::memcpy(&v, y + at, sizeof v);
        return u == v;
    };
    // Words that overlap in the middle cover every length from one word to two.
    if (n >= 8) {
        for (size_t at = 0; at + 8 < n; at += 8) {
            if (!same(std::uint64_t(), at)) {
                return false;
            }
        }
        return same(std::uint64_t(), n - 8);
    }
    if (n >= 4) {
        return same(std::uint32_t(), 0) && same(std::uint32_t(), n - 4);
    }
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

} // namespace soap_reply
