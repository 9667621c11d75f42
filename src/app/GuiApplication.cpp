// The application object's parts: command line, mode, general error report, screen hooks.
#include "app/GuiApplication.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "db/csHooks.h"

#ifndef ATTESTBUD_VERSION
// A build that does not define the version reports this text from VersionText.
#define ATTESTBUD_VERSION "unknown"
#endif

namespace attestbud {

namespace {

// A function-local static, so the code exists from its first use in any file; it stays empty,
// meaning interactive mode, until SetCompanyCode stores a non-empty code.
std::string& CompanyCodeValue() {
  static std::string code;
  return code;
}

}  // namespace

// Only argv[1] is read. For example, "attestbud 002" gives Run with code "002", "attestbud --x"
// gives BadOption with Option "--x", and no argument gives Run with an empty code.
TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine cmd;
  if (argc < 2 || !argv[1]) return cmd;
  std::string first = argv[1];
  // rfind from position 0 is a prefix test: it is true only when the argument starts with "--".
  if (first.rfind("--", 0) == 0) {
    cmd.Action = first == "--help"      ? TCommandLine::TAction::Help
                 : first == "--version" ? TCommandLine::TAction::Version
                                        : TCommandLine::TAction::BadOption;
    cmd.Option = first;
    return cmd;
  }
  // The command line is in the locale's encoding (UTF-8); the program's texts are 8-bit.
  cmd.CompanyCode = core::Utf8ToCp1252(first);
  return cmd;
}

std::string UsageText() {
  return "Användning: attestbud [FÖRETAG]\n"
         "\n"
         "Med en företagskod (till exempel 002) skickar attestbud ett meddelande till varje\n"
         "attestant i företaget och avslutar sedan; inget fönster visas.\n"
         "Utan argument visas inställningsfönstret.\n"
         "\n"
         "  --help     visa denna hjälp\n"
         "  --version  visa versionen\n";
}

std::string VersionText() {
  return std::string("attestbud ") + ATTESTBUD_VERSION + "\n";
}

void SetCompanyCode(const std::string& code) {
  CompanyCodeValue() = code;
}

const std::string& CompanyCode() {
  return CompanyCodeValue();
}

// Any non-empty code means batch mode, so an empty first argument counts as interactive.
bool BatchMode() {
  return !CompanyCodeValue().empty();
}

namespace {
// Set only on the standard-error path below; a message box never sets it.
bool g_errorReported = false;
}

bool ErrorReported() {
  return g_errorReported;
}

void ShowErrorText(const std::string& message) {
  QString text = QString::fromStdString(core::Cp1252ToUtf8(message));
  // Standard error is also used when no QApplication exists yet or at all, since a message box
  // needs one.
  if (BatchMode() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    g_errorReported = true;
    std::fprintf(stderr, "attestbud: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), "Attestbud", text);
}

void ShowException(const std::exception& e) {
  // The silent abort is dropped here, so neither a box nor a standard-error line appears for it.
  if (dynamic_cast<const core::EAbort*>(&e)) return;
  ShowErrorText(e.what());
}

void Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    // Non-standard exceptions carry no text, so they get a fixed message.
    ShowErrorText("Unknown error");
  }
}

void InstallScreenHooks() {
  // The screen cursor the database layer last asked for; any cursor but the default shows as
  // the wait cursor over the whole application.
  static db::TCursor current = db::crDefault;
  db::TScreenHooks hooks;
  hooks.GetCursor = [] { return current; };
  // Only a change between the default and a non-default cursor pushes or pops the override cursor.
  // A sequence of default, A, B, default (with A and B both non-default) pushes once and pops
  // once, which keeps Qt's override stack balanced.
  hooks.SetCursor = [](db::TCursor cursor) {
    bool wasWaiting = current != db::crDefault;
    current = cursor;
    if (cursor != db::crDefault && !wasWaiting)
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (cursor == db::crDefault && wasWaiting)
      QApplication::restoreOverrideCursor();
  };
  // Reports false before the application object exists, and on any thread other than the one that
  // owns it.
  hooks.IsMainThread = [] {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
  };
  db::SetScreenHooks(std::move(hooks));
}

}  // namespace attestbud
