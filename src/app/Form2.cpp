// The settings window: its form, components, start-up handlers, Save, Test and the timer's tick.
#include "app/Form2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QInputDialog>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/ActivityLog.h"
#include "app/GuiApplication.h"
#include "app/NotificationRun.h"
#include "core/Exceptions.h"
#include "core/Executable.h"
#include "core/Text.h"
#include "dataset/csTables.h"
#include "gateway/csDatabase.h"
#include "mail/SMTPClient.h"
#include "mail/SMTPRelay.h"
#include "settings/IniFile.h"
#include "settings/PropertyText.h"
#include "settings/csPropertySaver.h"
#include "ui_Form2.h"

namespace attestbud {

using settings::TcsPropertySaver;

namespace {

// The form asks for Tahoma 8 point. Where Tahoma is missing, fonts of about its width keep the
// captions inside their controls.
void SubstituteTahoma() {
  static const bool done = [] {
    QFont::insertSubstitutions("Tahoma",
                               {"Liberation Sans", "Arimo", "Lato", "DejaVu Sans Condensed"});
    return true;
  }();
  (void)done;
}

// The notification run's query: one row per approver with the counts of waiting, urgent and
// internal invoices. Lines 2, 3 and 6 end with a blank.
const core::TStringList kNotificationSQL = {
    "with TMP1 as",
    "(select RFTG,RSIGNA,Count(*) \"TOT\",0 \"AKUTA\", 0 \"INTERNA\" from \"R.LEVSKU\" ",
    "where RFTG=:RFTG and RFDAT=0 and RSDAT=0 and RSIGNA>'' ",
    "group by RFTG,RSIGNA",
    "union",
    "select RFTG,RSIGNA,0 \"TOT\",Count(*) \"AKUTA\", 0 \"INTERNA\" from \"R.LEVSKU\" ",
    "where RFTG=:RFTG and RFDAT=0 and RSDAT=0 and RSIGNA>'' and RFFDAG<:RFFDAG",
    "group by RFTG,RSIGNA",
    "union",
    "select :RFTG \"RFTG\",RMOTAG \"RSIGNA\",count(*) \"TOT\", 0 \"AKUTA\", count(*) "
    "\"INTERNA\" from \"D.ALTI7\"",
    "group by RMOTAG)",
    "",
    "select RSIGNA,MMOT,Trim(MANVAN) || '@' || MDOMAN \"EPOST\",SUM(TOT) \"TOT\",SUM(AKUTA) "
    "\"AKUTA\", SUM(INTERNA) \"INTERNA\" from TMP1",
    "join \"R.LEVMOU\" on RFTG=MFTG and RSIGNA=MUSER",
    "where MANVAN>'' and (MSLUT=0 or MSLUT>:MSLUT)",
    "group by RSIGNA,MMOT,MANVAN,MDOMAN"};

// The host that the database and the SMTP client name until the load gives them the settings.
const char* const kDesignHost = "localhost";

std::string Text(const QLineEdit* edit) {
  return settings::ToCp1252(edit->text());
}

// What the notifications read from the window, at the moment of each call.
class TWindowSource : public INotificationSource {
 public:
  explicit TWindowSource(const TForm2& form) : form_(form) {}
  core::TStringList Template() const override { return form_.MsgLines(); }
  std::string Sender() const override { return Text(form_.From); }
  std::string Subject() const override { return Text(form_.Subject); }
  bool LogAll() const override { return form_.Logga->isChecked(); }
  std::string CompanyCode() const override { return attestbud::CompanyCode(); }

