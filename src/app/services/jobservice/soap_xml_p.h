#pragma once
// Internal to the job-service client: replies read as document trees, for the client's sources
// and their tests. Element names compare as exact, case-sensitive local names; prefixes and
// namespaces are ignored.

#include "services/jobservice/soap_exceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <pugixml.hpp>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace soap_xml {

using Document = std::unique_ptr<pugi::xml_document>;

// The element's name without its prefix.
inline std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// --- Reply reading ---------------------------------------------------------------------
// The reply as a document tree, or SoapMobException "Resposta SOAP/XML inválida.".
Document _parseDocument(const QString &text);
std::optional<QString> _soapErrorMessage(const QString &text);
std::optional<QString> _soapErrorMessage(const pugi::xml_node &document);
void _throwIfSoapError(const pugi::xml_node &document);
// The Message element of a Mob reply; raises when it is missing.
pugi::xml_node _message(const pugi::xml_node &document);
// The same, or a null node when the reply carries none.
pugi::xml_node _optionalMessage(const pugi::xml_node &document);

// --- Element finding: exact, case-sensitive local names; prefixes and namespaces ignored ---
// All elements below the node at any depth, in document order; the node itself excluded.
QList<pugi::xml_node> _elementsByName(const pugi::xml_node &node, std::string_view name);
QList<pugi::xml_node> _childElementsByName(const pugi::xml_node &element, std::string_view name);
// Null node when there is none.
pugi::xml_node _firstElementByName(const pugi::xml_node &node, std::string_view name);
pugi::xml_node _firstChildElementByName(const pugi::xml_node &element, std::string_view name);
// Trimmed inner text of the first direct child element with that name; empty when none.
QString _text(const pugi::xml_node &element, std::string_view name);
// All text and CDATA below the node, at any depth, in document order (untrimmed).
QString _innerText(const pugi::xml_node &node);
// The first non-empty trimmed inner text among the first elements (any depth) of each name,
// tried in order; empty when none gives one.
QString _firstTextByNames(const pugi::xml_node &element, std::initializer_list<std::string_view> names);

// One-line excerpt of a reply for messages: white space collapsed, at most 300 characters.
QString _responsePreview(const QString &text);

// Values of a row's child element; missing or unreadable gives nothing (false for _bool).
std::optional<qint64> _int(const pugi::xml_node &row, std::string_view name);
std::optional<double> _double(const pugi::xml_node &row, std::string_view name);
bool _bool(const pugi::xml_node &row, std::string_view name);
std::optional<QDateTime> _date(const pugi::xml_node &row, std::string_view name);
std::optional<QString> _nullableText(const pugi::xml_node &row, std::string_view name);

} // namespace soap_xml
