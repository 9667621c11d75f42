// Colors are stored by their Qt::GlobalColor name when they have one, else as the decimal ARGB
// number; cursors by their Qt::CursorShape name, else as the decimal shape number.
#include "settings/GuiValueTypes.h"

#include <QColor>
#include <QCursor>
#include <QMetaEnum>
#include <limits>
#include <optional>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "settings/PropertyText.h"

namespace settings {

namespace {

// The value of one of the enumeration's identifiers, when the text is one.
std::optional<int> Identifier(const QMetaEnum& names, const std::string& text) {
  bool ok = false;
  int value = names.keyToValue(text.c_str(), &ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

std::string ColorText(const QVariant& v) {
  QColor c = v.value<QColor>();
  if (!c.isValid()) return {};
  QMetaEnum names = QMetaEnum::fromType<Qt::GlobalColor>();
  for (int i = 0; i < names.keyCount(); ++i) {
    auto global = static_cast<Qt::GlobalColor>(names.value(i));
    // color0 and color1 are the two colors of bitmaps, not names of screen colors.
    if (global == Qt::color0 || global == Qt::color1) continue;
    if (QColor(global).rgba() == c.rgba()) return names.key(i);
  }
  return core::IntToStr(c.rgba());
}

QVariant ColorValue(const std::string& text) {
  if (auto global = Identifier(QMetaEnum::fromType<Qt::GlobalColor>(), text))
    return QColor(static_cast<Qt::GlobalColor>(*global));
  int64_t argb = core::StrToInt64(text);
  if (argb < 0 || argb > std::numeric_limits<uint32_t>::max())
    throw core::EConvertError(core::Format("'%s' is not a valid integer value", {text}));
  return QColor::fromRgba(static_cast<QRgb>(argb));
}

std::string CursorText(const QVariant& v) {
  Qt::CursorShape shape = v.value<QCursor>().shape();
  if (shape <= Qt::LastCursor) {
    if (const char* key = QMetaEnum::fromType<Qt::CursorShape>().valueToKey(shape)) return key;
  }
  return core::IntToStr(shape);
}

QVariant CursorValue(const std::string& text) {
  std::optional<int> shape = Identifier(QMetaEnum::fromType<Qt::CursorShape>(), text);
  if (!shape) shape = core::StrToInt(text);
  // Bitmap cursors cannot be made again from their number; they stay as they are.
  if (*shape < 0 || *shape > Qt::LastCursor) return {};
  return QVariant::fromValue(QCursor(static_cast<Qt::CursorShape>(*shape)));
}

}  // namespace

void RegisterGuiValueTypes() {
  RegisterValueType(QMetaType::QColor, {ColorText, ColorValue});
  RegisterValueType(QMetaType::QCursor, {CursorText, CursorValue});
}

}  // namespace settings
