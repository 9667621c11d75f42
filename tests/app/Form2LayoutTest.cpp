// The settings window as a person sees it: every control's kind, caption, place, size and first
// value, the non-visual components and their settings, focus, default button, a screenshot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "app/Form2.h"
#include "dataset/csTables.h"
#include "gateway/csDatabase.h"
#include "mail/SMTPClient.h"
#include "settings/csPropertySaver.h"
#include "support/BesideCopy.h"
#include "support/ModalDialogs.h"
#include "support/NotificationQuery.h"
#include "support/QtApp.h"

using attestbud::TForm2;

namespace {

// The fourteen lines of the built-in message template, blank lines included. Words starting with
// '&' are filled in when a message is sent; the Test button test sees &totalt become 5.
const char* const kTemplate[14] = {
    "Du har totalt &totalt fakturor i din inkorg att attestera eller kontera i företag &ftg.",
    "",
    "Av dessa förfaller &akuta externa fakturor till betalning inom 5 dagar.",
    "",
    "&interna av fakturorna är internfakturor.",
    "",
    "För att minimera risken för dröjsmålsräntor ber vi dej att behandla fakturorna ",
    "så snart som möjligt!",
    "",
    "Med vänliga hälsningar",
    "",
    "Ekonomikontoret",
    "",
    "(Obs! Detta är ett maskinellt genererat meddelande och går ej att svara på.)"};

// The notification query, each line ended by CR LF.
const std::string kNotificationSQL = testsupport::NotificationQueryList().Text();

// One row per control that the form must have, checked one by one.
struct Control {
  const char* name;
  const char* kind;     // Qt class; a labelled edit is a QLineEdit with its label above
  const char* caption;  // the label's or the control's own text
  QRect geometry;
  const char* value;  // the first text (edits), or "checked"/"unchecked"
};

// Geometry is x, y, width and height in pixels within the form. The usr and pwd fields have no
// caption and are hidden. A null value means there is no first text to compare.
const Control kControls[] = {
    {"Brovaktare", "QLineEdit", "Brovaktare:", {40, 40, 121, 21}, "localhost"},
    {"Database", "QLineEdit", "Databasalias:", {184, 40, 121, 21}, "QS36F"},
    {"Dagar", "QLineEdit", "Förfallodagar", {472, 40, 65, 21}, "5"},
    {"Subject",
     "QLineEdit",
     "Meddelanderubrik:",
     {40, 80, 497, 21},
     "Du har leverantörsfakturor att attestera/kontera"},
    {"Label1", "QLabel", "Mall för meddelande:", {40, 107, 100, 13}, nullptr},
    {"Msg", "QPlainTextEdit", nullptr, {40, 126, 497, 273}, nullptr},
    {"ServerName", "QLineEdit", "Utgående SMTP-server:", {40, 424, 217, 21}, ""},
    {"From", "QLineEdit", "Avsändarens e-postadress", {280, 424, 257, 21}, ""},
    {"Logga", "QCheckBox", "Logga alla utgående mail", {40, 449, 153, 17}, "unchecked"},
    {"Save", "QPushButton", "Spara inställningar", {144, 472, 113, 25}, nullptr},
    {"Test", "QPushButton", "Skicka testmeddelande", {280, 472, 145, 25}, nullptr},
    {"usr", "QLineEdit", nullptr, {137, 6, 121, 21}, ""},
    {"pwd", "QLineEdit", nullptr, {269, 7, 121, 21}, ""},
};

// The label whose buddy is the control.
QLabel* LabelOf(QWidget* form, QWidget* control) {
  // findChildren searches all descendants; the first label whose buddy is the control is returned,
  // or null if there is none.
  for (QLabel* label : form->findChildren<QLabel*>())
    if (label->buddy() == control) return label;
  return nullptr;
}

class Form2LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::QtApp(); }
};

