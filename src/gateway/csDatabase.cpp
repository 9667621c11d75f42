// TcsDatabase: the gateway-bound database, its connection parameters and the data source lookup.
#include "gateway/csDatabase.h"

namespace gateway {

TcsDatabase::TcsDatabase(core::TComponent* owner) : db::TcsCustomDatabase(owner) {
  // Each database builds its own socket driver and passes it the default time-out at once, so the
  // two values agree.
  auto* driver = new TcsSocketDriver(this);
  SetDriver(driver);
  driver->SetTimeout(timeout_);
}

TcsSocketDriver* TcsDatabase::SocketDriver() const {
  return dynamic_cast<TcsSocketDriver*>(Driver());
}

void TcsDatabase::SetRemoteDatasource(const std::string& Value) {
  if (Value == RemoteDatasource()) return;
  // The database is closed only when it is connected, so the next Open uses the new DBQ value.
  if (Connected()) Close();
  Params().SetValue("DBQ", Value);
}

void TcsDatabase::SetRemoteGateway(const std::string& Value) {
  if (Value == RemoteGateway()) return;
  // Unlike a data source change, a gateway change always calls Close.
  Close();
  Params().SetValue("Server", Value);
}

void TcsDatabase::SetTimeout(int32_t Value) {
  if (Value == timeout_) return;
  timeout_ = Value;
  // The driver keeps the value in seconds and applies it from the next connection it opens.
  if (TcsSocketDriver* driver = SocketDriver()) driver->SetTimeout(Value);
}

int32_t TcsDatabase::Port() const {
  TcsSocketDriver* driver = SocketDriver();
  // With no socket driver in place, the default port is reported.
  return driver ? driver->Port() : TcsSocketDriver::DefaultPort;
}

void TcsDatabase::SetPort(int32_t Value) {
  if (TcsSocketDriver* driver = SocketDriver()) driver->SetPort(Value);
}

void TcsDatabase::Open() {
  // The gateway is asked for its default data source before the base Open runs. If the request
  // fails, customData stays empty and the DBQ line is set from an empty value.
  if (RemoteDatasource().empty()) {
    core::TStringList customData;
    if (TcsSocketDriver* driver = SocketDriver()) {
      driver->SetGatewayHost(RemoteGateway());
      driver->GetCustomData(&customData);
    }
    SetRemoteDatasource(customData.Values("DB"));
  }
  db::TcsCustomDatabase::Open();
}

}  // namespace gateway
