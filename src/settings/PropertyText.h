// The text form of a Qt property's value, by the property's kind, and applying a text back.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <functional>
#include <string>

namespace settings {

// How the values of one type that is not plain Qt Core (colors, cursors) turn into text.
struct TcsValueType {
  // The stored text; empty means "never written".
  std::function<std::string(const QVariant&)> ToText;
  // The value for a text; raises core::EConvertError for a text it cannot read, and returns an
  // invalid QVariant to leave the property as it is.
  std::function<QVariant(const std::string&)> FromText;
};

// Registers the text form of the values of a meta type (QMetaType::QColor, QMetaType::QCursor).
void RegisterValueType(int metaTypeId, TcsValueType type);

// The text of the property's current value (8-bit text); empty for the kinds that are never
// stored: floating point, sets, object references, 64-bit integers, variants and the rest.
std::string PropertyText(const QObject* object, const QMetaProperty& property);

// Applies a stored text to the property. An empty text changes nothing. A text that is not a
// number where one is needed raises core::EConvertError; a Boolean other than exactly "TRUE" or
// "FALSE" is ignored.
void ApplyPropertyText(QObject* object, const QMetaProperty& property, const std::string& text);

// Converts between the 8-bit text of files and Qt's strings.
QString FromCp1252(const std::string& text);
std::string ToCp1252(const QString& text);

}  // namespace settings
