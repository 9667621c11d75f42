// Tests of the value texts over Qt's property reflection, one property of each kind.
#include <gtest/gtest.h>

#include <QColor>
#include <QCursor>
#include <QObject>

#include "core/Exceptions.h"
#include "settings/GuiValueTypes.h"
#include "settings/PropertyText.h"
#include "support/QtApp.h"

namespace {

// One property of each kind the tests cover. MEMBER properties read and write these fields
// directly through the meta-object, and Q_OBJECT in a .cpp file is why the generated
// "PropertyTextTest.moc" is included at the end.
class TKinds : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count MEMBER count)
  Q_PROPERTY(uint Size MEMBER size)
  Q_PROPERTY(short Small MEMBER small)
  Q_PROPERTY(QChar Letter MEMBER letter)
  Q_PROPERTY(bool Flag MEMBER flag)
  Q_PROPERTY(TMode Mode MEMBER mode)
  Q_PROPERTY(QString Caption MEMBER caption)
  Q_PROPERTY(QColor Color MEMBER color)
  Q_PROPERTY(QCursor Pointer MEMBER pointer)
  Q_PROPERTY(double Ratio MEMBER ratio)
  Q_PROPERTY(qint64 Big MEMBER big)
  Q_PROPERTY(Qt::Alignment Align MEMBER align)
  Q_PROPERTY(QObject* Link MEMBER link)
  Q_PROPERTY(QVariant Any MEMBER any)

 public:
  enum TMode { mdFirst, mdSecond, mdThird };
  Q_ENUM(TMode)

  int count = -42;
  // Above the largest int (4000000000 > 2147483647), so the stored text "4000000000" shows that
  // the unsigned value is printed as unsigned.
  uint size = 4000000000u;
  short small = 7;
  QChar letter = QChar(0xE5);  // å
  bool flag = true;
  TMode mode = mdThird;
  QString caption = QString::fromUtf8("Förfallodagar");
  QColor color = Qt::darkGray;
  QCursor pointer = QCursor(Qt::WaitCursor);
  double ratio = 0.5;
  qint64 big = 1;
  Qt::Alignment align = Qt::AlignLeft;
  // A pointer property; the third test expects it to have no text at all.
  QObject* link = this;
  QVariant any = 1;
};

// Name lookup is exact; for an unknown name indexOfProperty gives -1 and the returned
// QMetaProperty is invalid.
QMetaProperty Property(const QObject& o, const char* name) {
  return o.metaObject()->property(o.metaObject()->indexOfProperty(name));
}

class PropertyTextTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the application object first, then the GUI value type registration
  // that the QColor and QCursor properties are read and written through.
  static void SetUpTestSuite() {
    testsupport::QtApp();
    settings::RegisterGuiValueTypes();
  }
};

struct KindCase {
  const char* property;
  std::string stored;  // text of the initial value
  std::string other;   // a text to apply
  QVariant applied;    // the value it gives (invalid: not compared)
  std::string after;   // the text of that value
};

// Each row reads the initial text, applies another text, then checks the stored value and the new
// text: "  17" gives 17 despite the spaces, only the first character of the Letter text is kept,
// mdThird reads as its index "2", and "4278190335" (0xFF0000FF, opaque blue) is written back by
// its name "blue".
TEST_F(PropertyTextTest, EachKindHasItsTextAndReadsItBack) {
  const KindCase cases[] = {
      {"Count", "-42", "  17", 17, "17"},
      {"Size", "4000000000", "5", 5u, "5"},
      {"Small", "7", "-3", -3, "-3"},
      {"Letter", "\xE5", "\xF6xyz", QChar(0xF6), "\xF6"},
      {"Flag", "TRUE", "FALSE", false, "FALSE"},
      {"Mode", "2", "1", QVariant::fromValue(TKinds::mdSecond), "1"},
      {"Caption", "F\xF6rfallodagar", " a b ", QString(" a b "), " a b "},
      {"Color", "darkGray", "4278190335", QColor(0, 0, 255), "blue"},
      {"Pointer", "WaitCursor", "IBeamCursor", QVariant(), "IBeamCursor"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.property);
    // A fresh object per row, so a value applied in one row cannot change the stored text expected
    // by the next.
    TKinds o;
    QMetaProperty p = Property(o, c.property);
    EXPECT_EQ(settings::PropertyText(&o, p), c.stored);
    settings::ApplyPropertyText(&o, p, c.other);
    // Only the Pointer row leaves `applied` invalid, so for it just the text after applying is
    // compared.
    if (c.applied.isValid()) {
      EXPECT_EQ(p.read(&o), c.applied);
    }
    EXPECT_EQ(settings::PropertyText(&o, p), c.after);
  }
}

// A colour with no name is written as its ARGB number in decimal, and a cursor text may also be
// the Qt::CursorShape number: "2" is Qt::CrossCursor.
TEST_F(PropertyTextTest, ColorsWithoutANameAndCursorsByNumber) {
  TKinds o;
  QMetaProperty color = Property(o, "Color");
  o.color = QColor(1, 2, 3);
  EXPECT_EQ(settings::PropertyText(&o, color), "4278256131");  // 0xFF010203
  settings::ApplyPropertyText(&o, color, "red");
  EXPECT_EQ(o.color, QColor(Qt::red));
  QMetaProperty pointer = Property(o, "Pointer");
  settings::ApplyPropertyText(&o, pointer, "2");
  EXPECT_EQ(o.pointer.shape(), Qt::CrossCursor);
}

// double, qint64, flags, object pointer and QVariant properties have no text: reading gives "" and
// applying "1" leaves the value unchanged.
TEST_F(PropertyTextTest, KindsWithoutATextAreNeitherWrittenNorApplied) {
  TKinds o;
  for (const char* name : {"Ratio", "Big", "Align", "Link", "Any"}) {
    SCOPED_TRACE(name);
    QMetaProperty p = Property(o, name);
    QVariant before = p.read(&o);
    EXPECT_EQ(settings::PropertyText(&o, p), "");
    settings::ApplyPropertyText(&o, p, "1");
    EXPECT_EQ(p.read(&o), before);
  }
}

// Unparsable or out-of-range texts throw EConvertError with the same integer message for every
// kind listed: 99999999999 exceeds int, 40000 exceeds short's 32767, and -1 cannot be a uint.
TEST_F(PropertyTextTest, TextsThatDoNotFitAreRefusedOrIgnored) {
  TKinds o;
  for (auto [name, text] :
       std::initializer_list<std::pair<const char*, const char*>>{{"Count", "abc"},
                                                                  {"Count", "99999999999"},
                                                                  {"Small", "40000"},
                                                                  {"Mode", "x"},
                                                                  {"Color", "notacolor"},
                                                                  {"Size", "-1"}}) {
    SCOPED_TRACE(std::string(name) + "=" + text);
    try {
      settings::ApplyPropertyText(&o, Property(o, name), text);
      ADD_FAILURE() << "no conversion error";
    } catch (const core::EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
    }
  }
  // Booleans take exactly "TRUE" or "FALSE"; anything else, and the empty text, changes nothing.
  for (const char* text : {"true", "False", "1", ""}) {
    // Reset on each pass so that a text which did change the flag would show up as false.
    o.flag = true;
    settings::ApplyPropertyText(&o, Property(o, "Flag"), text);
    EXPECT_TRUE(o.flag) << text;
  }
  // An empty text leaves a string property as it was instead of emptying it.
  settings::ApplyPropertyText(&o, Property(o, "Caption"), "");
  EXPECT_EQ(o.caption, QString::fromUtf8("Förfallodagar"));
}

}  // namespace

#include "PropertyTextTest.moc"