TEST_F(Form2LayoutTest, EveryControlAsTheFormLaysItOut) {
  RUN_BESIDE_COPY();
  // Records every dialog the form shows, so the last check can allow for a message shown at
  // start-up.
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  form.show();
  EXPECT_EQ(form.windowTitle(), "Attestbud");
  EXPECT_EQ(form.size(), QSize(570, 529));
  EXPECT_EQ(form.pos(), QPoint(0, 0));
  EXPECT_EQ(form.font().family(), "Tahoma");
  EXPECT_EQ(form.font().pointSize(), 8);

  for (const Control& c : kControls) {
    SCOPED_TRACE(c.name);
    auto* w = form.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &form);
    EXPECT_STREQ(w->metaObject()->className(), c.kind);
    // Label1 is sized to its caption, so its width can vary with the font; only its position,
    // height and minimum width are fixed.
    if (std::string(c.name) == "Label1") {
      // A label as wide as its caption: 100 pixels in Tahoma, more where the font is wider.
      EXPECT_EQ(w->pos(), c.geometry.topLeft());
      EXPECT_EQ(w->height(), c.geometry.height());
      EXPECT_GE(w->width(), c.geometry.width());
      // The rendered caption must fit inside the label's width.
      EXPECT_LE(w->fontMetrics().horizontalAdvance(QString::fromUtf8(c.caption)), w->width());
    } else {
      EXPECT_EQ(w->geometry(), c.geometry);
    }
    // usr and pwd exist but stay hidden. isVisible is meaningful here only because the form was
    // shown.
    bool hidden = std::string(c.name) == "usr" || std::string(c.name) == "pwd";
    EXPECT_EQ(w->isVisible(), !hidden);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(edit->text(), QString::fromUtf8(c.value));
      QLabel* label = LabelOf(&form, edit);
      if (c.caption) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
        // The label starts at the same x as its field.
        EXPECT_EQ(label->x(), edit->x());  // above the field, 3 pixels apart
        // bottom() is y + height - 1, so bottom() + 1 is the first row below the label. For a
        // field at y 40, the label's last row must be 36, leaving rows 37 to 39 empty.
        EXPECT_EQ(label->geometry().bottom() + 1 + 3, edit->y());
        EXPECT_TRUE(label->isVisible());
      } else {
        // Fields without a caption must have no buddy label at all.
        EXPECT_EQ(label, nullptr);
      }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(c.caption));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
      if (auto* box = qobject_cast<QCheckBox*>(w)) {
        EXPECT_EQ(box->isChecked(), std::string(c.value) == "checked");
      }
    }
  }
  // Label1 is the caption of the template editor, joined to it as its buddy.
  EXPECT_EQ(form.Label1->buddy(), form.Msg);

  QStringList lines;
  for (const char* line : kTemplate) lines << QString::fromUtf8(line);
  // QPlainTextEdit separates lines with '\n'; MsgLines counts all 14 lines, blank ones included.
  EXPECT_EQ(form.Msg->toPlainText(), lines.join('\n'));
  EXPECT_EQ(form.MsgLines().Count(), 14);
  EXPECT_EQ(form.Msg->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.Msg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.Msg->lineWrapMode(), QPlainTextEdit::NoWrap);

  // ServerName has the focus on first show, not the first field in the list.
  EXPECT_EQ(form.focusWidget(), form.ServerName);
  EXPECT_TRUE(form.Save->isDefault());
  EXPECT_FALSE(form.Test->isDefault());
  // Start-up may show one message, for example when a user name is stored but no SMTP host;
  // anything else fails the test.
  EXPECT_TRUE(dialogs.Seen().empty() || dialogs.Seen().front().Kind == "message");
}

