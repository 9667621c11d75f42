// Parameter markers in statement text: ":name" becomes "?" and one parameter entry.
#pragma once

#include <string>
#include <string_view>

#include "db/csParams.h"

namespace dataset {

// Replaces each marker outside quotes by a question mark and appends an entry with its name to
// `params`, in marker order; "::" outside quotes gives one colon. Returns the new text.
std::string ParseParamMarkers(std::string_view text, db::TParams& params);

}  // namespace dataset
