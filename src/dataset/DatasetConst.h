// The fixed messages of the generic dataset layer (the query's own are in db/csConst.h).
#pragma once

namespace dataset {

inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SNotSupported = "Operation not supported by this dataset";
inline constexpr const char* SAbout = "6.7.2";

}  // namespace dataset
