// TcsPropertySaver: keeps listed properties of a form and its components in an INI file or the
// registry, and restores them on demand or at a chosen point of the form's life.
#pragma once

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/FormEvents.h"
#include "settings/SettingsStore.h"

class QMetaProperty;

namespace settings {

class TcsPropertySaver : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString AppCompany READ qAppCompany WRITE qSetAppCompany)
  Q_PROPERTY(QString AppFamily READ qAppFamily WRITE qSetAppFamily)
  Q_PROPERTY(QString AppName READ qAppName WRITE qSetAppName)
  Q_PROPERTY(bool AutoExec READ AutoExec WRITE SetAutoExec)
  Q_PROPERTY(TcsAutoLoad AutoLoad READ AutoLoad WRITE SetAutoLoad)
  Q_PROPERTY(TcsAutoSave AutoStore READ AutoStore WRITE SetAutoStore)
  Q_PROPERTY(bool ExecTwice READ ExecTwice WRITE SetExecTwice)
  Q_PROPERTY(QStringList Items READ qItems WRITE qSetItems)
  Q_PROPERTY(TcsRootKeyType RootKey READ RootKey WRITE SetRootKey)
  Q_PROPERTY(TcsStorage Storage READ Storage WRITE SetStorage)
  Q_PROPERTY(bool UseWinPath READ UseWinPath WRITE SetUseWinPath)

 public:
  enum TcsStorage { stRegistry, stIniFile };
  Q_ENUM(TcsStorage)
  enum TcsAutoLoad { alNone, alOnCreate, alOnShow, alOnLoaded };
  Q_ENUM(TcsAutoLoad)
  enum TcsAutoSave { asNone, asOnDestroy, asOnClose };
  Q_ENUM(TcsAutoSave)
  enum TcsRootKeyType { THKEY_CURRENT_USER, THKEY_LOCAL_MACHINE };
  Q_ENUM(TcsRootKeyType)

  using TNotifyEvent = TcsFormEvents::TNotifyEvent;

  // The owner is the form whose properties and components are kept.
  explicit TcsPropertySaver(QObject* owner);
  // Puts back the form handlers that are still chained and releases an open storage.
  ~TcsPropertySaver() override;

  // Texts are 8-bit (Windows-1252), at most 255 characters.
  const std::string& AppCompany() const { return appCompany_; }
  void SetAppCompany(const std::string& value);
  const std::string& AppFamily() const { return appFamily_; }
  void SetAppFamily(const std::string& value);
  const std::string& AppName() const { return appName_; }
  // In INI storage the characters " * / : < > ? \ | become "_".
  void SetAppName(const std::string& value);
  bool AutoExec() const { return autoExec_; }
  void SetAutoExec(bool value) { autoExec_ = value; }
  TcsAutoLoad AutoLoad() const { return autoLoad_; }
  void SetAutoLoad(TcsAutoLoad value) { autoLoad_ = value; }
  TcsAutoSave AutoStore() const { return autoStore_; }
  void SetAutoStore(TcsAutoSave value) { autoStore_ = value; }
  bool ExecTwice() const { return execTwice_; }
  void SetExecTwice(bool value) { execTwice_ = value; }
  // Sorted without regard to case, without duplicates.
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(const std::vector<std::string>& lines);
  void AddItem(const std::string& line);
  TcsRootKeyType RootKey() const { return rootKey_; }
  void SetRootKey(TcsRootKeyType value) { rootKey_ = value; }
  TcsStorage Storage() const { return storage_; }
  // A change of storage applies the AppName rule again.
  void SetStorage(TcsStorage value);
  bool UseWinPath() const { return useWinPath_; }
  void SetUseWinPath(bool value) { useWinPath_ = value; }

  // Items whose values are secrets: stored only in protected form (SecretBox). A plain value
  // found in storage is used as it is; a protected one that does not open is not applied.
  const std::vector<std::string>& SecretItems() const { return secretItems_; }
  void SetSecretItems(const std::vector<std::string>& lines);
  // "Component.Property" of each secret that the last restore could not open.
  const std::vector<std::string>& SecretErrors() const { return secretErrors_; }

  TNotifyEvent OnLoaded;  // after a restore
  TNotifyEvent OnStore;   // at the start of a save, before anything is written

  // Restores every listed property, then fires OnLoaded. A stored text that does not convert
  // ends the restore with core::EConvertError, without OnLoaded.
  void LoadProperties();
  // Fires OnStore, then writes every listed property whose text is not empty.
  void StoreProperties();
  // Called once when the owner form is complete: installs the automatic points.
  void Loaded();

  // The INI file (folder, AppName, ".ini") and the registry key for the current names; the
  // folder is the executable's, or /etc (the system folder) with UseWinPath.
  std::filesystem::path IniFileName() const;
  std::string RegistryKey() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using TVisit = std::function<void(QObject*, const QMetaProperty&, const std::string& section,
                                    const std::string& name)>;

  QString qAppCompany() const;
  void qSetAppCompany(const QString& v);
  QString qAppFamily() const;
  void qSetAppFamily(const QString& v);
  QString qAppName() const;
  void qSetAppName(const QString& v);
  QStringList qItems() const;
  void qSetItems(const QStringList& v);

  void OpenStorage();
  void FillBlankNames();
  void Walk(QObject* component, const TVisit& visit) const;
  bool IsSecret(QObject* component, const std::string& property) const;
  void ClickHandlerStep(QObject* component) const;
  void KeepSaversLast();
  void UnchainHandlers();

  std::string appCompany_ = "Company Name";
  std::string appFamily_ = "Product Family";
  std::string appName_ = "Product Name";
  bool autoExec_ = true;
  TcsAutoLoad autoLoad_ = alOnShow;
  TcsAutoSave autoStore_ = asOnClose;
  bool execTwice_ = true;
  std::vector<std::string> items_;
  TcsRootKeyType rootKey_ = THKEY_CURRENT_USER;
  TcsStorage storage_ = stRegistry;
  bool useWinPath_ = false;
  std::vector<std::string> secretItems_;
  std::vector<std::string> secretErrors_;

  // The storage of the restore or save under way.
  std::unique_ptr<TcsSettingsStore> store_;

  // The owner form's handlers that the saver chained itself in front of, and theirs.
  std::weak_ptr<TcsFormEvents> form_;
  bool chainedCreate_ = false, chainedShow_ = false, chainedClose_ = false, chainedDestroy_ = false;
  TNotifyEvent ownCreate_, ownShow_, ownDestroy_;
  TcsFormEvents::TCloseEvent ownClose_;
};

}  // namespace settings