TEST_F(Form2LayoutTest, ComponentsWithTheirSettings) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  // The form is not shown: these are the settings right after construction.
  TForm2 form;
  using S = settings::TcsPropertySaver;
  const S& saver = *form.csPropertySaver1;
  EXPECT_EQ(saver.objectName(), "csPropertySaver1");
  EXPECT_EQ(saver.AppCompany(), "Kvarnby");
  EXPECT_EQ(saver.AppFamily(), "Kvarnby Ekonomi");
  EXPECT_EQ(saver.AppName(), "Attestbud");
  EXPECT_EQ(saver.AutoLoad(), S::alOnCreate);
  EXPECT_EQ(saver.AutoStore(), S::asNone);
  EXPECT_EQ(saver.Storage(), S::stIniFile);
  EXPECT_TRUE(saver.AutoExec());
  EXPECT_TRUE(saver.ExecTwice());
  EXPECT_EQ(saver.RootKey(), S::THKEY_CURRENT_USER);
  EXPECT_FALSE(saver.UseWinPath());
  // The items are sorted without regard to case, so "Dagar" comes before "Database" and "pwd"
  // before "ServerName".
  EXPECT_EQ(saver.Items(),
            (std::vector<std::string>{"Brovaktare.Text", "Dagar.Text", "Database.Text", "From.Text",
                                      "Logga.Checked", "pwd.Text", "ServerName.Text",
                                      "Subject.Text", "usr.Text"}));
  // INI storage without UseWinPath puts the file in the executable's folder, named after AppName.
  EXPECT_EQ(saver.IniFileName(), testsupport::ExecutableFolder() / "Attestbud.ini");
  // The saver must be the last child object of the form.
  EXPECT_EQ(form.children().last(), form.csPropertySaver1);

  EXPECT_EQ(form.csDatabase1->Name(), "csDatabase1");
  EXPECT_EQ(form.csDatabase1->DataBaseName(), "csDatabase1");
  EXPECT_FALSE(form.csDatabase1->LoginPrompt());
  EXPECT_FALSE(form.csDatabase1->Connected());
  // The design's qs36f and host, replaced at load by the settings' values.
  EXPECT_EQ(form.csDatabase1->Params(), (core::TStringList{"DBQ=QS36F", "Server=localhost"}));

  const dataset::TcsQuery& query = *form.csQuery1;
  EXPECT_EQ(query.Name(), "csQuery1");
  EXPECT_EQ(query.DataBaseName(), "csDatabase1");
  EXPECT_EQ(query.ExecuteOptions(), dataset::TcsExecuteOptions{dataset::eoCacheAll});
  EXPECT_EQ(query.SQL().Text(), kNotificationSQL);
  struct Param {
    const char* name;
    core::TFieldType type;
    const char* value;
  };
  // The parameters are checked by position, so their order and the three repeats of RFTG all
  // count.
  const Param params[] = {{"RFTG", core::ftSmallint, "002"},
                          {"RFTG", core::ftSmallint, "002"},
                          {"RFFDAG", core::ftLargeint, "20080916"},
                          {"RFTG", core::ftSmallint, "002"},
                          {"MSLUT", core::ftLargeint, "20080911"}};
  db::TParams& actual = form.csQuery1->Params();
  ASSERT_EQ(actual.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].Name(), params[i].name);
    EXPECT_EQ(actual[i].DataType(), params[i].type);
    EXPECT_EQ(actual[i].AsString(), params[i].value);
  }

  EXPECT_EQ(form.Timer->objectName(), "Timer");
  // The timer runs every 2000 ms from construction on, before the form is ever shown.
  EXPECT_EQ(form.Timer->interval(), 2000);
  EXPECT_TRUE(form.Timer->isActive());
  EXPECT_EQ(form.SMTP->Name(), "SMTP");
  // The standard SMTP port; the load tests point the client elsewhere through the SmtpPort
  // setting.
  EXPECT_EQ(form.SMTP->Port, 25);
}

TEST_F(Form2LayoutTest, EnterPressesTheDefaultButtonUnlessTheControlTakesIt) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  form.show();
  int saves = 0, tests = 0;
  QObject::connect(form.Save, &QPushButton::clicked, [&] { ++saves; });
  QObject::connect(form.Test, &QPushButton::clicked, [&] { ++tests; });
  // Sends the key straight to the widget, without moving the focus there.
  auto enter = [](QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  };
  enter(form.Brovaktare);
  // Enter in a line edit and in a check box both click the default button, Save.
  enter(form.Logga);
  EXPECT_EQ(saves, 2);
  // The plain text editor consumes Enter itself, so Save is not clicked.
  enter(form.Msg);  // a new line in the template
  EXPECT_EQ(saves, 2);
  // A button that receives Enter clicks itself rather than the default button.
  enter(form.Test);  // the focused button itself
  EXPECT_EQ(tests, 1);
  EXPECT_EQ(saves, 2);
}

TEST_F(Form2LayoutTest, Screenshot) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  form.show();
  // Lets pending layout and paint events run before the form is grabbed.
  QApplication::processEvents();
  std::filesystem::path dir = std::filesystem::path(ATTESTBUD_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  // Renders the form at its own size; the file is saved in a screenshots folder of the build tree.
  QPixmap shot = form.grab();
  EXPECT_EQ(shot.size(), QSize(570, 529));
  EXPECT_TRUE(shot.save(QString::fromStdString((dir / "form2.png").string())));
}

}  // namespace
