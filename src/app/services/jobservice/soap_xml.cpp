#include "services/jobservice/soap_xml_p.h"

#include "services/jobservice/soap_reply_parse_p.h"
#include "services/jobservice/soap_reply_rows_p.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The reading half of the job-service client: replies as document trees and the helpers that
// find elements and values in them.

using namespace soap_xml;
using soap_reply::viewOf;

namespace {

bool isElementNamed(const pugi::xml_node &node, std::string_view name)
{
    return node.type() == pugi::node_element && localName(node) == name;
}

// Depth-first, parents before children, without recursion (a hostile reply may nest deeply).
// `visit` returns true to stop.
template <typename Visit> void walkDescendants(const pugi::xml_node &root, Visit visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (visit(node)) {
            return;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (node == root) {
            return;
        }
        node = node.next_sibling();
    }
}

// Length of a well-formed reference starting at `text[0] == '&'`, or 0. Numeric references may
// name any character except NUL, surrogates and values past U+10FFFF: control characters such as
// STX/ETX are accepted because R01 files travel that way.
size_t referenceLength(std::string_view text)
{
    if (text.size() > 2 && text[1] == '#') {
        const bool hex = text[2] == 'x';
        size_t i = hex ? 3 : 2;
        const size_t digitsStart = i;
        char32_t value = 0;
        for (; i < text.size() && text[i] != ';'; ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                return 0;
            }
            value = value * (hex ? 16 : 10) + char32_t(digit);
            if (value > 0x10FFFF) {
                return 0;
            }
        }
        if (i == digitsStart || i == text.size()) {
            return 0;
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
            return 0;
        }
        return i + 1;
    }
    return soap_reply::predefinedReference(text).length;
}

// pugixml reads some malformed documents leniently into values that would be silently wrong:
// an undeclared entity stays as literal text, "&#0;" or a raw NUL cuts a text short, and a
// reference to a surrogate gives bytes that are no UTF-8. A conforming parser rejects all of
// these, and so do we. Comments, CDATA sections and processing instructions are skipped.
// The same pass notes the words "Error" and "Fault", wherever they stand.
class ReplyScan {
public:
    explicit ReplyScan(std::string_view text)
        : _source(text)
    {
    }

    bool referencesWellFormed()
    {
        size_t i = 0;
#ifdef __SSE2__
        // Sixteen positions at a time; only the bytes that may need a look are visited: '&', NUL,
        // "<!", "<?", "Er" and "Fa". A position consumed by an earlier visit is not looked at again.
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i nul = _mm_setzero_si128();
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i bang = _mm_set1_epi8('!');
        const __m128i question = _mm_set1_epi8('?');
        const __m128i bigE = _mm_set1_epi8('E');
        const __m128i smallR = _mm_set1_epi8('r');
        const __m128i bigF = _mm_set1_epi8('F');
        const __m128i smallA = _mm_set1_epi8('a');
        while (i + 17 <= _source.size()) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_source.data() + i));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_source.data() + i + 1));
            const __m128i markup = _mm_and_si128(_mm_cmpeq_epi8(b0, lt),
                                                 _mm_or_si128(_mm_cmpeq_epi8(b1, bang), _mm_cmpeq_epi8(b1, question)));
            const __m128i words = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, bigE), _mm_cmpeq_epi8(b1, smallR)),
                                               _mm_and_si128(_mm_cmpeq_epi8(b0, bigF), _mm_cmpeq_epi8(b1, smallA)));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b0, amp), _mm_cmpeq_epi8(b0, nul)),
                                              _mm_or_si128(markup, words));
            unsigned mask = unsigned(_mm_movemask_epi8(hits));
            const size_t blockEnd = i + 16;
            const size_t base = i;
            while (mask) {
                const size_t at = base + size_t(__builtin_ctz(mask));
                mask &= mask - 1;
                if (at < i) {
                    continue;
                }
                // The escapes of a drawing or a text come thick; the usual ones are taken here.
                if (const size_t length = predefinedLength(at)) {
                    i = at + length;
                    continue;
                }
                i = visit(at);
                if (i == failed) {
                    return false;
                }
            }
            i = std::max(i, blockEnd);
        }
#endif
        while (i < _source.size()) {
            i = visit(i);
            if (i == failed) {
                return false;
            }
        }
        return true;
    }

    const soap_reply::Words &words() const { return _words; }

