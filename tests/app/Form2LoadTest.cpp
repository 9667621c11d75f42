// The window's load handler against a real SMTP server (up, down, refusing the login) and the
// Test button with the input dialog answered OK or Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/Form2.h"
#include "core/Exceptions.h"
#include "gateway/csDatabase.h"
#include "mail/SMTPClient.h"
#include "settings/IniFile.h"
#include "settings/csPropertySaver.h"
#include "support/BesideCopy.h"
#include "support/MailDecoder.h"
#include "support/ModalDialogs.h"
#include "support/Ports.h"
#include "support/QtApp.h"
#include "support/SmtpServer.h"

using attestbud::TForm2;

namespace {

// Whole file in binary mode; a file that cannot be opened gives an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only an exact match of a whole recorded line counts.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An SMTP server with one AUTH LOGIN account: ekonomi / hemligt.
testsupport::SmtpServerOptions ServerWithAccount() {
  testsupport::SmtpServerOptions options;
  // A single account; every other name or password is refused.
  options.Users = {{"ekonomi", "hemligt"}};
  return options;
}

class Form2LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::QtApp(); }

  // Gives the window the settings of a start and runs its load handler again, with the SMTP
  // client pointed at the test server's port through the SmtpPort setting.
  void Load(TForm2& form, unsigned short port, const char* user, const char* password) {
    // These values stand in for what a restore would have put in the fields.
    form.Brovaktare->setText("gw.example.test");
    form.Database->setText("ERPDATA");
    form.ServerName->setText("127.0.0.1");
    form.usr->setText(user);
    form.pwd->setText(password);
    // The port is written to the INI beside the executable before the handler runs, so the handler
    // reads it.
    settings::TcsIniFile(testsupport::ExecutableFolder() / "Attestbud.ini")
        .WriteString("Attestbud", "SmtpPort", std::to_string(port));
    // Runs the same handler that the saver fires after a restore, with the saver as the sender.
    form.csPropertySaver1Loaded(form.csPropertySaver1);
  }
};

TEST_F(Form2LoadTest, ServerUpAndTheLoginAccepted) {
  RUN_BESIDE_COPY();
  // A mail.txt beside the executable replaces the built-in template. Its CR LF endings come out as
  // single line breaks in the editor.
  std::ofstream(testsupport::ExecutableFolder() / "mail.txt", std::ios::binary)
      << "Hej! Du har &totalt fakturor.\r\nV\xE4nliga h\xE4lsningar\r\n";
  testsupport::SmtpServer server(ServerWithAccount());
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  // Dialogs from construction are counted first, so only the handler's own dialogs are compared.
  size_t reported = dialogs.Seen().size();  // the start-up's connect to an empty host
  Load(form, server.Port(), "ekonomi", "hemligt");

  EXPECT_EQ(dialogs.Seen().size(), reported);
  EXPECT_EQ(form.Msg->toPlainText(),
            QString::fromUtf8("Hej! Du har &totalt fakturor.\nVänliga hälsningar"));
  EXPECT_EQ(form.csDatabase1->RemoteGateway(), "gw.example.test");
  EXPECT_EQ(form.csDatabase1->RemoteDatasource(), "ERPDATA");
  // Loading only sets the gateway and the data source; it does not open the database.
  EXPECT_FALSE(form.csDatabase1->Connected());
  EXPECT_TRUE(form.SMTP->Connected());
  EXPECT_TRUE(form.SMTP->Authenticated());
  // The server records each command together with its outcome.
  EXPECT_TRUE(Has(server.Commands(), "AUTH LOGIN ekonomi ok"));
}

TEST_F(Form2LoadTest, ServerUpWithoutUserIsNeverAskedToLogIn) {
  RUN_BESIDE_COPY();
  testsupport::SmtpServer server(ServerWithAccount());
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  size_t reported = dialogs.Seen().size();
  // With an empty user name, no AUTH command is sent, even though a password is given.
  Load(form, server.Port(), "", "hemligt");
  EXPECT_EQ(dialogs.Seen().size(), reported);
  EXPECT_TRUE(form.SMTP->Connected());
  EXPECT_FALSE(form.SMTP->Authenticated());
  for (const std::string& c : server.Commands()) EXPECT_EQ(c.find("AUTH"), std::string::npos);
}

TEST_F(Form2LoadTest, RefusedLoginIsDroppedSilently) {
  RUN_BESIDE_COPY();
  testsupport::SmtpServer server(ServerWithAccount());
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  size_t reported = dialogs.Seen().size();
  // A wrong password makes the server refuse the login, yet the handler shows nothing and keeps
  // the connection.
  Load(form, server.Port(), "ekonomi", "fel");
  EXPECT_EQ(dialogs.Seen().size(), reported);
  EXPECT_TRUE(form.SMTP->Connected());
  EXPECT_FALSE(form.SMTP->Authenticated());
  // After the refusal, the authentication type is back at satDefault.
  EXPECT_EQ(form.SMTP->AuthType, mail::TSMTPAuthType::satDefault);
  EXPECT_TRUE(Has(server.Commands(), "AUTH LOGIN ekonomi refused"));
}

