// The property saver: storage, walk over the owner's object tree, listed test, click-handler step
// and the automatic points chained into the owner form's handlers.
#include "settings/csPropertySaver.h"

#include <QChildEvent>
#include <QMetaProperty>
#include <QPointer>
#include <algorithm>

#include "core/Executable.h"
#include "core/Text.h"
#include "settings/IniFile.h"
#include "settings/PropertyText.h"
#include "settings/Registry.h"
#include "settings/SecretBox.h"

namespace settings {

namespace {

// Company, family and application names are cut to this many bytes.
const size_t kMaxNameLength = 255;

std::string Limit(const std::string& s) {
  return s.substr(0, kMaxNameLength);
}

// Adds a line to a list kept sorted without regard to case; a line already there is dropped.
void AddSorted(std::vector<std::string>& list, const std::string& line) {
  // The list stays ordered by CompareText, which the binary search in Contains relies on. Adding
  // "edit1.text" when "Edit1.Text" is already there changes nothing.
  auto it = std::lower_bound(list.begin(), list.end(), line, [](const auto& a, const auto& b) {
    return core::CompareText(a, b) < 0;
  });
  if (it == list.end() || !core::SameText(*it, line)) list.insert(it, line);
}

bool Contains(const std::vector<std::string>& list, const std::string& line) {
  return std::binary_search(list.begin(), list.end(), line, [](const auto& a, const auto& b) {
    return core::CompareText(a, b) < 0;
  });
}

// The class name without its namespaces, as item paths name it.
std::string ClassName(const QObject* c) {
  // For example, "ui::TcsEdit" gives "TcsEdit".
  std::string name = c->metaObject()->className();
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Matches the object's own class or any base class by its exact meta-object class name.
bool Inherits(const QObject* c, const char* className) {
  for (const QMetaObject* m = c->metaObject(); m; m = m->superClass())
    if (qstrcmp(m->className(), className) == 0) return true;
  return false;
}

// Stored names are the property names in mixed case ("Text", "Checked").
std::string StoredName(const char* property) {
  std::string name = property;
  // Only an ASCII lowercase first letter is raised: "checked" gives "Checked", while "_x" stays as
  // it is.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

std::string Name(const QObject* c) {
  return ToCp1252(c->objectName());
}

// The listed test: the property alone, Class.Property, Component.Property, TForm.Property.
bool Listed(const std::vector<std::string>& items, const QObject* c, bool isForm,
            const std::string& p) {
  // For a TcsEdit named Edit1 with property Text, any of the lines "Text", "TcsEdit.Text" or
  // "Edit1.Text" lists it, without regard to case. "TForm.Text" matches only objects counted as
  // forms.
  return Contains(items, p) || Contains(items, ClassName(c) + "." + p) ||
         Contains(items, Name(c) + "." + p) || (isForm && Contains(items, "TForm." + p));
}

// Closes the storage at the end of a restore or save, also when it fails.
struct StorageScope {
  // This is a reference to the saver's store_ member, so the reset reaches the member itself.
  std::unique_ptr<TcsSettingsStore>& store;
  ~StorageScope() { store.reset(); }
};

}  // namespace

TcsPropertySaver::TcsPropertySaver(QObject* owner) : QObject(owner) {
  // The filter lets eventFilter see each child added to the owner, so savers can be moved after
  // it.
  if (owner) owner->installEventFilter(this);
}

TcsPropertySaver::~TcsPropertySaver() {
  // Handlers are put back before the store goes, so the form keeps no closure pointing at this
  // destroyed saver.
  UnchainHandlers();
  store_.reset();
}

void TcsPropertySaver::SetAppCompany(const std::string& value) {
  appCompany_ = Limit(value);
}

void TcsPropertySaver::SetAppFamily(const std::string& value) {
  appFamily_ = Limit(value);
}

void TcsPropertySaver::SetAppName(const std::string& value) {
  appName_ = Limit(value);
  // Characters a file name cannot hold become '_' only while INI storage is chosen, so "A:B" gives
  // "A_B". Switching back to the registry keeps the underscores.
  if (storage_ == stIniFile)
    for (char& c : appName_)
      if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
}

void TcsPropertySaver::SetStorage(TcsStorage value) {
  if (value == storage_) return;
  storage_ = value;
  // Re-applies the current name so that the file-name rule takes effect after a switch to INI
  // storage.
  SetAppName(appName_);
}

void TcsPropertySaver::SetItems(const std::vector<std::string>& lines) {
  items_.clear();
  // The list is rebuilt from scratch, and case-insensitive duplicates are dropped along the way.
  for (const std::string& line : lines) AddSorted(items_, line);
}

void TcsPropertySaver::AddItem(const std::string& line) {
  AddSorted(items_, line);
}

void TcsPropertySaver::SetSecretItems(const std::vector<std::string>& lines) {
  secretItems_.clear();
  for (const std::string& line : lines) AddSorted(secretItems_, line);
}

QString TcsPropertySaver::qAppCompany() const {
  return FromCp1252(appCompany_);
}
void TcsPropertySaver::qSetAppCompany(const QString& v) {
  SetAppCompany(ToCp1252(v));
}
QString TcsPropertySaver::qAppFamily() const {
  return FromCp1252(appFamily_);
}
void TcsPropertySaver::qSetAppFamily(const QString& v) {
  SetAppFamily(ToCp1252(v));
}
QString TcsPropertySaver::qAppName() const {
  return FromCp1252(appName_);
}
void TcsPropertySaver::qSetAppName(const QString& v) {
  SetAppName(ToCp1252(v));
}
QStringList TcsPropertySaver::qItems() const {
  QStringList list;
  for (const std::string& line : items_) list << FromCp1252(line);
  return list;
}
void TcsPropertySaver::qSetItems(const QStringList& v) {
  // This works the same as SetItems, after converting each line from Qt's strings.
  items_.clear();
  for (const QString& line : v) AddSorted(items_, ToCp1252(line));
}

std::filesystem::path TcsPropertySaver::IniFileName() const {
  // With appName "Demo", useWinPath_ gives /etc/Demo.ini; otherwise the file goes beside the
  // executable.
  std::string folder = useWinPath_ ? "/etc" : core::ExecutableDir().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + core::Cp1252ToUtf8(appName_) + ".ini";
}

std::string TcsPropertySaver::RegistryKey() const {
  // With the default names this gives Software\Company Name\Product Family\Demo; sections are
  // sub-keys below it.
  return "Software\\" + appCompany_ + "\\" + appFamily_ + "\\" + appName_;
}

void TcsPropertySaver::FillBlankNames() {
  if (core::Trim(appName_).empty()) {
    // The executable's name; a Windows-style ".exe" ending is dropped.
    std::string exe = core::Utf8ToCp1252(core::ExecutablePath().filename().string());
    // The size test keeps a name that is only ".exe"; "Tool.EXE" gives "Tool".
    if (exe.size() > 4 && core::SameText(exe.substr(exe.size() - 4), ".exe"))
      exe.resize(exe.size() - 4);
    appName_ = Limit(exe);
  }
  if (core::Trim(appFamily_).empty()) appFamily_ = "Product Family";
  if (core::Trim(appCompany_).empty()) appCompany_ = "Company Name";
}

void TcsPropertySaver::OpenStorage() {
  FillBlankNames();
  // A new store is made for every restore or save, so the INI file is read afresh each time.
  if (storage_ == stIniFile)
    store_ = std::make_unique<TcsIniFile>(IniFileName());
  else
    store_ = std::make_unique<TcsRegistry>(TcsRegistry::RootDir(rootKey_ == THKEY_LOCAL_MACHINE),
                                           RegistryKey());
}

void TcsPropertySaver::Walk(QObject* c, const TVisit& visit) const {
  QObject* form = parent();
  // The owner and any TcsForm below it count as forms for TForm.Property lines.
  bool isForm = c == form || dynamic_cast<TcsForm*>(c) != nullptr;
  // The section is the owner's name, with a backslash and the component's name added for anything
  // below it. A grandchild therefore gets owner\grandchild, not the full chain of names.
  std::string section = Name(form);
  if (c != form) section += "\\" + Name(c);

  const QMetaObject* meta = c->metaObject();
  std::vector<QMetaProperty> properties;
  for (int i = 0; i < meta->propertyCount(); ++i) properties.push_back(meta->property(i));
  // Properties are visited in case-insensitive name order; the sort is stable, so equal names keep
  // their meta-object order.
  std::stable_sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) {
    return core::CompareText(a.name(), b.name()) < 0;
  });
  QPointer<QObject> alive(c);
  for (const QMetaProperty& p : properties) {
    std::string name = StoredName(p.name());
    if (Listed(items_, c, isForm, name)) visit(c, p, section, name);
    if (!alive) return;  // a click handler may delete its own component
  }