private:
    static constexpr size_t failed = std::string_view::npos;

    // Length of one of the five predefined references at `i`, or 0.
    size_t predefinedLength(size_t i) const
    {
        return _source[i] == '&' ? soap_reply::predefinedReference(_source.substr(i)).length : 0;
    }

    // Handles the byte at `i`; gives the position after what it consumed, or `failed`.
    size_t visit(size_t i)
    {
        const char c = _source[i];
        if (c == '\0') {
            return failed;
        }
        if (c == '<') {
            size_t end = 0;
            if (skip(i, "<!--", "-->", end) || skip(i, "<![CDATA[", "]]>", end) || skip(i, "<?", "?>", end)) {
                noteWords(_source.substr(i, end - i));
                return end;
            }
            return i + 1;
        }
        if (c == '&') {
            const size_t length = referenceLength(_source.substr(i));
            return length == 0 ? failed : i + length;
        }
        if (c == 'E' && _source.substr(i, 5) == "Error") {
            _words.error = true;
        } else if (c == 'F' && _source.substr(i, 5) == "Fault") {
            _words.fault = true;
        }
        return i + 1;
    }

    bool skip(size_t i, std::string_view open, std::string_view close, size_t &end) const
    {
        if (_source.substr(i, open.size()) != open) {
            return false;
        }
        const size_t found = _source.find(close, i + open.size());
        end = found == std::string_view::npos ? _source.size() : found + close.size();
        return true;
    }

    void noteWords(std::string_view skipped)
    {
        if (skipped.find("Error") != std::string_view::npos) {
            _words.error = true;
        }
        if (skipped.find("Fault") != std::string_view::npos) {
            _words.fault = true;
        }
    }

    std::string_view _source;
    soap_reply::Words _words;
};

// Parses a reply. Whitespace-only text is kept (inner texts include it), line ends are kept as
// sent (a CR LF inside an R01 file must reach the table unchanged), and no DTD is accepted: a
// SOAP message must not carry one, and refusing it leaves no room for entity tricks.
std::unique_ptr<pugi::xml_document> parseXml(std::string_view utf8, soap_reply::Words &words)
{
    // The document takes over a copy of the text and parses it in place.
    const size_t size = utf8.size();
    char *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(std::max<size_t>(size, 1)));
    if (!buffer) {
        throw std::bad_alloc();
    }
    if (size) {
        std::memcpy(buffer, utf8.data(), size);
    }

    ReplyScan scan(std::string_view(buffer, size));
    if (!scan.referencesWellFormed()) {
        pugi::get_memory_deallocation_function()(buffer);
        return nullptr;
    }
    words = scan.words();
    auto document = std::make_unique<pugi::xml_document>();
    constexpr unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute
                               | pugi::parse_ws_pcdata | pugi::parse_doctype;
    // The document owns the buffer from here on, whatever the outcome.
    if (!document->load_buffer_inplace_own(buffer, size, flags, pugi::encoding_utf8)) {
        return nullptr;
    }
    int elements = 0;
    for (const pugi::xml_node &child : document->children()) {
        if (child.type() == pugi::node_doctype) {
            return nullptr;
        }
        if (child.type() == pugi::node_element) {
            ++elements;
        }
    }
    if (elements != 1) {
        return nullptr;
    }
    return document;
}

std::unique_ptr<pugi::xml_document> parseXml(std::string_view utf8)
{
    soap_reply::Words words;
    return parseXml(utf8, words);
}

} // namespace

soap_xml::Document soap_reply::parseDocumentOrNull(std::string_view utf8) { return parseXml(utf8); }

soap_xml::Document soap_xml::_parseDocument(const QString &text)
{
    soap_reply::Words words;
    return soap_reply::parseDocument(viewOf(text.toUtf8()), words);
}

soap_xml::Document soap_reply::parseDocument(std::string_view utf8, Words &words)
{
    soap_xml::Document document = parseXml(utf8, words);
    if (!document) {
        throw SoapMobException(QStringLiteral("Resposta SOAP/XML inválida."));
    }
    return document;
}

std::optional<QString> soap_xml::_soapErrorMessage(const QString &text)
{
    const Document document = parseXml(viewOf(text.toUtf8()));
    if (!document) {
        return std::nullopt;
    }
    return _soapErrorMessage(*document);
}