TEST_F(Form2LoadTest, ServerDownIsReportedAfterTheEarlierSteps) {
  RUN_BESIDE_COPY();
  testsupport::ModalDialogs dialogs;
  // At start: a user name but no SMTP host, so the connect fails and the general error report
  // shows it once; the template, gateway and data source are in place already.
  std::filesystem::path dir = testsupport::ExecutableFolder();
  // Sections take the form "Form\Component", with the property as the key. Database and ServerName
  // are absent, so their design values stay.
  std::ofstream(dir / "Attestbud.ini", std::ios::binary)
      << "[Form2\\Brovaktare]\r\nText=gw.example.test\r\n[Form2\\usr]\r\nText=ekonomi\r\n";
  std::ofstream(dir / "mail.txt", std::ios::binary) << "Egen mall\r\n";
  TForm2 form;
  ASSERT_EQ(dialogs.Seen().size(), 1u);
  EXPECT_EQ(dialogs.Seen()[0].Kind, "message");
  EXPECT_EQ(dialogs.Seen()[0].Title, "Attestbud");
  EXPECT_EQ(form.Msg->toPlainText(), "Egen mall");
  EXPECT_EQ(form.csDatabase1->RemoteGateway(), "gw.example.test");
  // No Database entry was stored, so the data source keeps its design value.
  EXPECT_EQ(form.csDatabase1->RemoteDatasource(), "QS36F");
  EXPECT_FALSE(form.SMTP->Connected());

  // A host where nothing listens: the handler raises for its caller, after steps 1 to 4.
  unsigned short port = testsupport::FreePort();
  try {
    Load(form, port, "ekonomi", "hemligt");
    ADD_FAILURE() << "no error";
  } catch (const core::Exception& e) {
    // The raised message must name the port that could not be reached.
    EXPECT_NE(e.Message().find(std::to_string(port)), std::string::npos) << e.Message();
  }
  // The data source from Load is in place, so the steps before the connect ran before the error.
  EXPECT_EQ(form.csDatabase1->RemoteDatasource(), "ERPDATA");
  EXPECT_FALSE(form.SMTP->Connected());
  EXPECT_FALSE(form.SMTP->Authenticated());
}

TEST_F(Form2LoadTest, TestButtonSendsToTheEnteredAddressOrNothingOnCancel) {
  RUN_BESIDE_COPY();
  testsupport::SmtpServer server(ServerWithAccount());
  testsupport::ModalDialogs dialogs;
  TForm2 form;
  Load(form, server.Port(), "ekonomi", "hemligt");
  form.From->setText("ekonomi@kvarnby.test");
  form.Logga->setChecked(true);
  // The log is named after the test program and lies beside it; checking Logga makes the sending
  // write to it.
  std::filesystem::path log = testsupport::ExecutableFolder() / "app_tests.log";

  // No value answers the input dialog with Cancel: nothing is sent and no log is created.
  dialogs.QueueInput(std::nullopt);  // Cancel
  form.Test->click();
  ASSERT_FALSE(dialogs.Seen().empty());
  EXPECT_EQ(dialogs.Seen().back().Kind, "input");
  EXPECT_EQ(dialogs.Seen().back().Title, "Testmeddelande");
  EXPECT_EQ(dialogs.Seen().back().Text, "Ange vem testmeddelandet skall skickas till:");
  EXPECT_TRUE(server.Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(log));

  // Answers OK with an address; exactly one message must then reach it.
  dialogs.QueueInput("attestant@kvarnby.test");
  form.Test->click();
  std::vector<testsupport::ReceivedMessage> received = server.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].RcptTos, std::vector<std::string>{"attestant@kvarnby.test"});
  testsupport::DecodedMail mail = testsupport::DecodeMail(received[0].Data);
  EXPECT_EQ(mail.Headers["X-Mailer"], "Kvarnby Attestbud");
  // The placeholders &totalt, &akuta and &interna of the built-in template appear here as 5, 2 and
  // 1.
  EXPECT_NE(mail.Body.find("Du har totalt 5 fakturor"), std::string::npos) << mail.Body;
  EXPECT_NE(mail.Body.find("Av dessa förfaller 2 externa"), std::string::npos) << mail.Body;
  EXPECT_NE(mail.Body.find("1 av fakturorna är internfakturor."), std::string::npos) << mail.Body;
  // With Logga checked, the log records the recipient's address.
  EXPECT_NE(Read(log).find("attestant@kvarnby.test"), std::string::npos);
}

}  // namespace