 private:
  const TForm2& form_;
};

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Form2>()) {
  SubstituteTahoma();
  ui_->setupUi(this);
  Brovaktare = ui_->Brovaktare;
  Database = ui_->Database;
  Dagar = ui_->Dagar;
  Subject = ui_->Subject;
  Label1 = ui_->Label1;
  Msg = ui_->Msg;
  ServerName = ui_->ServerName;
  From = ui_->From;
  Logga = ui_->Logga;
  Save = ui_->Save;
  Test = ui_->Test;
  usr = ui_->usr;
  pwd = ui_->pwd;
  // Labels size themselves to their captions: 100 pixels in Tahoma, more in a wider font.
  Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());
  move(0, 0);  // the top left corner of the screen
  ServerName->setFocus();
  connect(Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(Test, &QPushButton::clicked, this, [this] { TestClick(); });

  CreateComponents();
  csPropertySaver1->Loaded();
  FireCreate();
}

TForm2::~TForm2() {
  FireDestroy();
}

void TForm2::CreateComponents() {
  components_.SetName("Form2");

  csPropertySaver1 = new TcsPropertySaver(this);
  csPropertySaver1->setObjectName("csPropertySaver1");
  csPropertySaver1->SetAppCompany("Kvarnby");
  csPropertySaver1->SetAppFamily("Kvarnby Ekonomi");
  csPropertySaver1->SetAppName("Attestbud");
  csPropertySaver1->SetAutoLoad(TcsPropertySaver::alOnCreate);
  csPropertySaver1->SetAutoStore(TcsPropertySaver::asNone);
  csPropertySaver1->SetItems({"Brovaktare.Text", "Dagar.Text", "Database.Text", "From.Text",
                              "Logga.Checked", "pwd.Text", "ServerName.Text", "Subject.Text",
                              "usr.Text"});
  csPropertySaver1->SetStorage(TcsPropertySaver::stIniFile);
  // The SMTP password is kept only in protected form.
  csPropertySaver1->SetSecretItems({"pwd.Text"});
  csPropertySaver1->OnLoaded = [this](QObject* sender) { csPropertySaver1Loaded(sender); };
  csPropertySaver1->OnStore = [this](QObject* sender) { csPropertySaver1Store(sender); };

  csDatabase1 = new gateway::TcsDatabase(&components_);
  csDatabase1->SetName("csDatabase1");
  csDatabase1->SetDataBaseName("csDatabase1");
  csDatabase1->SetLoginPrompt(false);
  csDatabase1->SetParams({"DBQ=qs36f", std::string("Server=") + kDesignHost});

  csQuery1 = new dataset::TcsQuery(&components_);
  csQuery1->SetName("csQuery1");
  csQuery1->SetDataBaseName("csDatabase1");
  csQuery1->SetExecuteOptions({dataset::eoCacheAll});
  csQuery1->SetSQL(kNotificationSQL);
  // The design's types and values; entries of one name share them, and the run overwrites them.
  db::TParams& params = csQuery1->Params();
  params[0].SetDataType(core::ftSmallint);
  params[0].SetValue(core::Variant(std::string("002")));
  params[2].SetDataType(core::ftLargeint);
  params[2].SetValue(core::Variant(std::string("20080916")));
  params[4].SetDataType(core::ftLargeint);
  params[4].SetValue(core::Variant(std::string("20080911")));

  SMTP = new mail::TSMTPClient(&components_);
  SMTP->SetName("SMTP");
  SMTP->Host = kDesignHost;
  SMTP->Port = 25;
  SMTPRelay = new mail::TSMTPRelay(&components_);
  SMTPRelay->SetName("SMTPRelay");
  // Sets both clients' mail agent and failed-recipient event.
  source_ = std::make_unique<TWindowSource>(*this);
  notifier_ = std::make_unique<TNotifier>(*source_, *SMTP, *SMTPRelay);

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(2000);
  connect(Timer, &QTimer::timeout, this, [this] { Guarded([this] { TimerTimer(); }); });
  Timer->start();
}

void TForm2::FireCreate() {
  // Errors of the restore and the load handler go to the general error report; the window
  // carries on with what was applied.
  Guarded([this] {
    settings::TcsFormEvents::TNotifyEvent handler = Events().OnCreate;
    if (handler) handler(this);
  });
}

void TForm2::FireDestroy() {
  Guarded([this] {
    settings::TcsFormEvents::TNotifyEvent handler = Events().OnDestroy;
    if (handler) handler(this);
  });
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded([this] {
    settings::TcsFormEvents::TNotifyEvent handler = Events().OnShow;
    if (handler) handler(this);
  });
}

void TForm2::closeEvent(QCloseEvent* event) {
  settings::TCloseAction action = DefaultCloseAction();
  Guarded([&] {
    settings::TcsFormEvents::TCloseEvent handler = Events().OnClose;
    if (handler) handler(this, action);
  });
  if (action == settings::TCloseAction::caNone)
    event->ignore();
  else
    event->accept();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // Enter anywhere that does not take it itself presses the default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Save->isDefault() &&
      Save->isEnabled()) {
    Save->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

std::filesystem::path TForm2::BesideExecutable(const std::string& name) {
  return core::ExecutableDir() / name;
}

core::TStringList TForm2::MsgLines() const {
  core::TStringList lines;
  lines.SetText(settings::ToCp1252(Msg->toPlainText()));
  return lines;
}

void TForm2::SetMsgLines(const core::TStringList& lines) {
  QStringList text;
  for (const std::string& line : lines) text << settings::FromCp1252(line);
  Msg->setPlainText(text.join('\n'));
}

void TForm2::csPropertySaver1Loaded(QObject*) {
  ReportUnreadableSecrets();
  LoadTemplate();
  // Neither connects: the database does when the query first needs it.
  csDatabase1->SetRemoteGateway(Text(Brovaktare));
  csDatabase1->SetRemoteDatasource(Text(Database));
  // Where the gateway and the mail servers listen; the defaults are the standard ports.
  csDatabase1->SetPort(AppPortSetting("GatewayPort", gateway::TcsSocketDriver::DefaultPort));
  SMTP->Port = static_cast<unsigned short>(AppPortSetting("SmtpPort", 25));
  SMTPRelay->Port = static_cast<unsigned short>(AppPortSetting("RelayPort", 25));
  SMTPRelay->DNSServer = AppSetting("Resolver", "");
  // Host, connect and, with a user name, the login; a failed connect raises to the general
  // error report, a failed login leaves every message to direct delivery.
  SetUpSmtp(*SMTP, Text(ServerName), Text(usr), Text(pwd));
}

void TForm2::ReportUnreadableSecrets() {
  if (csPropertySaver1->SecretErrors().empty()) return;
  ShowErrorText(
      "Det sparade SMTP-l\xF6senordet i " + std::string(SettingsFileName) +
      " kan inte l\xE4sas: det skyddades av en annan anv\xE4ndare eller p\xE5 en annan dator, "
      "eller \xE4r skadat. Det anv\xE4nds inte; skriv in l\xF6senordet p\xE5 nytt i filen.");
}

void TForm2::LoadTemplate() {
  std::filesystem::path file = BesideExecutable(TemplateFileName);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) {
    // The built-in template stays; the rest of the start-up still runs.
    ShowErrorText("Kan inte l\xE4sa " + core::Utf8ToCp1252(file.string()) + ": " +
                  settings::ToCp1252(in.errorString()));
    return;
  }
  core::TStringList lines;
  lines.SetText(in.readAll().toStdString());
  SetMsgLines(lines);
}

std::string TForm2::AppSetting(const std::string& key, const std::string& def) const {
  // Resolver: the DNS server of direct delivery ("host[:port]"); empty means the system's.
  settings::TcsIniFile ini(BesideExecutable(SettingsFileName));
  return core::Trim(ini.ReadString("Attestbud", key, def));
}

int TForm2::AppPortSetting(const std::string& key, int def) const {
  std::string text = AppSetting(key, "");
  if (text.empty()) return def;
  std::optional<int32_t> port = core::TryStrToInt(text);
  if (!port || *port < 1 || *port > 65535)
    throw core::EConvertError("[Attestbud] " + key + "=" + text + " is not a valid port number");
  return *port;
}

void TForm2::csPropertySaver1Store(QObject*) {
  std::filesystem::path file = BesideExecutable(TemplateFileName);
  QSaveFile out(QString::fromStdString(file.string()));
  out.setDirectWriteFallback(true);
  std::string text = MsgLines().Text();
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.commit())
    throw core::Exception("Kan inte skriva " + core::Utf8ToCp1252(file.string()) + ": " +
                          settings::ToCp1252(out.errorString()));
}

