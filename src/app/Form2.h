// TForm2: the settings window, and the owner of every component that the notification run uses.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Notification.h"
#include "core/Component.h"
#include "core/StringList.h"
#include "settings/FormEvents.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Ui {
class Form2;
}
namespace settings {
class TcsPropertySaver;
}
namespace gateway {
class TcsDatabase;
}
namespace dataset {
class TcsQuery;
}

namespace attestbud {

// The settings file and the template file, beside the executable.
inline constexpr const char* SettingsFileName = "Attestbud.ini";
inline constexpr const char* TemplateFileName = "mail.txt";

class TForm2 : public QWidget, public settings::TcsForm {
  Q_OBJECT

 public:
  // Builds the window from its form, makes the components, and restores the settings (which
  // runs the load handler). Errors of the restore go to the general error report.
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // The controls, as the form names them.
  QLineEdit* Brovaktare;
  QLineEdit* Database;
  QLineEdit* Dagar;
  QLineEdit* Subject;
  QLabel* Label1;
  QPlainTextEdit* Msg;
  QLineEdit* ServerName;
  QLineEdit* From;
  QCheckBox* Logga;
  QPushButton* Save;
  QPushButton* Test;
  QLineEdit* usr;
  QLineEdit* pwd;

  // The non-visual components.
  settings::TcsPropertySaver* csPropertySaver1;
  gateway::TcsDatabase* csDatabase1;
  dataset::TcsQuery* csQuery1;
  mail::TSMTPClient* SMTP;
  mail::TSMTPRelay* SMTPRelay;
  QTimer* Timer;

  // The lines of Msg as 8-bit text.
  core::TStringList MsgLines() const;
  void SetMsgLines(const core::TStringList& lines);

  // The load handler: template file, database and mail settings, SMTP connect and login.
  void csPropertySaver1Loaded(QObject* Sender);
  // Writes the template file; runs before the saver writes the settings.
  void csPropertySaver1Store(QObject* Sender);
  void SaveClick();
  void TestClick();
  // The timer's tick: switches the timer off; in batch mode runs the notification run and ends
  // the program with its exit status.
  void TimerTimer();

  // Sends one notification by SMTP or direct delivery (the Test button, the run).
  TNotifier& Notifier() { return *notifier_; }

  // A file in the executable's folder.
  static std::filesystem::path BesideExecutable(const std::string& name);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateComponents();
  void FireCreate();
  void FireDestroy();
  void ReportUnreadableSecrets();
  void LoadTemplate();
  // A key of the section [Attestbud] of the settings file, outside the saver's items.
  std::string AppSetting(const std::string& key, const std::string& def) const;
  int AppPortSetting(const std::string& key, int def) const;

  std::unique_ptr<Ui::Form2> ui_;
  // What the notifications read from the window (template, sender, subject, log switch).
  std::unique_ptr<INotificationSource> source_;
  std::unique_ptr<TNotifier> notifier_;
  // Owns the components of the database pack and the mail clients; destroyed before the
  // controls, which closes their connections while the window is still whole.
  core::TComponent components_;
};

}  // namespace attestbud
