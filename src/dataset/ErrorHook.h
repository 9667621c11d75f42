// The application's general error report, for errors that must be shown but not passed on.
#pragma once

#include <exception>
#include <functional>

namespace dataset {

// Installed by the application (a message box, or standard error in batch mode). Without one,
// the message goes to standard error. The silent abort is never reported.
void SetApplicationErrorHandler(std::function<void(const std::exception&)> handler);
void HandleApplicationError(const std::exception& e);

}  // namespace dataset