void TForm2::SaveClick() {
  Guarded([this] { csPropertySaver1->StoreProperties(); });
}

void TForm2::TestClick() {
  Guarded([this] {
    bool ok = false;
    QString address = QInputDialog::getText(
        this, "Testmeddelande", "Ange vem testmeddelandet skall skickas till:", QLineEdit::Normal,
        QString(), &ok);
    if (!ok) return;
    notifier_->SendNotification(settings::ToCp1252(address), 5, 2, 1);
  });
}

void TForm2::TimerTimer() {
  Timer->stop();
  if (!BatchMode()) return;
  NotificationRunContext context;
  context.CompanyCode = CompanyCode();
  context.Dagar = Text(Dagar);
  context.Logga = Logga->isChecked();
  context.SendNotification = [this](const std::string& address, int tot, int akuta, int interna) {
    notifier_->SendNotification(address, tot, akuta, interna);
  };
  context.WriteLog = [](const std::string& line) { WriteLog(line); };
  bool completed = false;
  // The program ends after the run whatever happens in it: nobody waits in front of a batch job.
  // What escapes the run goes to the general error report first.
  try {
    completed = RunNotifications(*csQuery1, context);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowErrorText("Unknown error");
  }
  QCoreApplication::exit(!completed ? ExitRunStopped : ErrorReported() ? ExitErrorReported : 0);
}

}  // namespace attestbud