std::optional<QString> soap_xml::_soapErrorMessage(const pugi::xml_node &document)
{
    // Only the first Error element counts; a blank one is no error, whatever follows it.
    if (const pugi::xml_node error = _firstElementByName(document, "Error")) {
        const QString text = _innerText(error).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    if (const pugi::xml_node fault = _firstElementByName(document, "Fault")) {
        const pugi::xml_node faultString = _firstElementByName(fault, "faultstring");
        const QString text = _innerText(faultString ? faultString : fault).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

void soap_xml::_throwIfSoapError(const pugi::xml_node &document)
{
    if (const std::optional<QString> message = _soapErrorMessage(document)) {
        throw SoapMobException(*message);
    }
}

pugi::xml_node soap_xml::_optionalMessage(const pugi::xml_node &document)
{
    if (const pugi::xml_node fault = _firstElementByName(document, "Fault")) {
        throw SoapMobException(QStringLiteral("SOAP Fault: ") + _innerText(fault).trimmed());
    }
    const pugi::xml_node result = _firstElementByName(document, "MobResult");
    if (!result) {
        return {};
    }
    if (const pugi::xml_node message = _firstChildElementByName(result, "Message")) {
        return message;
    }
    return _firstElementByName(result, "Message");
}

pugi::xml_node soap_xml::_message(const pugi::xml_node &document)
{
    if (const pugi::xml_node message = _optionalMessage(document)) {
        return message;
    }
    if (!_firstElementByName(document, "MobResult")) {
        throw SoapMobException(QStringLiteral("Resposta sem MobResult."));
    }
    throw SoapMobException(QStringLiteral("Resposta sem Message."));
}

// --- Element finding ----------------------------------------------------------------------

QList<pugi::xml_node> soap_xml::_elementsByName(const pugi::xml_node &node, std::string_view name)
{
    QList<pugi::xml_node> found;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (isElementNamed(candidate, name)) {
            found.append(candidate);
        }
        return false;
    });
    return found;
}

QList<pugi::xml_node> soap_xml::_childElementsByName(const pugi::xml_node &element, std::string_view name)
{
    QList<pugi::xml_node> found;
    for (const pugi::xml_node &child : element.children()) {
        if (isElementNamed(child, name)) {
            found.append(child);
        }
    }
    return found;
}

pugi::xml_node soap_xml::_firstElementByName(const pugi::xml_node &node, std::string_view name)
{
    pugi::xml_node found;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (!isElementNamed(candidate, name)) {
            return false;
        }
        found = candidate;
        return true;
    });
    return found;
}

pugi::xml_node soap_xml::_firstChildElementByName(const pugi::xml_node &element, std::string_view name)
{
    for (const pugi::xml_node &child : element.children()) {
        if (isElementNamed(child, name)) {
            return child;
        }
    }
    return {};
}

QString soap_xml::_text(const pugi::xml_node &element, std::string_view name)
{
    const pugi::xml_node child = _firstChildElementByName(element, name);
    return child ? _innerText(child).trimmed() : QString();
}

QString soap_xml::_innerText(const pugi::xml_node &node)
{
    std::string text;
    walkDescendants(node, [&](const pugi::xml_node &candidate) {
        if (candidate.type() == pugi::node_pcdata || candidate.type() == pugi::node_cdata) {
            text += candidate.value();
        }
        return false;
    });
    return QString::fromStdString(text);
}

QString soap_xml::_firstTextByNames(const pugi::xml_node &element, std::initializer_list<std::string_view> names)
{
    // A blank element under an earlier name does not stop the search.
    for (const std::string_view name : names) {
        const pugi::xml_node found = _firstElementByName(element, name);
        const QString text = found ? _innerText(found).trimmed() : QString();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

QString soap_xml::_responsePreview(const QString &text)
{
    constexpr qsizetype limit = 300;
    const QString line = text.simplified();
    // Counted in characters, so a cut never splits a surrogate pair.
    qsizetype index = 0;
    for (qsizetype count = 0; index < line.size(); ++count) {
        if (count == limit) {
            return line.left(index) + QStringLiteral("...");
        }
        const bool pair =
            line.at(index).isHighSurrogate() && index + 1 < line.size() && line.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return line;
}
