// Tests of the property saver on a real Qt form: storage, walk order, listed test, click step,
// failures, the protected password and the automatic points.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <iterator>

#include "core/Exceptions.h"
#include "settings/FormEvents.h"
#include "settings/IniFile.h"
#include "settings/csPropertySaver.h"
#include "support/Ports.h"
#include "support/QtApp.h"

using settings::TcsPropertySaver;

namespace {

// A form that fires its handlers the way the application's forms do.
class TestForm : public QWidget, public settings::TcsForm {
 public:
  TestForm() { setObjectName("Form2"); }
  void FireCreate() { Fire(Events().OnCreate); }
  void FireDestroy() { Fire(Events().OnDestroy); }
  // Starts from the form's default close action and passes it by reference, so the handler can
  // change what the form then does.
  settings::TCloseAction FireClose() {
    settings::TCloseAction action = DefaultCloseAction();
    auto handler = Events().OnClose;
    if (handler) handler(this, action);
    return action;
  }

 protected:
  // OnShow fires on every show; the saver itself must limit restoring to the first one.
  void showEvent(QShowEvent*) override { Fire(Events().OnShow); }

 private:
  void Fire(settings::TcsFormEvents::TNotifyEvent handler) {
    if (handler) handler(this);
  }
};

class SaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::QtApp();
    config_ = testsupport::MakeTempDir("saver-config");
    // Both XDG variables point into the temporary directory, so every file the saver writes stays
    // there. The machine folder receives the local-machine root key.
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (config_ / "machine").c_str(), 1);
    // A per-test application name gives each test its own ini file name.
    appName_ = std::string("st_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeForm();
  }
  void TearDown() override {
    // The form goes first, taking its child widgets and the saver with it, before the files are
    // removed.
    form_.reset();
    std::filesystem::remove_all(ini_);
    std::filesystem::remove_all(config_);
  }

  // Form2 with Dagar, a group box Box owning Inner, Logga, Empty and pwd, the saver last.
  void MakeForm() {
    form_ = std::make_unique<TestForm>();
    form_->setWindowTitle("T");
    dagar_ = Edit(form_.get(), "Dagar", "5");
    auto* box = new QGroupBox(form_.get());
    box->setObjectName("Box");
    inner_ = Edit(box, "Inner", "in");
    logga_ = new QCheckBox(form_.get());
    logga_->setObjectName("Logga");
    empty_ = Edit(form_.get(), "Empty", "");
    pwd_ = Edit(form_.get(), "pwd", "");
    // The saver is created last among the form's children.
    saver_ = new TcsPropertySaver(form_.get());
    saver_->setObjectName("csPropertySaver1");
    saver_->SetStorage(TcsPropertySaver::stIniFile);
    saver_->SetAppName(appName_);
    // Read only after SetStorage and SetAppName, because the file name depends on both.
    ini_ = saver_->IniFileName();
  }
  static QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
  }
  std::string IniBytes() const {
    std::ifstream in(ini_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void PutIni(const std::string& bytes) const { std::ofstream(ini_, std::ios::binary) << bytes; }

  std::filesystem::path config_, ini_;
  std::string appName_;
  std::unique_ptr<TestForm> form_;
  QLineEdit *dagar_, *inner_, *empty_, *pwd_;
  QCheckBox* logga_;
  TcsPropertySaver* saver_;
};

TEST_F(SaverTest, NewSaverHasItsDefaults) {
  TcsPropertySaver s(nullptr);
  EXPECT_EQ(s.AppCompany(), "Company Name");
  EXPECT_EQ(s.AppFamily(), "Product Family");
  EXPECT_EQ(s.AppName(), "Product Name");
  EXPECT_TRUE(s.AutoExec());
  EXPECT_TRUE(s.ExecTwice());
  EXPECT_FALSE(s.UseWinPath());
  EXPECT_EQ(s.AutoLoad(), TcsPropertySaver::alOnShow);
  EXPECT_EQ(s.AutoStore(), TcsPropertySaver::asOnClose);
  EXPECT_EQ(s.RootKey(), TcsPropertySaver::THKEY_CURRENT_USER);
  EXPECT_EQ(s.Storage(), TcsPropertySaver::stRegistry);
  EXPECT_TRUE(s.Items().empty());
}

TEST_F(SaverTest, AppNameRulesOfTheIniFile) {
  TcsPropertySaver s(nullptr);
  s.SetAppName("a:b\"*/<>?\\|c");
  EXPECT_EQ(s.AppName(), "a:b\"*/<>?\\|c");  // registry names stay as given
  s.SetStorage(TcsPropertySaver::stIniFile);
  EXPECT_EQ(s.AppName(), "a_b________c");
  s.SetAppName(std::string(300, 'x'));
  EXPECT_EQ(s.AppName().size(), 255u);
  s.SetUseWinPath(true);
  s.SetAppName("a:b");
  EXPECT_EQ(s.IniFileName(), "/etc/a_b.ini");

  // The colon in the name shows up as '_' in the file actually written.
  saver_->SetAppName(appName_ + ":b");
  saver_->SetItems({"Dagar.Text"});
  ini_ = saver_->IniFileName();
  saver_->StoreProperties();
  EXPECT_EQ(ini_.filename(), appName_ + "_b.ini");
  EXPECT_TRUE(std::filesystem::exists(ini_));
}

TEST_F(SaverTest, ItemsAreSortedWithoutRegardToCaseAndWithoutDuplicates) {
  // Duplicates compare without case, and the first spelling wins. "dagar.text" was listed before
  // "Dagar.Text", and the later "LOGGA.CHECKED" is dropped.
  saver_->SetItems({"Logga.Checked", "dagar.text", "Dagar.Text", "ABC"});
  saver_->AddItem("LOGGA.CHECKED");
  EXPECT_EQ(saver_->Items(), (std::vector<std::string>{"ABC", "dagar.text", "Logga.Checked"}));
}

TEST_F(SaverTest, StoreWritesNonEmptyValuesInWalkOrder) {
  // The form's own properties first, then components depth first (Inner is owned by Box but
  // filed under the form), each component's properties sorted by name.
  saver_->SetItems({"TForm.WindowTitle", "Dagar.Text", "Dagar.MaxLength", "Dagar.ReadOnly",
                    "Inner.Text", "Logga.Checked", "Empty.Text", "Dagar.Alignment"});
  // Empty.Text is left out because its value is empty. Booleans are written as TRUE/FALSE, and
  // MaxLength shows QLineEdit's default of 32767.
  saver_->StoreProperties();
  EXPECT_EQ(IniBytes(),
            "[Form2]\r\nWindowTitle=T\r\n\r\n"
            "[Form2\\Dagar]\r\nMaxLength=32767\r\nReadOnly=FALSE\r\nText=5\r\n\r\n"
            "[Form2\\Inner]\r\nText=in\r\n\r\n"
            "[Form2\\Logga]\r\nChecked=FALSE\r\n");
}

TEST_F(SaverTest, RestoreAppliesStoredTextsByTheListedTest) {
  // Section and key names in the file differ in case from the form's names. They are still found.
  PutIni(
      "[form2\\dagar]\r\ntext=12\r\n"
      "[Form2\\Empty]\r\nText=\r\n"
      "[Form2\\Inner]\r\nText=inner\r\n"
      "[Form2\\Logga]\r\nChecked=true\r\n");
  empty_->setText("keep");
  // An item may name a component or its class: "QCheckBox.Checked" reaches Logga, as the second
  // load shows.
  saver_->SetItems({"dagar.text", "Empty.Text", "QCheckBox.Checked", "TForm.Text"});
  int loaded = 0;
  // OnLoaded runs once per load, with the saver as sender.
  saver_->OnLoaded = [&](QObject* sender) {
    EXPECT_EQ(sender, saver_);
    ++loaded;
  };
  saver_->LoadProperties();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(dagar_->text(), "12");
  EXPECT_EQ(empty_->text(), "keep");  // a key with an empty value changes nothing
  EXPECT_EQ(inner_->text(), "in");    // not listed
  EXPECT_FALSE(logga_->isChecked());  // "true" is not "TRUE"

  PutIni("[Form2\\Logga]\r\nChecked=TRUE\r\n");
  saver_->LoadProperties();
  EXPECT_TRUE(logga_->isChecked());
}

TEST_F(SaverTest, PropertyNameAloneCoversEveryComponentInItsOwnSection) {
  // A bare property name covers every component that has it, each in its own section. Empty is
  // skipped since its text is empty.
  saver_->SetItems({"Text"});
  saver_->StoreProperties();
  settings::TcsIniFile ini(ini_);
  EXPECT_EQ(ini.ReadString("Form2\\Dagar", "Text", "-"), "5");
  EXPECT_EQ(ini.ReadString("Form2\\Inner", "Text", "-"), "in");
  EXPECT_EQ(ini.ReadString("Form2\\Empty", "Text", "-"), "-");
}

TEST_F(SaverTest, ClearedFieldKeepsTheStoredValue) {
  saver_->SetItems({"Dagar.Text"});
  saver_->StoreProperties();
  dagar_->clear();
  // The second store sees an empty text and leaves the stored 5 alone. The next load then puts 5
  // back.
  saver_->StoreProperties();
  EXPECT_EQ(IniBytes(), "[Form2\\Dagar]\r\nText=5\r\n");
  saver_->LoadProperties();
  EXPECT_EQ(dagar_->text(), "5");
}

TEST_F(SaverTest, CheckBoxHandlerRunsAfterEveryRestoreAsAutoExecAndExecTwiceSay) {
  struct Case {
    bool autoExec, execTwice;
    int calls;
  };
  for (Case c : {Case{true, true, 2}, Case{true, false, 1}, Case{false, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.autoExec << c.execTwice);
    int calls = 0;
    // The handler throws on every call. The load must swallow that, since OnLoaded still runs, and
    // call it once or twice as the flags say, even with nothing stored.
    QObject::connect(logga_, &QCheckBox::clicked, logga_, [&](bool) {
      ++calls;
      throw core::Exception("dropped");
    });
    saver_->SetItems({"Logga.Checked"});
    saver_->SetAutoExec(c.autoExec);
    saver_->SetExecTwice(c.execTwice);
    bool loaded = false;
    saver_->OnLoaded = [&](QObject*) { loaded = true; };
    saver_->LoadProperties();  // nothing stored for Logga
    EXPECT_EQ(calls, c.calls);
    EXPECT_TRUE(loaded);
    // Disconnecting each pass stops handlers from piling up across cases.
    logga_->disconnect();
  }
}

// Logga is listed after the bad integer. Its stored TRUE is never applied because the load stops
// at the first conversion error, and OnLoaded is skipped.
TEST_F(SaverTest, BadIntegerEndsTheRestoreWithoutOnLoaded) {
  PutIni("[Form2\\Dagar]\r\nMaxLength=abc\r\n[Form2\\Logga]\r\nChecked=TRUE\r\n");
  saver_->SetItems({"Dagar.MaxLength", "Logga.Checked"});
  bool loaded = false;
  saver_->OnLoaded = [&](QObject*) { loaded = true; };
  try {
    saver_->LoadProperties();
    ADD_FAILURE() << "no error";
  } catch (const core::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(logga_->isChecked());  // after the bad one: not applied
}

// OnStore runs before values are read, so its change to 9 is what gets written.
TEST_F(SaverTest, OnStoreRunsBeforeWritingAndItsErrorStopsTheSave) {
  saver_->SetItems({"Dagar.Text"});
  saver_->OnStore = [&](QObject* sender) {
    EXPECT_EQ(sender, saver_);
    dagar_->setText("9");
  };
  saver_->StoreProperties();
  EXPECT_EQ(IniBytes(), "[Form2\\Dagar]\r\nText=9\r\n");

  std::filesystem::remove(ini_);
  // An exception from OnStore propagates and prevents the file from being created.
  saver_->OnStore = [](QObject*) { throw core::Exception("no template"); };
  EXPECT_THROW(saver_->StoreProperties(), core::Exception);
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(SaverTest, WriteErrorEndsTheSave) {
  // A directory in place of the ini file makes the write raise.
  std::filesystem::create_directory(ini_);
  saver_->SetItems({"Dagar.Text"});
  EXPECT_THROW(saver_->StoreProperties(), core::Exception);
}

TEST_F(SaverTest, RegistryStorageWithBlankNames) {
  saver_->SetStorage(TcsPropertySaver::stRegistry);
  // A blank company and an empty family fall back to the defaults, and an empty app name to
  // "settings_tests", as RegistryKey shows. Each component key becomes a folder holding a .values
  // file under config_/registry.
  saver_->SetAppCompany(" ");
  saver_->SetAppFamily("");
  saver_->SetAppName("");
  saver_->SetItems({"Dagar.Text", "Logga.Checked"});
  saver_->StoreProperties();
  EXPECT_EQ(saver_->RegistryKey(), "Software\\Company Name\\Product Family\\settings_tests");
  std::filesystem::path key = config_ / "registry/HKEY_CURRENT_USER/Software/Company Name" /
                              "Product Family/settings_tests/Form2";
  EXPECT_TRUE(std::filesystem::exists(key / "Dagar/.values"));
  EXPECT_TRUE(std::filesystem::exists(key / "Logga/.values"));

  dagar_->setText("x");
  logga_->setChecked(true);
  saver_->LoadProperties();
  EXPECT_EQ(dagar_->text(), "5");
  EXPECT_FALSE(logga_->isChecked());

  // The local-machine root lands under the XDG_CONFIG_DIRS folder instead of XDG_CONFIG_HOME.
  saver_->SetRootKey(TcsPropertySaver::THKEY_LOCAL_MACHINE);
  saver_->StoreProperties();
  EXPECT_TRUE(std::filesystem::exists(config_ / "machine/registry/HKEY_LOCAL_MACHINE/Software"));
}

TEST_F(SaverTest, PasswordIsStoredOnlyInProtectedForm) {
  saver_->SetItems({"pwd.Text"});
  saver_->SetSecretItems({"pwd.Text"});
  pwd_->setText("hemlig");
  saver_->StoreProperties();
  std::string stored = settings::TcsIniFile(ini_).ReadString("Form2\\pwd", "Text", "");
  // The stored value must start with "{secretbox}", and the plain text must not appear anywhere in
  // the file. The load must still give "hemlig" back with no secret errors.
  EXPECT_EQ(stored.rfind("{secretbox}", 0), 0u);
  EXPECT_EQ(IniBytes().find("hemlig"), std::string::npos);

  pwd_->clear();
  saver_->LoadProperties();
  EXPECT_EQ(pwd_->text(), "hemlig");
  EXPECT_TRUE(saver_->SecretErrors().empty());

  // Typed into the file by hand: used as it is, protected at the next save.
  PutIni("[Form2\\pwd]\r\nText=plain \xE5\r\n");
  saver_->LoadProperties();
  EXPECT_EQ(pwd_->text(), QString::fromUtf8("plain å"));
  saver_->StoreProperties();
  EXPECT_EQ(IniBytes().find("plain"), std::string::npos);
  pwd_->clear();
  saver_->LoadProperties();
  EXPECT_EQ(pwd_->text(), QString::fromUtf8("plain å"));
}

TEST_F(SaverTest, PasswordThatDoesNotOpenIsNotUsed) {
  saver_->SetItems({"pwd.Text", "Dagar.Text"});
  saver_->SetSecretItems({"pwd.Text"});
  pwd_->setText("hemlig");
  dagar_->setText("8");
  saver_->StoreProperties();
  // Another user's key: the stored value no longer opens.
  std::filesystem::remove(config_ / "attestbud" / "secret.key");
  pwd_->clear();
  dagar_->clear();
  bool loaded = false;
  saver_->OnLoaded = [&](QObject*) { loaded = true; };
  saver_->LoadProperties();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(pwd_->text(), "");
  EXPECT_EQ(dagar_->text(), "8");
  EXPECT_EQ(saver_->SecretErrors(), std::vector<std::string>{"pwd.Text"});
}

TEST_F(SaverTest, SaverStaysLastAmongItsOwnersComponents) {
  // Children added after the saver, a non-widget QTimer and a line edit, must still end up before
  // it.
  new QTimer(form_.get());
  auto* late = new QLineEdit(form_.get());
  EXPECT_EQ(form_->children().last(), saver_);
  EXPECT_EQ(form_->children().at(form_->children().size() - 2), late);
}

// The automatic points: which handler each setting takes and what happens when the form fires.
class AutoPointTest : public SaverTest {
 protected:
  // The form's own handlers are set before Loaded(), so the saver wraps them. Each entry in log_
  // shows whose code ran and in what order.
  void Prepare(TcsPropertySaver::TcsAutoLoad load, TcsPropertySaver::TcsAutoSave store) {
    saver_->SetItems({"Dagar.Text"});
    saver_->SetAutoLoad(load);
    saver_->SetAutoStore(store);
    saver_->OnLoaded = [this](QObject*) { log_.push_back("load"); };
    saver_->OnStore = [this](QObject*) { log_.push_back("store"); };
    auto& ev = form_->Events();
    ev.OnCreate = [this](QObject* s) { Own("create", s); };
    ev.OnShow = [this](QObject* s) { Own("show", s); };
    ev.OnDestroy = [this](QObject* s) { Own("destroy", s); };
    ev.OnClose = [this](QObject* s, settings::TCloseAction& a) {
      Own("close", s);
      // The close handler sees the default caHide and changes it to caNone. FireClose returns
      // whatever the handlers leave.
      EXPECT_EQ(a, settings::TCloseAction::caHide);
      a = settings::TCloseAction::caNone;
    };
    saver_->Loaded();
  }
  void Own(const std::string& what, QObject* sender) {
    EXPECT_EQ(sender, form_.get());
    log_.push_back(what);
  }
  std::vector<std::string> log_;
};

// The restore runs after the form's create handler and only at the first create. With asNone,
// closing stores nothing.
TEST_F(AutoPointTest, OnCreateRestoresOnceAfterTheFormsHandler) {
  Prepare(TcsPropertySaver::alOnCreate, TcsPropertySaver::asNone);
  EXPECT_TRUE(log_.empty());
  form_->FireCreate();
  form_->FireCreate();
  form_->FireClose();
  EXPECT_EQ(log_, (std::vector<std::string>{"create", "load", "create", "close"}));
}

// Only the first show restores; the later show runs just the form's handler.
TEST_F(AutoPointTest, OnShowRestoresAtTheFirstShowOnly) {
  Prepare(TcsPropertySaver::alOnShow, TcsPropertySaver::asNone);
  form_->show();
  form_->hide();
  form_->show();
  EXPECT_EQ(log_, (std::vector<std::string>{"show", "load", "show"}));
}

TEST_F(AutoPointTest, OnLoadedRestoresInsideLoaded) {
  // alOnLoaded restores during Loaded() itself, before any form event.
  Prepare(TcsPropertySaver::alOnLoaded, TcsPropertySaver::asNone);
  EXPECT_EQ(log_, (std::vector<std::string>{"load"}));
}

// Every close stores first and then runs the form's handler. The caNone it sets still comes back
// from FireClose.
TEST_F(AutoPointTest, OnCloseSavesAtEveryCloseBeforeTheFormsHandler) {
  Prepare(TcsPropertySaver::alNone, TcsPropertySaver::asOnClose);
  EXPECT_EQ(form_->FireClose(), settings::TCloseAction::caNone);
  form_->FireClose();
  EXPECT_EQ(log_, (std::vector<std::string>{"store", "close", "store", "close"}));
  EXPECT_EQ(IniBytes(), "[Form2\\Dagar]\r\nText=5\r\n");
}

// Only the first destroy stores; later ones run just the form's handler.
TEST_F(AutoPointTest, OnDestroySavesThenCallsTheFormsHandler) {
  Prepare(TcsPropertySaver::alNone, TcsPropertySaver::asOnDestroy);
  form_->FireDestroy();
  form_->FireDestroy();
  EXPECT_EQ(log_, (std::vector<std::string>{"store", "destroy", "destroy"}));
}

// Deleting the saver puts the form's original handlers back, so neither load nor store runs
// afterwards.
TEST_F(AutoPointTest, DestroyedSaverGivesTheFormItsHandlersBack) {
  Prepare(TcsPropertySaver::alOnCreate, TcsPropertySaver::asOnClose);
  delete saver_;
  form_->FireCreate();
  form_->FireClose();
  EXPECT_EQ(log_, (std::vector<std::string>{"create", "close"}));
}

}  // namespace
