// Save and restore through the window: the exact bytes of "Attestbud.ini" and "mail.txt", the
// template and settings read back at start, the protected password, a failing save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <iterator>

#include "app/Form2.h"
#include "mail/SMTPRelay.h"
#include "support/BesideCopy.h"
#include "support/ModalDialogs.h"
#include "support/QtApp.h"

using attestbud::TForm2;

namespace {

// The whole file is read in binary mode so that CR LF pairs and single-byte characters compare
// byte for byte; a file that cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps each "\r\n" as written, and the stream replaces any earlier content of the
// file.
void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// These are the bytes expected in mail.txt after a save from the defaults: CR LF after every line,
// single-byte characters as escapes, and one line that ends in a space before its CR LF, which the
// save must keep.
const std::string kDefaultTemplate =
    "Du har totalt &totalt fakturor i din inkorg att attestera eller kontera i f\xF6retag "
    "&ftg.\r\n"
    "\r\n"
    "Av dessa f\xF6rfaller &akuta externa fakturor till betalning inom 5 dagar.\r\n"
    "\r\n"
    "&interna av fakturorna \xE4r internfakturor.\r\n"
    "\r\n"
    "F\xF6r att minimera risken f\xF6r dr\xF6jsm\xE5lsr\xE4ntor ber vi dej att behandla "
    "fakturorna \r\n"
    "s\xE5 snart som m\xF6jligt!\r\n"
    "\r\n"
    "Med v\xE4nliga h\xE4lsningar\r\n"
    "\r\n"
    "Ekonomikontoret\r\n"
    "\r\n"
    "(Obs! Detta \xE4r ett maskinellt genererat meddelande och g\xE5r ej att svara p\xE5.)\r\n";

class Form2SaveTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is built, and dir_ is the folder where the
  // window reads and writes both of its files.
  void SetUp() override {
    testsupport::QtApp();
    dir_ = testsupport::ExecutableFolder();
  }
  // The settings file and the template sit side by side in that folder.
  std::filesystem::path Ini() const { return dir_ / "Attestbud.ini"; }
  std::filesystem::path Template() const { return dir_ / "mail.txt"; }
  std::filesystem::path dir_;
};

TEST_F(Form2SaveTest, SaveFromDefaults) {
  RUN_BESIDE_COPY();
  // dialogs records every dialog the window shows, so that later checks can count them and read
  // them.
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  form.Save->click();
  // With untouched fields, five sections are written in this order, with a blank line between
  // sections and none after the last; From is absent because its field starts empty and an empty
  // field is not written.
  EXPECT_EQ(Read(Ini()),
            "[Form2\\Brovaktare]\r\nText=localhost\r\n\r\n"
            "[Form2\\Database]\r\nText=QS36F\r\n\r\n"
            "[Form2\\Dagar]\r\nText=5\r\n\r\n"
            "[Form2\\Subject]\r\nText=Du har leverant\xF6rsfakturor att attestera/kontera\r\n\r\n"
            "[Form2\\Logga]\r\nChecked=FALSE\r\n");
  EXPECT_EQ(Read(Template()), kDefaultTemplate);
}

