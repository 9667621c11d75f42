// attestbud: with a company code, the batch notification run without a window; without, the
// settings window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/Form2.h"
#include "app/GuiApplication.h"

int main(int argc, char** argv) {
  using attestbud::TCommandLine;
  TCommandLine cmd = attestbud::ParseCommandLine(argc, argv);
  switch (cmd.Action) {
    case TCommandLine::TAction::Help:
      std::fputs(attestbud::UsageText().c_str(), stdout);
      return 0;
    case TCommandLine::TAction::Version:
      std::fputs(attestbud::VersionText().c_str(), stdout);
      return 0;
    case TCommandLine::TAction::BadOption:
      std::fprintf(stderr, "attestbud: ok\xC3\xA4nd v\xC3\xA4ljare %s\n\n%s", cmd.Option.c_str(),
                   attestbud::UsageText().c_str());
      return attestbud::ExitBadOption;
    case TCommandLine::TAction::Run:
      break;
  }

  attestbud::SetCompanyCode(cmd.CompanyCode);
  // Batch mode runs unattended (from cron or a service): without a display it draws offscreen.
  if (attestbud::BatchMode() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  app.setApplicationName("Attestbud");
  attestbud::InstallScreenHooks();

  attestbud::TForm2 form;
  if (!attestbud::BatchMode()) form.show();
  return app.exec();
}
