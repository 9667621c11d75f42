// TcsForm: the handlers of a form (create, show, close, destroy) that components such as the
// property saver chain themselves in front of. The form class fires them.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace settings {

// What closing a form does; the close handler may change it.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

struct TcsFormEvents {
  using TNotifyEvent = std::function<void(QObject* sender)>;
  using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;

  TNotifyEvent OnCreate;   // once, when the form is complete
  TNotifyEvent OnShow;     // at every show
  TCloseEvent OnClose;     // at every close request, with the form's default close action
  TNotifyEvent OnDestroy;  // once, while the form and its controls are still whole
};

// Mixed into a form class beside its QWidget base. The handlers live in a shared block so that a
// component outliving this part of the form (a child destroyed by QObject later) sees them gone.
class TcsForm {
 public:
  virtual ~TcsForm() = default;
  TcsFormEvents& Events() { return *events_; }
  std::weak_ptr<TcsFormEvents> EventsRef() const { return events_; }
  // The action a close starts with.
  virtual TCloseAction DefaultCloseAction() const { return TCloseAction::caHide; }

 private:
  std::shared_ptr<TcsFormEvents> events_ = std::make_shared<TcsFormEvents>();
};

}  // namespace settings