TEST_F(Form2SaveTest, SaveAfterEditsAndRestoreAtTheNextStart) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  // A hand-made file: the resolver setting beside the saver's sections, keys in other case.
  Write(Ini(), "[Attestbud]\r\nResolver=127.0.0.1:5353\r\n\r\n[form2\\dagar]\r\ntext=7\r\n");
  {
    TForm2 form;
    // The hand-made section and key are in lower case and still fill the field, so the lookup
    // ignores case.
    EXPECT_EQ(form.Dagar->text(), "7");
    form.Brovaktare->setText("gw.example.test");
    form.Subject->setText(QString::fromUtf8("Fakturor att attestera – nu"));  // – is 0x96
    form.From->setText("ekonomi@example.test");
    form.Logga->setChecked(true);
    form.Database->clear();  // an emptied setting keeps its stored value
    form.SetMsgLines({"Hej &totalt", "", "Sista raden "});
    form.Save->click();
  }
  // Sections already in the file keep their spelling and their place at the top, and new ones are
  // added after them; Database is missing because an emptied field writes nothing and the file
  // held no value for it.
  EXPECT_EQ(Read(Ini()),
            "[Attestbud]\r\nResolver=127.0.0.1:5353\r\n\r\n"
            "[form2\\dagar]\r\ntext=7\r\n\r\n"
            "[Form2\\Brovaktare]\r\nText=gw.example.test\r\n\r\n"
            "[Form2\\Subject]\r\nText=Fakturor att attestera \x96 nu\r\n\r\n"
            "[Form2\\From]\r\nText=ekonomi@example.test\r\n\r\n"
            "[Form2\\Logga]\r\nChecked=TRUE\r\n");
  // Each template line, the empty one included, gets a CR LF, and the trailing space survives.
  EXPECT_EQ(Read(Template()), "Hej &totalt\r\n\r\nSista raden \r\n");

  // A Database section is added by hand to show that a stored value is read back at the next start
  // even though the last save wrote none.
  Write(Ini(), Read(Ini()) + "\r\n[Form2\\Database]\r\nText=QS37F\r\n");
  TForm2 again;
  EXPECT_EQ(again.Brovaktare->text(), "gw.example.test");
  EXPECT_EQ(again.Database->text(), "QS37F");
  EXPECT_EQ(again.Subject->text(), QString::fromUtf8("Fakturor att attestera – nu"));
  EXPECT_EQ(again.From->text(), "ekonomi@example.test");
  EXPECT_TRUE(again.Logga->isChecked());
  // The restored text joins the lines with "\n" and has no line break after the last line.
  EXPECT_EQ(again.Msg->toPlainText(), "Hej &totalt\n\nSista raden ");
  // The resolver key in the [Attestbud] section reaches the relay's DNS server setting.
  EXPECT_EQ(again.SMTPRelay->DNSServer, "127.0.0.1:5353");
}

TEST_F(Form2SaveTest, SaveStopsWhenTheTemplateCannotBeWritten) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  size_t before = dialogs.Seen().size();
  std::filesystem::create_directory(Template());  // a folder where the file should be
  form.Save->click();
  // The template is written before the settings, and its failure stops the save, so no settings
  // file is ever created.
  EXPECT_FALSE(std::filesystem::exists(Ini()));
  // Exactly one new dialog appears, a message box that names the template file.
  ASSERT_EQ(dialogs.Seen().size(), before + 1);
  EXPECT_EQ(dialogs.Seen().back().Kind, "message");
  EXPECT_EQ(dialogs.Seen().back().Title, "Attestbud");
  EXPECT_NE(dialogs.Seen().back().Text.find("mail.txt"), std::string::npos);
}

TEST_F(Form2SaveTest, PasswordIsReadPlainAndWrittenProtected) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  // A password stored in plain text is still accepted when the window starts.
  Write(Ini(), "[Form2\\pwd]\r\nText=hemligt\r\n[Form2\\usr]\r\nText=ekonomi\r\n");
  {
    TForm2 form;
    EXPECT_EQ(form.pwd->text(), "hemligt");
    EXPECT_EQ(form.usr->text(), "ekonomi");
    form.Save->click();
  }
  std::string saved = Read(Ini());
  // The save writes the password only in protected form, marked by the "{secretbox}" prefix.
  EXPECT_EQ(saved.find("hemligt"), std::string::npos);
  EXPECT_NE(saved.find("[Form2\\pwd]\r\nText={secretbox}"), std::string::npos);
  TForm2 again;
  // The protected value opens again to the same password at the next start.
  EXPECT_EQ(again.pwd->text(), "hemligt");
}

TEST_F(Form2SaveTest, DamagedPasswordIsReportedOnceAndNotUsed) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  Write(Ini(),
        "[Form2\\pwd]\r\nText={secretbox}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
  TForm2 form;
  // A protected value that cannot be opened leaves the field empty instead of filling it with
  // something unusable.
  EXPECT_EQ(form.pwd->text(), "");
  int reports = 0;
  // Reports are counted by a fixed word of their message, and exactly one must appear.
  for (const auto& shown : dialogs.Seen())
    if (shown.Text.find("l\xC3\xB6senordet") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
}

}  // namespace