  // Children are gathered as guarded pointers first, so a child deleted by an earlier handler is
  // skipped rather than walked.
  std::vector<QPointer<QObject>> children;
  for (QObject* child : c->children()) children.emplace_back(child);
  for (const QPointer<QObject>& child : children)
    if (child) Walk(child, visit);
}

bool TcsPropertySaver::IsSecret(QObject* c, const std::string& property) const {
  // Only the owner itself counts as a form here, unlike in Walk.
  return Listed(secretItems_, c, c == parent(), property);
}

void TcsPropertySaver::ClickHandlerStep(QObject* c) const {
  // Check boxes report a click, menu items (actions) a trigger; nothing else has the step.
  const char* signal = Inherits(c, "QCheckBox") ? "clicked"
                       : Inherits(c, "QAction") ? "triggered"
                                                : nullptr;
  if (!signal) return;
  QPointer<QObject> alive(c);
  // With execTwice_ the signal fires twice, stopping early if the first handler deleted the
  // object.
  for (int n = 0; n < (execTwice_ ? 2 : 1) && alive; ++n) {
    try {
      // The signal is emitted directly with the current checked state, so a restored checked box
      // fires clicked(true).
      QMetaObject::invokeMethod(c, signal, Qt::DirectConnection,
                                Q_ARG(bool, c->property("checked").toBool()));
    } catch (...) {
      // The handler's errors do not stop the restore.
    }
  }
}

void TcsPropertySaver::LoadProperties() {
  // Names of secrets that failed to open are collected anew on each load.
  secretErrors_.clear();
  OpenStorage();
  {
    // The inner block closes the store before OnLoaded runs, and also when the walk throws.
    StorageScope scope{store_};
    if (parent())
      Walk(parent(), [this](QObject* c, const QMetaProperty& p, const std::string& section,
                            const std::string& name) {
        // The current value is the default, so a name missing from storage reapplies the value the
        // property already has.
        std::string text = store_->ReadString(section, name, PropertyText(c, p));
        // A secret stored without the prefix is applied as plain text. One that fails to open
        // becomes empty text, which ApplyPropertyText ignores, so the property stays as it is.
        if (IsSecret(c, name) && IsProtectedSecret(text)) {
          std::optional<std::string> plain = UnprotectSecret(text);
          if (!plain) secretErrors_.push_back(Name(c) + "." + name);
          text = plain.value_or(std::string());
        }
        ApplyPropertyText(c, p, text);
        // This runs after each listed property of a component, so a check box with two listed
        // properties gets the step twice per load.
        if (autoExec_) ClickHandlerStep(c);
      });
  }
  if (OnLoaded) OnLoaded(this);
}

void TcsPropertySaver::StoreProperties() {
  OpenStorage();
  StorageScope scope{store_};
  // OnStore runs after the storage is opened and before any value is written.
  if (OnStore) OnStore(this);
  if (!parent()) return;
  Walk(parent(), [this](QObject* c, const QMetaProperty& p, const std::string& section,
                        const std::string& name) {
    std::string text = PropertyText(c, p);
    // Empty texts, from kinds that have no text form, are never written, so values stored earlier
    // for them stay.
    if (text.empty()) return;
    // A failure to protect raises and ends the save, and the scope still closes the store.
    if (IsSecret(c, name)) text = ProtectSecret(text);
    store_->WriteString(section, name, text);
  });
}

void TcsPropertySaver::Loaded() {
  auto* form = dynamic_cast<TcsForm*>(parent());
  // This load runs before any handler is chained, and even when the owner is not a TcsForm.
  if (autoLoad_ == alOnLoaded) LoadProperties();
  if (!form) return;
  // Only a weak reference to the events is kept, so once the form is gone the restores below do
  // nothing.
  form_ = form->EventsRef();
  TcsFormEvents& events = form->Events();

  // Each handler below puts the form's own handler back before it calls anything, so it copies
  // `this` first: the closure it runs in is gone once the handler is replaced.
  if (autoLoad_ == alOnCreate || autoLoad_ == alOnShow) {
    bool onCreate = autoLoad_ == alOnCreate;
    TNotifyEvent& slot = onCreate ? events.OnCreate : events.OnShow;
    (onCreate ? ownCreate_ : ownShow_) = slot;
    (onCreate ? chainedCreate_ : chainedShow_) = true;
    // This handler runs once: on the first create or show it puts the form's own handler back,
    // runs it, then loads, so the form's handler runs before the values are restored.
    slot = [this, onCreate](QObject* sender) {
      TcsPropertySaver* self = this;
      TNotifyEvent own = onCreate ? self->ownCreate_ : self->ownShow_;
      (onCreate ? self->chainedCreate_ : self->chainedShow_) = false;
      if (auto ev = self->form_.lock()) (onCreate ? ev->OnCreate : ev->OnShow) = own;
      if (own) own(sender);
      self->LoadProperties();
    };
  }
  if (autoStore_ == asOnClose) {
    ownClose_ = events.OnClose;
    chainedClose_ = true;
    // This handler stays chained, so every close stores the values before the form's own handler
    // can change the close action.
    events.OnClose = [this](QObject* sender, TCloseAction& action) {
      StoreProperties();
      if (ownClose_) ownClose_(sender, action);
    };
  } else if (autoStore_ == asOnDestroy) {
    ownDestroy_ = events.OnDestroy;
    chainedDestroy_ = true;
    // This handler runs once, like the create and show chain, but the values are stored before the
    // form's own destroy handler runs.
    events.OnDestroy = [this](QObject* sender) {
      TcsPropertySaver* self = this;
      self->StoreProperties();
      TNotifyEvent own = self->ownDestroy_;
      self->chainedDestroy_ = false;
      if (auto ev = self->form_.lock()) ev->OnDestroy = own;
      if (own) own(sender);
    };
  }
}

void TcsPropertySaver::UnchainHandlers() {
  std::shared_ptr<TcsFormEvents> ev = form_.lock();
  // If the events are gone, there is nothing to put back.
  if (!ev) return;
  // Only slots this saver still holds are put back; a one-shot slot that already restored itself
  // is left alone.
  if (chainedCreate_) ev->OnCreate = ownCreate_;
  if (chainedShow_) ev->OnShow = ownShow_;
  if (chainedClose_) ev->OnClose = ownClose_;
  if (chainedDestroy_) ev->OnDestroy = ownDestroy_;
  chainedCreate_ = chainedShow_ = chainedClose_ = chainedDestroy_ = false;
}

bool TcsPropertySaver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::ChildAdded) KeepSaversLast();
  // Returning false lets the event reach the owner as usual.
  return false;
}

void TcsPropertySaver::KeepSaversLast() {
  // Re-parenting sends ChildAdded again; the moves below must not start another round.
  static thread_local bool moving = false;
  // The guard is thread_local, so it covers re-entry on the current thread only.
  if (moving) return;
  moving = true;
  QObject* owner = parent();
  const QObjectList children = owner->children();
  std::vector<QObject*> savers;
  // Savers are gathered from the last child to the first.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (qobject_cast<TcsPropertySaver*>(*it)) savers.push_back(*it);
  for (QObject* saver : savers) {
    // A lone saver that is already the last child stays where it is.
    if (owner->children().last() == saver && savers.size() == 1) continue;
    // Leaving and rejoining the owner appends the saver to the end of the owner's children, after
    // every other child.
    saver->setParent(nullptr);
    saver->setParent(owner);
  }
  moving = false;
}

}  // namespace settings
